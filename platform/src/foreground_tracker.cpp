#include "foreground_tracker.h"

#include <X11/Xatom.h>

#include <optional>

#include "x11_display.h"

namespace plat::detail {
namespace {

// A 32-bit-format property holding one value (a WINDOW or a CARDINAL).
std::optional<unsigned long> long_property(XSession& session, ::Window window, Atom atom,
                                           Atom type) {
    if (atom == None) return std::nullopt;
    const X11Library& x = session.x();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.XGetWindowProperty(session.display(), window, atom, 0, 1, False, type, &actual, &format,
                             &count, &after, &data) != Success)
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

// The window's parent, None for a top-level window (or when it is gone).
::Window parent_of(XSession& session, ::Window window) {
    const X11Library& x = session.x();
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!x.XQueryTree(session.display(), window, &root, &parent, &children, &count)) return None;
    if (children) x.XFree(children);
    return parent == root ? None : parent;
}

// The process behind the window: _NET_WM_PID on it or an ancestor, else the X-Resource
// extension's client pid; 0 when there is none.
std::uint32_t owner_pid(XSession& session, const std::vector<::Window>& holders) {
    const X11Library& x = session.x();
    Display* display = session.display();
    const Atom pid_atom = x.XInternAtom(display, "_NET_WM_PID", True);
    for (::Window w : holders)
        if (auto pid = long_property(session, w, pid_atom, XA_CARDINAL); pid && *pid != 0)
            return static_cast<std::uint32_t>(*pid);
    int event_base = 0, error_base = 0;
    if (holders.empty() || !x.XResQueryExtension(display, &event_base, &error_base)) return 0;
    XResClientIdSpec spec{holders.front(), XRES_CLIENT_ID_PID_MASK};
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

ForegroundTracker::ForegroundTracker(XSession& session) {
    const X11Library& x = session.x();
    Display* display = session.display();
    root_ = DefaultRootWindow(display);
    // Interned even before a window manager names it, so that its first announcement counts.
    active_atom_ = x.XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    // Focus moving between two top-level windows shows on neither the root nor anything above
    // them: each top-level window is followed too, the ones created later as they come.
    x.XSelectInput(display, root_, PropertyChangeMask | SubstructureNotifyMask | FocusChangeMask);
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (x.XQueryTree(display, root_, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            x.XSelectInput(display, children[i], FocusChangeMask);
        if (children) x.XFree(children);
    }
    // A window that went away meanwhile answers with an error, which is no failure here.
    session.failed();
    session.forget_errors();
}

void ForegroundTracker::follow_focus_of(XSession& session, ::Window top_level) {
    session.x().XSelectInput(session.display(), top_level, FocusChangeMask);
    session.failed();
    session.forget_errors();
    stale_ = true;  // it may have taken the focus before it was followed
}

void ForegroundTracker::on_event(XSession& session, const XEvent& event) {
    switch (event.type) {
        case PropertyNotify:
            if (event.xproperty.window == root_ && event.xproperty.atom == active_atom_)
                stale_ = true;
            break;
        case FocusIn:
        case FocusOut:
            // Moves inside the toolkit's own window (NotifyPointer) change nothing in front.
            if (event.xfocus.detail != NotifyPointer) stale_ = true;
            break;
        case CreateNotify:
            if (event.xcreatewindow.parent == root_)
                follow_focus_of(session, event.xcreatewindow.window);
            break;
        case ReparentNotify:
            if (event.xreparent.parent == root_)
                follow_focus_of(session, event.xreparent.window);
            else
                stale_ = true;  // a window manager framed it: its holders changed
            break;
        case UnmapNotify:
        case DestroyNotify:
            // The focus of a window that goes away reverts without an event on what held it.
            stale_ = true;
            break;
        default:
            break;
    }
}

void ForegroundTracker::refresh(XSession& session) {
    const X11Library& x = session.x();
    Display* display = session.display();
    stale_ = false;
    failed_ = false;
    ::Window window = None;
    if (auto active = long_property(session, root_, active_atom_, XA_WINDOW); active)
        window = *active;
    if (window == None) {
        int revert = 0;
        x.XGetInputFocus(display, &window, &revert);
        if (window == PointerRoot || window == root_) window = None;
    }
    foreground_ = {};
    if (window == None) return;
    for (::Window w = window; w != None; w = parent_of(session, w))
        foreground_.holders.push_back(w);
    foreground_.window = window;
    foreground_.pid = owner_pid(session, foreground_.holders);
    if (session.errors_so_far()) {  // it vanished while we looked
        foreground_ = {};
        failed_ = true;
        stale_ = true;
    }
}

const ForegroundTracker::Foreground* ForegroundTracker::current(XSession& session) {
    if (stale_) refresh(session);
    if (failed_ || foreground_.window == None) return nullptr;
    return &foreground_;
}

}  // namespace plat::detail
