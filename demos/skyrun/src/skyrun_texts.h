// The numbers of skyrun's texts in its locale library, and the English used when the library
// or a text is missing.
#pragma once

namespace skyrun {

inline constexpr int kUsageText = 1;
inline constexpr int kNoDisplayText = 2;
inline constexpr int kBadOptionText = 3;  // %s: the option

inline constexpr char kUsage[] =
    "Usage: skyrun [--help] [--version]\n"
    "Fly through a wire-frame town with the motion controller.\n"
    "Push and pull the ball to move, twist it to turn; controller button 4 allows tilting and\n"
    "rolling, button 8 or F1 opens the help page, Escape ends the program.\n"
    "skyrun needs a running Kinetra driver with a controller: without one it ends at once with\n"
    "exit status 1.\n";
inline constexpr char kNoDisplay[] = "skyrun: no display to show the flythrough on";
inline constexpr char kBadOption[] = "skyrun: unknown option '%s' (skyrun --help lists them)";

}  // namespace skyrun
