// The shell's "open" action: the user's preferred program for a file or address.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Starts xdg-open with `target` as its only argument (no shell is involved) and does not wait
// for it. False when it could not be started; what the opener then does is not reported.
bool shell_open(std::string_view target);

// Opens the local web page `path` (a help page) with shell_open, after checking that some
// program can show a web page: $BROWSER, x-www-browser, or a desktop entry for text/html in
// the XDG data folders. Empty when the opener was started; otherwise, for the user, why the
// page cannot be shown (no xdg-open, no browser) and where it is.
std::string open_page(std::string_view path);

}  // namespace plat
