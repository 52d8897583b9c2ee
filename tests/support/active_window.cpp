#include "knt_test/active_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace knt_test {

void announce_active_window(_XDisplay* display, unsigned long window) {
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&window), 1);
    // The X server hands the change to the other clients when it flushes its output, which may
    // come after it has answered this round trip; it reads a second request only once that
    // flush is done.
    XSync(display, False);
    XSync(display, False);
}

bool give_input_focus(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace knt_test
