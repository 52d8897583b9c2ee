// A VEZIDE client for the end-to-end tests, run as a process of its own: one platform window
// (its message endpoint) and, on a display, one X window carrying _NET_WM_PID.
//
//   velx_test_client MODE [TITLE]    MODE 0-3 registers in that mode; "none" does not register
//
// Prints "ready <platform window> <X window>", then one line per message it receives:
//   motion|zero|button|status 0x<wParam> 0x<lParam>      text <status text, line feeds as \n>
// and runs until its platform window is closed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/message.h"
#include "plat/window.h"
#include "velx/protocol.h"

namespace {

struct Ids {
    plat::MessageId motion, zero, button, status;
} ids;

void print(const char* kind, const plat::Message& message) {
    std::printf("%s 0x%08X 0x%08X\n", kind, message.wparam, message.lparam);
    std::fflush(stdout);
}

std::int32_t procedure(const plat::Message& message) {
    if (message.message == ids.motion)
        print("motion", message);
    else if (message.message == ids.zero)
        print("zero", message);
    else if (message.message == ids.button)
        print("button", message);
    else if (message.message == ids.status)
        print("status", message);
    else if (message.message == plat::msg::copy_data && message.copy_data &&
             message.copy_data->code == velx::kCopyStatusText) {
        std::string line = "text ";
        for (std::byte b : message.copy_data->bytes) {
            char c = static_cast<char>(b);
            line += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    } else if (message.message == plat::msg::destroy) {
        plat::post_quit_message(0);
    }
    return plat::default_window_proc(message);
}

unsigned long create_x_window() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    unsigned long window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XSync(display, False);
    return window;  // the connection stays open for the window's life
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    ids = {plat::register_message(velx::kMotionMessage), plat::register_message(velx::kZeroMessage),
           plat::register_message(velx::kButtonMessage),
           plat::register_message(velx::kStatusMessage)};
    plat::register_window_class("Velx Test Client", procedure);
    plat::Window window =
        plat::create_window("Velx Test Client", argc > 2 ? argv[2] : "velx client");
    if (window == plat::kNoWindow) return 1;
    unsigned long x_window = create_x_window();

    if (mode != "none") {
        plat::Window driver = plat::find_window(velx::kDriverWindowClass);
        velx::RegistrationRecord record{0, static_cast<std::uint32_t>(::getpid()), window,
                                        std::atoi(mode.c_str())};
        auto bytes = std::as_bytes(std::span(&record, 1));
        if (!plat::send_copy_data(driver, window, velx::kCopyRegister, bytes, 5000)) return 3;
    }
    std::printf("ready %u %lu\n", window, x_window);
    std::fflush(stdout);

    plat::Message message;
    while (plat::get_message(message)) plat::dispatch_message(message);
    return 0;
}
