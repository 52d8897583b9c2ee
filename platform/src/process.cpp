#include "plat/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "handle_table.h"
#include "pidfd.h"
#include "unique_fd.h"

extern char** environ;

namespace plat {
namespace detail {

// The system call itself: the C library's header of this release lacks C linkage.
UniqueFd open_pidfd(pid_t pid) {
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

}  // namespace detail

namespace {

// A pidfd is readable once its process has ended, which makes the process waitable with
// other handles; waiting through it cannot hit a recycled process id.
class Process final : public detail::WaitObject {
  public:
    Process(detail::UniqueFd fd, pid_t pid) : fd_(std::move(fd)), pid_(pid) {}
    ~Process() override {
        if (exit_code() || !fd_) return;
        // Still running: reap it when it ends so that it leaves no zombie behind.
        std::thread([fd = fd_.release()] {
            siginfo_t info{};
            while (::waitid(P_PIDFD, static_cast<id_t>(fd), &info, WEXITED) != 0 &&
                   errno == EINTR) {
            }
            ::close(fd);
        }).detach();
    }

    int fd() const override { return fd_.get(); }
    pid_t pid() const { return pid_; }

    // The exit code when the process has ended (reaping it once), else nullopt.
    std::optional<int> exit_code() {
        std::lock_guard guard(mutex_);
        if (code_) return code_;
        siginfo_t info{};
        if (::waitid(P_PIDFD, static_cast<id_t>(fd_.get()), &info, WEXITED | WNOHANG) != 0) {
            set_last_error(errno);
            return std::nullopt;
        }
        if (info.si_pid == 0) return std::nullopt;  // still running
        code_ = info.si_code == CLD_EXITED ? (info.si_status & 0xff) : 128 + info.si_status;
        return code_;
    }

  private:
    detail::UniqueFd fd_;
    pid_t pid_;
    std::mutex mutex_;
    std::optional<int> code_;
};

class SpawnAttributes {
  public:
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        // The child starts with no blocked signals and default dispositions, whatever this
        // process (a toolkit, a test runner) has set up for itself.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

  private:
    posix_spawnattr_t attr_;
};

class SpawnActions {
  public:
    explicit SpawnActions(const SpawnOptions& options) {
        posix_spawn_file_actions_init(&actions_);
        if (options.null_input)
            posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        else if (options.input_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions_, options.input_fd, 0);
        if (options.output_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions_, options.output_fd, 1);
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

std::string read_link(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        set_last_error(n < 0 ? errno : ENAMETOOLONG);
        return {};
    }
    target.resize(static_cast<std::size_t>(n));
    return target;
}

bool valid_pid(ProcessId pid) {
    return pid > 0 && pid <= static_cast<ProcessId>(INT_MAX);
}

}  // namespace

Handle spawn_process(const std::string& program, const std::vector<std::string>& args,
                     const SpawnOptions& options) {
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    pid_t pid = -1;
    SpawnActions actions(options);
    int rc =
        ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (rc != 0) {
        set_last_error(rc);
        return kNoHandle;
    }
    detail::UniqueFd fd = detail::open_pidfd(pid);
    if (!fd) {
        int error = errno;
        ::kill(pid, SIGKILL);  // it could never be waited for
        ::waitpid(pid, nullptr, 0);
        set_last_error(error);
        return kNoHandle;
    }
    return detail::insert_handle(std::make_shared<Process>(std::move(fd), pid));
}

std::string find_program(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate = std::string(dir) + "/" + std::string(name);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

ProcessId process_id(Handle handle) {
    auto process = detail::find_handle_as<Process>(handle);
    return process ? static_cast<ProcessId>(process->pid()) : 0;
}

std::optional<int> wait_for_process(Handle handle, int timeout_ms) {
    auto process = detail::find_handle_as<Process>(handle);
    if (!process) {
        set_last_error(EBADF);
        return std::nullopt;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
        if (auto code = process->exit_code()) return code;
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            wait_ms = static_cast<int>(left.count());
        }
        pollfd fd{process->fd(), POLLIN, 0};
        if (::poll(&fd, 1, wait_ms) < 0 && errno != EINTR) {
            set_last_error(errno);
            return std::nullopt;
        }
    }
}

Handle open_process_end(ProcessId pid) {
    if (!valid_pid(pid)) {
        set_last_error(ESRCH);
        return kNoHandle;
    }
    detail::UniqueFd fd = detail::open_pidfd(static_cast<pid_t>(pid));
    if (!fd) {
        set_last_error(errno);
        return kNoHandle;
    }
    // Not a child: its end can be waited for, but it is not ours to reap.
    return detail::insert_handle(std::make_shared<detail::DescriptorObject>(std::move(fd)));
}

ProcessId current_process_id() {
    return static_cast<ProcessId>(::getpid());
}

bool process_alive(ProcessId pid) {
    if (!valid_pid(pid)) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // An ended process that nobody has reaped yet is a zombie: it no longer runs.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');  // the command name may itself hold ')'
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

std::string process_executable_path(ProcessId pid) {
    if (!valid_pid(pid)) {
        set_last_error(ESRCH);
        return {};
    }
    std::string path = read_link("/proc/" + std::to_string(pid) + "/exe");
    // A program replaced on disk while it runs is still the same program.
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted) &&
        ::access(path.c_str(), F_OK) != 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string process_executable_name(ProcessId pid) {
    std::string path = process_executable_path(pid);
    return path.substr(path.rfind('/') + 1);
}

int raise_thread_priority() {
    constexpr int kHighestNice = -10;  // well above normal, short of locking out the desktop
    // Nice values belong to threads on Linux; the thread is addressed by its id.
    auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0 || current <= kHighestNice) return current;
    if (::setpriority(PRIO_PROCESS, tid, kHighestNice) == 0) return kHighestNice;
    // Without privilege RLIMIT_NICE allows nice values down to 20 - its value.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return current;
    int allowed = 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    allowed = std::max(allowed, kHighestNice);
    if (allowed < current && ::setpriority(PRIO_PROCESS, tid, allowed) == 0) return allowed;
    return current;
}

}  // namespace plat
