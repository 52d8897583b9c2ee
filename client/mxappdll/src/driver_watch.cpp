#include "driver_watch.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "channel.h"
#include "mapx/protocol.h"
#include "plat/event.h"
#include "plat/message.h"
#include "plat/wait.h"

namespace mxclient {
namespace {

// Closes a handle at the end of a scope.
struct ScopedHandle {
    plat::Handle handle;
    explicit ScopedHandle(plat::Handle value) : handle(value) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() {
        if (handle != plat::kNoHandle) plat::close_handle(handle);
    }
};

bool driver_serving_now() {
    std::int32_t status = 0;
    return Channel::connect(status).has_value();
}

}  // namespace

std::unique_ptr<DriverWatch> DriverWatch::start() {
    const std::uint32_t message = plat::register_message(kWatchMessageName);
    if (message == 0) return nullptr;
    const plat::Handle stop = plat::create_event(true, false);
    if (stop == plat::kNoHandle) return nullptr;
    std::unique_ptr<DriverWatch> watch(new DriverWatch(message, stop));
    try {
        watch->thread_ = std::thread([w = watch.get()] { w->run(); });
    } catch (...) {
        return nullptr;
    }
    return watch;
}

DriverWatch::DriverWatch(std::uint32_t message, plat::Handle stop)
    : message_(message), stop_(stop) {}

DriverWatch::~DriverWatch() {
    plat::set_event(stop_);
    if (thread_.joinable()) thread_.join();
    plat::close_handle(stop_);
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

bool DriverWatch::wait_signalled(plat::Handle handle) const {
    // The stop event comes first: a stopped watch ends even when the other is signalled too.
    const std::array<plat::Handle, 2> handles{stop_, handle};
    const plat::WaitResult result = plat::wait_for_handles(handles, plat::kInfinite);
    return result.status == plat::WaitStatus::signaled && result.index == 1;
}

bool DriverWatch::wait_driver_gone() {
    const ScopedHandle owner(plat::open_window_owner(plat::find_window(mapx::kDriverWindowClass)));
    if (owner.handle == plat::kNoHandle) return plat::last_error() == ESRCH;  // ended already
    return wait_signalled(owner.handle);
}

bool DriverWatch::wait_driver_serving() {
    // Opened before the first look, so that a driver that starts in between is not missed.
    const ScopedHandle changes(plat::open_window_folder_changes());
    if (changes.handle == plat::kNoHandle) return false;
    // The driver serves once its transport is loaded, and its transport's window comes and
    // goes around that: every change of the window folder is a reason to look again.
    while (!driver_serving_now())
        if (!wait_signalled(changes.handle)) return false;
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
