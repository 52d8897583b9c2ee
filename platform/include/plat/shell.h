// The shell's "open" action: the user's preferred program for a file or address.
#pragma once

#include <string_view>

namespace plat {

// Starts xdg-open with `target` as its only argument (no shell is involved) and does not wait
// for it. False when it could not be started; what the opener then does is not reported.
bool shell_open(std::string_view target);

}  // namespace plat
