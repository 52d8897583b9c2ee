/*
 * Opens its own X display connection, focuses the window, syncs, then closes; false only when no
 * display opens.
 */
#include "x_focus.h"

#include <X11/Xlib.h>

bool give_x_focus(std::uint64_t window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XSetInputFocus(display, static_cast<Window>(window), RevertToParent, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
