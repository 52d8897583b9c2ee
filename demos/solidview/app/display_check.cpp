/*
 * Treats any Qt platform other than xcb as reachable; otherwise it opens and closes the default X
 * display to see whether one answers.
 */
#include "display_check.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace solidview {

bool DisplayReachable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strncmp(platform, "xcb", 3) != 0) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace solidview
