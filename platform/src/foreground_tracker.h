// The window in front, followed through the X events of one display connection instead of
// asked for: the server looks at it for every device event, and a question to the X server
// each time cost more than the rest of the event's path. The window manager announces the
// active window on the root (_NET_ACTIVE_WINDOW, read again when that property changes);
// without one, the input focus is asked again only after a focus event on the root or on a
// top-level window, or after a top-level window went away.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace plat::detail {

class XSession;

class ForegroundTracker {
  public:
    // Selects the events it follows on the root window and on every top-level window.
    explicit ForegroundTracker(XSession& session);

    // Every event read from the connection passes here.
    void on_event(XSession& session, const XEvent& event);

    // The window in front (None for none), its owner process (0 when unknown) and the windows
    // that hold it: itself and its ancestors below the root. Asks the X server only after a
    // change; nullptr when there is no window in front or it vanished while it was looked up.
    struct Foreground {
        ::Window window = None;
        std::uint32_t pid = 0;
        std::vector<::Window> holders;
    };
    const Foreground* current(XSession& session);

  private:
    void refresh(XSession& session);
    void follow_focus_of(XSession& session, ::Window top_level);

    Atom active_atom_ = None;
    ::Window root_ = None;
    bool stale_ = true;
    bool failed_ = false;
    Foreground foreground_;
};

}  // namespace plat::detail
