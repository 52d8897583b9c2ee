// An application stand-in for the arbitration tests: one platform window (its message
// endpoint) and, on a display, one X window carrying _NET_WM_PID, both of this process.
// Prints "ready <platform window> <X window>" and runs until its platform window is closed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "plat/message.h"
#include "plat/window.h"

int main() {
    plat::register_window_class("Kinetra Test App", [](const plat::Message& message) {
        if (message.message == plat::msg::destroy) plat::post_quit_message(0);
        return plat::default_window_proc(message);
    });
    plat::Window window = plat::create_window("Kinetra Test App", "test app");
    if (window == plat::kNoWindow) return 1;

    unsigned long x_window = 0;
    Display* display = XOpenDisplay(nullptr);
    if (display) {
        x_window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(display, x_window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
        XMapWindow(display, x_window);
        XSync(display, False);
    }
    std::printf("ready %u %lu\n", window, x_window);
    std::fflush(stdout);

    plat::Message message;
    while (plat::get_message(message)) plat::dispatch_message(message);
    if (display) XCloseDisplay(display);
    return 0;
}
