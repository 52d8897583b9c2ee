/*
 * Runs child programs for the tests with posix_spawn and tracks them by polling rather than
 * blocking. Each Process creates its two output files before spawning, so the child's stdout and
 * stderr can be opened without creating them and can be read back at any time. running reaps the
 * child once and caches its decoded status, which wait, kill and the destructor all rely on; run
 * wraps one Process from start to end.
 */
#include "knt_test/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "knt_test/isolated_env.h"

extern char** environ;

namespace knt_test {
namespace {

std::string temp_file(const char* tag) {
    std::string pattern = std::string("/tmp/knt-") + tag + "-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    return pattern;
}

int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Same form as the shell's exit code: exit 3 gives 3, and death by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extra_env)
    : out_path_(temp_file("out")), err_path_(temp_file("err")) {
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    // The whole current environment is copied first, and extra_env entries are appended after it.
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_TRUNC, 0);
    // posix_spawn does not search PATH, so program must be a path.
    int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        // A failed spawn looks like a child that already ended with code 127, so running is false
        // and wait returns 127 at once.
        status_ = 127;
    }
}

Process::~Process() {
    if (running()) {
        kill(SIGKILL);
        wait(std::chrono::seconds(10));
    }
    ::unlink(out_path_.c_str());
    ::unlink(err_path_.c_str());
}

bool Process::running() {
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    // WNOHANG reaps an ended child without blocking, and its status is cached because a pid can be
    // reaped only once.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = decode(status);
        return false;
    }
    return true;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    // status_ stays nullopt while the child still runs at the timeout, so wait_until's own result
    // is not needed.
    wait_until([this] { return !running(); }, timeout);
    return status_;
}

void Process::kill(int signal) {
    // Only a child that has not been reaped is signalled.
    if (running()) ::kill(pid_, signal);
}

std::string Process::stdout_text() const {
    return read_file(out_path_);
}
std::string Process::stderr_text() const {
    return read_file(err_path_);
}

int run(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& extra_env, std::chrono::milliseconds timeout) {
    Process process(program, args, extra_env);
    auto code = process.wait(timeout);
    // A child that hangs is still running here, and Process's destructor kills it.
    return code ? *code : -1;
}

}  // namespace knt_test
