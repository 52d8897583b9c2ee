#include "knt_test/active_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string_view>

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

namespace {

Window find_shown_below(Display* display, Window parent, const char* title) {
    Window root = 0, up = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && XFetchName(display, children[i], &name) && name) {
            if (std::string_view(name) == title) found = children[i];
            XFree(name);
        }
        if (!found) found = find_shown_below(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

unsigned long find_shown_window(_XDisplay* display, const char* title) {
    return find_shown_below(display, DefaultRootWindow(display), title);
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
