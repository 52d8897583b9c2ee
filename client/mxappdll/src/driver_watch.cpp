#include "driver_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "channel.h"
#include "mapx/protocol.h"
#include "plat/message.h"
#include "plat/runtime_dir.h"

namespace mxclient {
namespace {

// Closes a descriptor at the end of a scope.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool driver_serving_now() {
    std::int32_t status = 0;
    return Channel::connect(status).has_value();
}

}  // namespace

std::unique_ptr<DriverWatch> DriverWatch::start() {
    const std::uint32_t message = plat::register_message(kWatchMessageName);
    const std::string runtime = plat::runtime_dir();
    if (message == 0 || runtime.empty()) return nullptr;
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) return nullptr;
    std::unique_ptr<DriverWatch> watch(new DriverWatch(message, stop, runtime + "/windows"));
    try {
        watch->thread_ = std::thread([w = watch.get()] { w->run(); });
    } catch (...) {
        return nullptr;
    }
    return watch;
}

DriverWatch::DriverWatch(std::uint32_t message, int stop, std::string windows)
    : message_(message), stop_(stop), windows_(std::move(windows)) {}

DriverWatch::~DriverWatch() {
    const std::uint64_t one = 1;
    if (::write(stop_, &one, sizeof one) < 0) {
        // An eventfd takes a write until its count is full, which one writer never reaches.
    }
    if (thread_.joinable()) thread_.join();
    ::close(stop_);
}

void DriverWatch::add(Target target) {
    std::lock_guard lock(mutex_);
    targets_.push_back(target);
}

void DriverWatch::remove(std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    std::erase_if(targets_, [handle](const Target& t) { return t.handle == handle; });
}

void DriverWatch::run() {
    // Each round: the serving driver ends, then another serves. A watch that cannot go on
    // leaves the connections to the driver's own shutdown message.
    while (wait_driver_gone()) {
        tell(kDriverGone);
        if (!wait_driver_serving()) return;
        tell(kDriverBack);
    }
}

bool DriverWatch::wait_readable(int fd) const {
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{stop_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) return false;
        if (fds[0].revents) return true;
    }
}

bool DriverWatch::wait_driver_gone() {
    const plat::Window window = plat::find_window(mapx::kDriverWindowClass);
    const auto pid = static_cast<pid_t>(plat::window_process(window));
    if (pid == 0) return true;  // ended already
    // The process descriptor becomes readable when the process ends, whatever the way.
    Fd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.fd < 0) return errno == ESRCH;
    if (!plat::is_window(window)) return true;  // the id may have been given to another since
    return wait_readable(process.fd);
}

bool DriverWatch::wait_driver_serving() {
    Fd changes(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (changes.fd < 0 ||
        ::inotify_add_watch(changes.fd, windows_.c_str(),
                            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0)
        return false;
    // The driver serves once its transport is loaded, and its transport's window comes and
    // goes around that: every change of the directory is a reason to look again.
    while (!driver_serving_now()) {
        if (!wait_readable(changes.fd)) return false;
        alignas(inotify_event) std::array<char, 4096> drained;
        while (::read(changes.fd, drained.data(), drained.size()) > 0) {
        }
    }
    return true;
}

void DriverWatch::tell(std::uint32_t change) {
    std::vector<Target> targets;
    {
        std::lock_guard lock(mutex_);
        targets = targets_;
    }
    for (const Target& t : targets) plat::post_message(t.window, message_, t.handle, change);
}

}  // namespace mxclient
