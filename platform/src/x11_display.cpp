#include "x11_display.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace plat::detail {
namespace {

std::mutex g_mutex;
Display* g_display = nullptr;
std::string g_name;
bool g_broken = false;
bool g_error = false;
bool g_root_property_changed = true;
unsigned long g_connection = 0;
const X11Library* g_x = nullptr;  // set with the first display
XErrorHandler g_previous_handler = nullptr;

int on_error(Display* display, XErrorEvent* event) {
    if (display == g_display) {
        g_error = true;  // a window vanished under us, and the like: the caller sees a failure
        return 0;
    }
    return g_previous_handler ? g_previous_handler(display, event) : 0;
}

XIOErrorHandler g_previous_io_handler = nullptr;

// A lost display is not fatal here: the next session opens it again.
int on_io_error(Display* display) {
    if (display == g_display) return 0;
    return g_previous_io_handler ? g_previous_io_handler(display) : 0;
}

void on_io_error_exit(Display*, void*) {
    g_broken = true;
}

bool connection_lost(Display* display) {
    pollfd pfd{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0) return false;
    if (pfd.revents & (POLLHUP | POLLERR)) return true;
    char byte;
    ssize_t n = ::recv(pfd.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
}

void drop_display() {
    if (!g_display) return;
    // Closing talks to the server; on a lost connection that ends in the exit handler above.
    g_x->XCloseDisplay(g_display);
    g_display = nullptr;
    g_broken = false;
}

}  // namespace

XSession::XSession() : lock_(g_mutex) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        drop_display();
        return;
    }
    if (g_display && (g_broken || g_name != name || connection_lost(g_display))) drop_display();
    if (!g_display) {
        if (!g_x) g_x = x11_library();
        if (!g_x) return;
        g_display = g_x->XOpenDisplay(name);
        if (!g_display) return;
        g_name = name;
        ++g_connection;
        g_root_property_changed = true;
        g_x->XSetIOErrorExitHandler(g_display, &on_io_error_exit, nullptr);
        static bool installed = false;
        if (!installed) {
            g_previous_handler = g_x->XSetErrorHandler(&on_error);
            g_previous_io_handler = g_x->XSetIOErrorHandler(&on_io_error);
            installed = true;
        }
    }
    // Events we never asked for but Xlib tracks (keyboard map changes) refresh its caches
    // when they are read.
    while (g_x->XPending(g_display) > 0) {
        XEvent event;
        g_x->XNextEvent(g_display, &event);
        if (event.type == MappingNotify) g_x->XRefreshKeyboardMapping(&event.xmapping);
        if (event.type == PropertyNotify && event.xproperty.window == DefaultRootWindow(g_display))
            g_root_property_changed = true;
    }
    g_error = false;
    display_ = g_display;
    x_ = g_x;
}

unsigned long XSession::connection() const {
    return g_connection;
}

bool XSession::take_root_property_change() {
    bool changed = g_root_property_changed;
    g_root_property_changed = false;
    return changed;
}

bool XSession::errors_so_far() const {
    return !display_ || g_error || g_broken;
}

bool XSession::failed() {
    if (!display_) return true;
    g_x->XSync(display_, False);
    return g_error || g_broken;
}

}  // namespace plat::detail
