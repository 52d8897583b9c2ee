// The desktop on X11: which window the user works in, and which process owns it. Without a
// display there is no foreground window, which is not an error. From the first question on,
// the window in front is followed through the display's events, which the thread's message
// waits read: while such a wait runs now and then, a question costs no request to the X server
// and no system call unless the window in front changed.
#pragma once

#include <cstdint>
#include <optional>

namespace plat {

struct ForegroundWindow {
    std::uint64_t x_window = 0;  // the X window id
    std::uint32_t pid = 0;       // 0 when no process could be found for it
};

// The active window (_NET_ACTIVE_WINDOW of the root window), else the window with the input
// focus; nullopt without a display or a focused window.
std::optional<ForegroundWindow> foreground_window();

// The process that owns the foreground window (_NET_WM_PID on it or an ancestor, else the
// X-Resource extension's client pid); 0 when there is none.
std::uint32_t foreground_process();

// Whether `x_window` is the foreground window or holds it (a toolkit's top-level window whose
// child has the focus).
bool is_foreground_x_window(std::uint64_t x_window);

}  // namespace plat
