// knt_window_shot [--focus MS] TITLE FILE: waits (at most a minute) until a window titled TITLE
// is shown on the display, then saves its picture to FILE as PNG. With --focus it first gives
// the window the input focus (no window manager runs on a private X server, and the driver
// serves the program in front) and waits MS milliseconds. The window is raised first, since
// windows overlap without a window manager. Used by the screenshot scripts; drives
// the suite from outside, so it talks to X11 itself.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// After Qt: Xlib's macros (None, Bool, ...) would break Qt's headers.
#include <X11/Xlib.h>

namespace {

constexpr int kRepaintMs = 500;

Window find_shown(Display* display, Window parent, const char* title) {
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    int focus_ms = -1;
    if (argc == 5 && std::strcmp(argv[1], "--focus") == 0) {
        focus_ms = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: knt_window_shot [--focus MS] TITLE FILE\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    Window window = 0;
    for (int i = 0; i < 600 && !window; ++i) {
        window = find_shown(display, DefaultRootWindow(display), argv[1]);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (window) {
        // Without a window manager every window opens at the same corner: the picture is taken
        // from the screen, so the window goes on top first and is given time to repaint there.
        XRaiseWindow(display, window);
        if (focus_ms >= 0) XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(focus_ms, kRepaintMs)));
    }
    XCloseDisplay(display);
    if (!window) {
        std::fprintf(stderr, "knt_window_shot: no window \"%s\"\n", argv[1]);
        return 1;
    }
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    return picture.save(argv[2], "PNG") ? 0 : 1;
}
