#include "x11_display.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "display_watch.h"
#include "foreground_tracker.h"

namespace plat::detail {
namespace {

using Clock = std::chrono::steady_clock;

// A wait that watched the connection this recently has read everything that had arrived.
constexpr auto kWatchedFreshness = std::chrono::milliseconds(100);

std::mutex g_mutex;
Display* g_display = nullptr;
std::string g_name;
bool g_broken = false;
bool g_error = false;
std::unique_ptr<ForegroundTracker> g_tracker;  // of g_display, once asked for
Clock::time_point g_polled_at{};               // the end of the last wait that watched it
// A message from another process was taken since: what that wait read may be old. Set without
// the lock, which an X round trip of another thread may hold.
std::atomic<bool> g_read_outdated{false};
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
    g_tracker.reset();
    // Closing talks to the server; on a lost connection that ends in the exit handler above.
    g_x->XCloseDisplay(g_display);
    g_display = nullptr;
    g_broken = false;
}

bool watched_by_wait() {
    return g_tracker && !g_read_outdated.load() && Clock::now() - g_polled_at < kWatchedFreshness;
}

}  // namespace

XSession::XSession(Reading reading) : lock_(g_mutex) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        drop_display();
        return;
    }
    const bool watched = reading == Reading::socket || watched_by_wait();
    if (g_display && (g_broken || g_name != name || (!watched && connection_lost(g_display))))
        drop_display();
    if (!g_display) {
        if (!g_x) g_x = x11_library();
        if (!g_x) return;
        g_display = g_x->XOpenDisplay(name);
        if (!g_display) return;
        g_name = name;
        g_x->XSetIOErrorExitHandler(g_display, &on_io_error_exit, nullptr);
        static bool installed = false;
        if (!installed) {
            g_previous_handler = g_x->XSetErrorHandler(&on_error);
            g_previous_io_handler = g_x->XSetIOErrorHandler(&on_io_error);
            installed = true;
        }
    }
    display_ = g_display;
    x_ = g_x;
    // What arrived is read before anything is answered from it. Events we never asked for but
    // Xlib tracks (keyboard map changes) refresh its caches when they are read.
    if (reading == Reading::socket)
        g_x->XEventsQueued(g_display, QueuedAfterReading);
    else if (!watched)
        g_x->XEventsQueued(g_display, QueuedAfterFlush);
    while (!g_broken && QLength(g_display) > 0) {
        XEvent event;
        g_x->XNextEvent(g_display, &event);
        if (event.type == MappingNotify) g_x->XRefreshKeyboardMapping(&event.xmapping);
        if (g_tracker) g_tracker->on_event(*this, event);
    }
    if (g_broken) {
        display_ = nullptr;
        return;
    }
    g_error = false;
}

ForegroundTracker& XSession::foreground() {
    if (!g_tracker) g_tracker = std::make_unique<ForegroundTracker>(*this);
    return *g_tracker;
}

void XSession::forget_errors() {
    g_error = false;
}

bool XSession::errors_so_far() const {
    return !display_ || g_error || g_broken;
}

bool XSession::failed() {
    if (!display_) return true;
    g_x->XSync(display_, False);
    return g_error || g_broken;
}

int watched_display_fd() {
    std::lock_guard lock(g_mutex);
    return g_tracker && !g_broken ? ConnectionNumber(g_display) : -1;
}

bool display_polled(short revents) {
    int fd = -1;
    {
        std::lock_guard lock(g_mutex);
        if (!g_tracker || g_broken) return false;
        fd = ConnectionNumber(g_display);
        g_polled_at = Clock::now();
        g_read_outdated.store(false);
        if (!(revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return true;
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
            g_broken = true;  // the next session opens the display again
            return false;
        }
    }
    XSession session(XSession::Reading::socket);
    return session && g_tracker && ConnectionNumber(session.display()) == fd;
}

void display_read_outdated() {
    g_read_outdated.store(true);
}

}  // namespace plat::detail
