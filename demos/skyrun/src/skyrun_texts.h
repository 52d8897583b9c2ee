// The numbers of skyrun's texts in its locale library, and the English used when the library
// or a text is missing.
#pragma once

namespace skyrun {

inline constexpr int kUsageText = 1;

inline constexpr char kUsage[] =
    "Usage: skyrun\n"
    "Fly through a wire-frame town with the motion controller: push and pull the ball to move,\n"
    "twist it to turn. Controller button 4 allows tilting and rolling, button 8 or F1 opens the\n"
    "help page, Escape ends the program. skyrun needs a running Kinetra driver with a\n"
    "controller: without one it ends at once with exit status 1.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n";

}  // namespace skyrun
