// The process's own connection to the X display named by $DISPLAY, shared by the desktop and
// keyboard calls. Opened on first use, opened again when $DISPLAY changes or the server went
// away; protocol errors on it are recorded instead of ending the process.
#pragma once

#include <mutex>

#include "x11_library.h"

namespace plat::detail {

class XSession {
  public:
    XSession();  // takes the lock; display() is nullptr when there is no usable display
    Display* display() const { return display_; }
    // Xlib's functions; only while display() is set.
    const X11Library& x() const { return *x_; }
    explicit operator bool() const { return display_ != nullptr; }
    // Whether a protocol error arrived since the session began (after an XSync).
    bool failed();
    // The same without a round trip: enough when every request so far waited for its reply,
    // since an error arrives before the reply it replaces.
    bool errors_so_far() const;
    // Changes with every new connection to the display.
    unsigned long connection() const;
    // Whether a property of the root window changed since the last call (only while the
    // caller selected PropertyChangeMask on the root in this connection).
    bool take_root_property_change();

  private:
    std::unique_lock<std::mutex> lock_;
    Display* display_ = nullptr;
    const X11Library* x_ = nullptr;
};

}  // namespace plat::detail
