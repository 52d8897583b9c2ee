// An application for the keystroke tests, in a process of its own: an X window that takes the
// input focus and names itself the active window, and a platform window announced to the
// Magellan transport. Prints "ready <platform window>", then one line per input:
//   key <down|up> <keysym> <modifiers: s shift, c control, a alt; - none> <X time in ms>
//   motion <wparam> <lparam>      button <press|release> <number>
// It runs until its platform window is closed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "plat/message.h"
#include "plat/window.h"

namespace {

std::string modifiers(unsigned state) {
    std::string out;
    if (state & ShiftMask) out += 's';
    if (state & ControlMask) out += 'c';
    if (state & Mod1Mask) out += 'a';
    return out.empty() ? "-" : out;
}

Window open_focused_window(Display* display) {
    Window root = DefaultRootWindow(display);
    Window window = XCreateSimpleWindow(display, root, 0, 0, 200, 100, 0, 0, 0);
    unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XChangeProperty(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&window), 1);
    XSync(display, False);
    return window;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    plat::register_window_class("Kinetra Key App", [](const plat::Message& message) {
        if (message.message == plat::msg::destroy) plat::post_quit_message(0);
        return plat::default_window_proc(message);
    });
    const plat::Window window = plat::create_window("Kinetra Key App", "key app");
    const plat::MessageId command = plat::register_message("CommandEvent");
    const plat::MessageId motion = plat::register_message("MotionEvent");
    const plat::MessageId press = plat::register_message("ButtonPressEvent");
    const plat::MessageId release = plat::register_message("ReleaseEvent");
    const plat::Window driver = plat::find_window("MAGELLAN_3D_CONTROLLER");
    if (window == plat::kNoWindow || driver == plat::kNoWindow) return 2;
    open_focused_window(display);
    if (!plat::post_message(driver, command, 27695, window)) return 3;
    std::printf("ready %u\n", window);
    std::fflush(stdout);

    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {plat::message_queue_fd(), POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress && event.type != KeyRelease) continue;
            const KeySym keysym = XLookupKeysym(&event.xkey, 0);
            const char* name = XKeysymToString(keysym);
            std::printf("key %s %s %s %lu\n", event.type == KeyPress ? "down" : "up",
                        name ? name : "?", modifiers(event.xkey.state).c_str(), event.xkey.time);
        }
        plat::Message message;
        while (plat::peek_message(message)) {
            if (message.message == plat::msg::quit) {
                XCloseDisplay(display);
                return 0;
            }
            if (message.message == motion)
                std::printf("motion %u %u\n", message.wparam, message.lparam);
            else if (message.message == press || message.message == release)
                std::printf("button %s %u\n", message.message == press ? "press" : "release",
                            message.wparam);
            plat::dispatch_message(message);
        }
        std::fflush(stdout);
        ::poll(fds, 2, 1000);
    }
}
