// Gives the X input focus to a window (no window manager runs under the tests' Xvfb).
#pragma once

#include <cstdint>

bool give_x_focus(std::uint64_t window);
