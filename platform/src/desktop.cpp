#include "plat/desktop.h"

#include <algorithm>

#include "foreground_tracker.h"
#include "x11_display.h"

namespace plat {

std::optional<ForegroundWindow> foreground_window() {
    detail::XSession session;
    if (!session) return std::nullopt;
    const auto* foreground = session.foreground().current(session);
    if (!foreground) return std::nullopt;
    return ForegroundWindow{foreground->window, foreground->pid};
}

std::uint32_t foreground_process() {
    auto window = foreground_window();
    return window ? window->pid : 0;
}

bool is_foreground_x_window(std::uint64_t x_window) {
    detail::XSession session;
    if (!session || x_window == 0) return false;
    const auto* foreground = session.foreground().current(session);
    return foreground &&
           std::ranges::find(foreground->holders, x_window) != foreground->holders.end();
}

}  // namespace plat
