#include "plat/desktop.h"

#include <X11/Xatom.h>

#include "x11_display.h"

namespace plat {
namespace {

// A 32-bit-format property holding one value (a WINDOW or a CARDINAL).
std::optional<unsigned long> long_property(detail::XSession& session, ::Window window,
                                           const char* name, Atom type) {
    const detail::X11Library& x = session.x();
    Display* display = session.display();
    Atom atom = x.XInternAtom(display, name, True);
    if (atom == None) return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.XGetWindowProperty(display, window, atom, 0, 1, False, type, &actual, &format, &count,
                             &after, &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (data && actual == type && format == 32 && count == 1) {
        unsigned long raw = 0;
        __builtin_memcpy(&raw, data, sizeof raw);  // Xlib hands 32-bit items out as longs
        value = raw;
    }
    if (data) x.XFree(data);
    return value;
}

::Window parent_of(detail::XSession& session, ::Window window) {
    const detail::X11Library& x = session.x();
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!x.XQueryTree(session.display(), window, &root, &parent, &children, &count)) return None;
    if (children) x.XFree(children);
    return parent == root ? None : parent;
}

// The active window as the window manager announces it on the root, read again only when a
// root property changed: the server asks on every event. Without a window manager there is no
// announcement, and the input focus is asked each time.
::Window current_foreground(detail::XSession& session) {
    Display* display = session.display();
    ::Window root = DefaultRootWindow(display);
    static unsigned long watched_connection = 0;
    static std::optional<unsigned long> active;
    if (watched_connection != session.connection()) {
        session.x().XSelectInput(display, root, PropertyChangeMask);
        watched_connection = session.connection();
        session.take_root_property_change();
        active = long_property(session, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    } else if (session.take_root_property_change()) {
        active = long_property(session, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    }
    if (active && *active != None) return *active;
    ::Window focus = None;
    int revert = 0;
    session.x().XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root) return None;
    return focus;
}

std::uint32_t owner_pid(detail::XSession& session, ::Window window) {
    const detail::X11Library& x = session.x();
    Display* display = session.display();
    for (::Window w = window; w != None; w = parent_of(session, w))
        if (auto pid = long_property(session, w, "_NET_WM_PID", XA_CARDINAL); pid && *pid != 0)
            return static_cast<std::uint32_t>(*pid);
    int event_base = 0, error_base = 0;
    if (!x.XResQueryExtension(display, &event_base, &error_base)) return 0;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (x.XResQueryClientIds(display, 1, &spec, &count, &values) != Success) return 0;
    std::uint32_t pid = 0;
    for (long i = 0; i < count && pid == 0; ++i) {
        pid_t found = x.XResGetClientPid(&values[i]);
        if (found > 0) pid = static_cast<std::uint32_t>(found);
    }
    x.XResClientIdsDestroy(count, values);
    return pid;
}

}  // namespace

std::optional<ForegroundWindow> foreground_window() {
    // The server asks on every event; the owner of a window never changes, so it is looked up
    // only when another window comes to the front.
    static ForegroundWindow last;
    detail::XSession session;
    if (!session) return std::nullopt;
    ::Window window = current_foreground(session);
    if (window == None || session.errors_so_far()) {
        last = {};
        return std::nullopt;
    }
    if (window == last.x_window) return last;
    ForegroundWindow result{window, owner_pid(session, window)};
    if (session.errors_so_far()) {  // it vanished while we looked
        last = {};
        return std::nullopt;
    }
    last = result;
    return result;
}

std::uint32_t foreground_process() {
    auto window = foreground_window();
    return window ? window->pid : 0;
}

bool is_foreground_x_window(std::uint64_t x_window) {
    detail::XSession session;
    if (!session || x_window == 0) return false;
    for (::Window w = current_foreground(session); w != None; w = parent_of(session, w))
        if (w == x_window) return true;
    return false;
}

}  // namespace plat
