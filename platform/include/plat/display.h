// Whether a windowed program can reach the desktop, asked before it starts its toolkit (which
// would end the process with an abort instead).
#pragma once

#include <optional>
#include <string_view>

namespace plat {

// For a windowed program before it starts its toolkit: nullopt when the X display can be
// opened (or QT_QPA_PLATFORM names a platform other than X11, which the toolkit then opens);
// otherwise says on standard error that there is no display and why, and answers 1.
std::optional<int> require_display(std::string_view program_name);

}  // namespace plat
