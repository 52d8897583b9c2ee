// The process's own connection to the X display named by $DISPLAY, shared by the desktop and
// keyboard calls. Opened on first use, opened again when $DISPLAY changes or the server went
// away; protocol errors on it are recorded instead of ending the process.
#pragma once

#include <memory>
#include <mutex>

#include "x11_library.h"

namespace plat::detail {

class ForegroundTracker;

class XSession {
  public:
    // What of the connection's input is read first.
    enum class Reading {
        // While a wait watches the connection, only what Xlib already holds (no system call);
        // otherwise the socket too, after checking that the connection is alive.
        as_needed,
        socket,  // a wait found the socket readable
    };
    // Takes the lock; display() is nullptr when there is no usable display.
    explicit XSession(Reading reading = Reading::as_needed);
    Display* display() const { return display_; }
    // Xlib's functions; only while display() is set.
    const X11Library& x() const { return *x_; }
    explicit operator bool() const { return display_ != nullptr; }
    // Whether a protocol error arrived since the session began (after an XSync).
    bool failed();
    // The same without a round trip: enough when every request so far waited for its reply,
    // since an error arrives before the reply it replaces.
    bool errors_so_far() const;
    void forget_errors();
    // The window in front, followed on this connection from the first call on.
    ForegroundTracker& foreground();

  private:
    std::unique_lock<std::mutex> lock_;
    Display* display_ = nullptr;
    const X11Library* x_ = nullptr;
};

}  // namespace plat::detail
