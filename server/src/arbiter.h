// The choice of the application that receives the device's events: the one holding an
// exclusive grab, else the current one while the UI layer's own window is in front, else the
// one whose process owns the window in front, else a grab holder. Applications whose window
// went away are closed first. What it needs of the desktop, the UI layer and delivery comes
// through ArbiterHost, so the rules run in tests without a process or a display.
#pragma once

#include <cstdint>
#include <optional>

#include "application_table.h"
#include "knt/records.h"
#include "plat/window.h"

namespace motiond {

class ArbiterHost {
  public:
    virtual ~ArbiterHost() = default;
    // The process that owns the window in front; nullopt while no window is in front.
    virtual std::optional<std::uint32_t> foreground_process() = 0;
    virtual bool window_exists(plat::Window window) = 0;
    // Grows each time a window this thread posts to is reported gone.
    virtual std::uint64_t lost_window_count() = 0;
    // The UI layer's own window is in front: its panels act on the current application.
    virtual bool ui_in_front() = 0;
    // The current application changed (nullptr: there is none).
    virtual void current_changed(UdAppHandle* handle) = 0;
    // Closes an application whose window went away; the arbiter is told through forget().
    virtual void close_gone(UdAppHandle* handle) = 0;
    // The application loses the device while it moves: it is sent a zero event.
    virtual void stop_motion(Application& app) = 0;
};

class Arbiter {
  public:
    static constexpr std::int32_t kExclusiveGrab = 1;
    // With no window in front, the current application keeps the device for this many
    // arbitrations (a window manager switching windows shows none for a moment).
    static constexpr int kForegroundlessArbitrations = 5;

    Arbiter(ArbiterHost& host, const ApplicationTable& apps) : host_(host), apps_(apps) {}

    // Chooses the current application; answers the one that is to receive events now, which
    // is none while no application qualifies (the current one stays current meanwhile).
    Application* choose();

    // The main loop arbitrates once per wake-up; the device's events dispatched until
    // end_wake() go to the application it chose without choosing again.
    void begin_wake();
    void end_wake() { wakeChoice_.reset(); }
    // The receiver of an event being dispatched, which records whether motion goes on.
    Application* receiver_of(std::int32_t eventType);

    // UD_OK, UD_BAD_HANDLE for an unknown or closed application, UD_ERROR while another
    // holds the device.
    std::int32_t grab(const UdAppHandle* handle, std::int32_t mode);
    std::int32_t release(const UdAppHandle* handle);

    // The application is being closed: it holds nothing any more.
    void forget(const Application* app);
    // A delivery failed: its window may be gone, so the windows are looked at next time.
    void delivery_failed() { livenessStale_ = true; }
    // Closes the applications whose window went away, when something suggests that one did (a
    // failed delivery, a window reported lost by the host): never for every event, and never
    // on a clock. Arbitration does it first; the main loop also after a wake-up that reported
    // a window lost, so that a dead client is released while the device is still.
    void close_gone_applications();

    Application* current() const { return current_; }

  private:
    ArbiterHost& host_;
    const ApplicationTable& apps_;
    Application* current_ = nullptr;
    Application* grabHolder_ = nullptr;
    std::int32_t grabMode_ = 0;
    int withoutForeground_ = 0;
    bool moving_ = false;
    bool livenessStale_ = true;  // the first arbitration looks
    std::uint64_t lostWindowsSeen_ = 0;
    // The choice of the current wake-up's arbitration (its handle; nullptr for none).
    std::optional<const UdAppHandle*> wakeChoice_;
};

}  // namespace motiond
