/*
 * Reports whether DISPLAY is set and an X connection to it opens; the connection is closed at
 * once.
 */
#include "display_check.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace velmo {

bool display_usable() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace velmo
