// skyrun's connection to the motion controller through the client binding, with the platform
// window the driver posts its messages to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "mxapp.h"

namespace skyrun {

class Controller {
    struct Key {
        explicit Key() = default;
    };

  public:
    // Connects as "Skyrun"; nullptr when no controller can be opened (the library is then
    // terminated and the platform window gone).
    static std::unique_ptr<Controller> open();
    ~Controller();  // disconnects and terminates the library
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    void beep() const;
    // A descriptor that becomes readable when messages may be waiting (plat::message_queue_fd).
    int message_fd() const;
    // Takes every queued message: motion and button events go to `on_event`, ordinary messages
    // are dispatched, anything else the library answered is consumed.
    void take_messages(const std::function<void(const KntEvent&)>& on_event) const;

    Controller(Key, std::uint32_t endpoint, MxHandle handle)
        : endpoint_(endpoint), handle_(handle) {}

  private:
    std::uint32_t endpoint_;
    MxHandle handle_;
};

}  // namespace skyrun
