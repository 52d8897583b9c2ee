#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {1,
     "Usage: skyrun [--help] [--version]\n"
     "Fly through a wire-frame town with the motion controller.\n"
     "Push and pull the ball to move, twist it to turn; controller button 4 allows tilting and\n"
     "rolling, button 8 or F1 opens the help page, Escape ends the program.\n"
     "skyrun needs a running Kinetra driver with a controller: without one it ends at once with\n"
     "exit status 1.\n"},
    {2, "skyrun: no display to show the flythrough on"},
    {3, "skyrun: unknown option '%s' (skyrun --help lists them)"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
