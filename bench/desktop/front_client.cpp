// A client as users run one, for the desktop benchmark: connects through the client library
// with a non-exclusive grab and, on a display, shows an X window of its own carrying its
// process id, for a window manager to put in front. Prints "ready XID" (0 without a display),
// then writes the monotonic clock (int64 ns) to STAMPS as soon as it has taken each event.
//   front_client STAMPS
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mxappdll.h"
#include "plat/message.h"
#include "plat/window.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

std::int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The window the user works in; 0 without a display.
unsigned long show_window() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return 0;
    Display* display = XOpenDisplay(name);
    if (!display) return 0;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    long pid = ::getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XStoreName(display, window, "Kinetra Bench Front");
    XMapWindow(display, window);
    XSync(display, False);
    return window;  // the connection stays open for the life of the process
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int stamps = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    if (stamps < 0) return 2;
    plat::register_window_class("Kinetra Bench Front", plat::default_window_proc);
    const plat::Window window = plat::create_window("Kinetra Bench Front", "front");
    if (MxInitialize() != MX_OK) return 1;
    MxOpenData open{};
    MxOpenWinInit(&open, window);
    const MxHandle handle = MxOpen("front", -1, 0, 1, &open);
    if (handle == 0 || MxGrabDevice(handle, 0) != MX_OK) return 1;
    std::printf("ready %lu\n", show_window());
    std::fflush(stdout);

    plat::Message message;
    MxMessageData data{};
    MxEvent event{};
    while (plat::get_message(message)) {
        MxGetEventWinInit(&data, message.message, message.wparam, message.lparam);
        if (MxGetEvent(handle, 0, &data, &event) != MX_IS_EVENT) continue;
        const std::int64_t now = now_ns();
        [[maybe_unused]] auto n = ::write(stamps, &now, sizeof now);
    }
    return 0;
}
