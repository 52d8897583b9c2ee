// The two cases of the desktop benchmarks: headless (no DISPLAY), or a private display managed
// by openbox, which puts windows in front as users see it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "knt_test/scoped_env.h"
#include "knt_test/xvfb.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

struct ManagedDisplay {
    knt_test::Xvfb xvfb;
    std::unique_ptr<knt_test::Process> wm;
    Display* display = nullptr;
    Atom active = None;

    ManagedDisplay() {
        if (!xvfb.ok()) return;
        display = XOpenDisplay(nullptr);
        if (!display) return;
        active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        wm = std::make_unique<knt_test::Process>("/usr/bin/openbox",
                                                 std::vector<std::string>{"--sm-disable"});
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        knt_test::wait_until([&] { return property(check) != None; });
    }
    ~ManagedDisplay() {
        if (display) XCloseDisplay(display);
    }
    bool ok() const { return display && wm && wm->running(); }
    unsigned long property(Atom atom) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0, value = None;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            value = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        return value;
    }
    // Asks the window manager to put `window` in front, as a pager would; true once it is.
    bool activate(unsigned long window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = active;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // from a pager: obeyed without focus-stealing checks
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
        return knt_test::wait_until([&] { return property(active) == window; });
    }
};

// Headless, or on a managed display: `ok` is false when the display could not be had.
struct BenchDesktop {
    std::optional<knt_test::ScopedEnv> headless;
    std::unique_ptr<ManagedDisplay> managed;

    explicit BenchDesktop(bool on_display) {
        if (on_display)
            managed = std::make_unique<ManagedDisplay>();
        else
            headless.emplace("DISPLAY", nullptr);
    }
    bool ok() const { return !managed || managed->ok(); }
};
