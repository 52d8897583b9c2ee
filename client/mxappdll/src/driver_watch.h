// Tells the library's connections when the driver they were opened with ends and when a driver
// serves again, without polling: a thread of the library sleeps until the driver's process
// ends while one serves, and until the window folder changes while none does (a starting
// driver publishes its windows there). Each change is posted as the library's own window
// message to every connection's window, so that a program's loop (or MxEventFd) wakes for it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/handle.h"
#include "plat/window.h"

namespace mxclient {

// The registered name of the notices; wparam is the connection's handle, lparam the change.
inline constexpr char kWatchMessageName[] = "KinetraClientWatch";
inline constexpr std::uint32_t kDriverGone = 1;
inline constexpr std::uint32_t kDriverBack = 2;

class DriverWatch {
  public:
    struct Target {
        plat::Window window;
        std::uint32_t handle;
    };

    // Starts watching the driver that serves now; nullptr when the watch cannot be kept (no
    // runtime folder, no event, no thread).
    static std::unique_ptr<DriverWatch> start();
    ~DriverWatch();  // stops the thread and waits for it
    DriverWatch(const DriverWatch&) = delete;
    DriverWatch& operator=(const DriverWatch&) = delete;

    std::uint32_t message() const { return message_; }
    void add(Target target);
    void remove(std::uint32_t handle);

  private:
    DriverWatch(std::uint32_t message, plat::Handle stop);
    void run();
    // Blocks until `handle` is signalled (true) or the watch is stopped (false).
    bool wait_signalled(plat::Handle handle) const;
    bool wait_driver_gone();
    bool wait_driver_serving();
    void tell(std::uint32_t change);

    const std::uint32_t message_;
    const plat::Handle stop_;  // a manual-reset event, set by the destructor
    std::mutex mutex_;
    std::vector<Target> targets_;
    std::thread thread_;
};

}  // namespace mxclient
