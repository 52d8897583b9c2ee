#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {1,
     "Usage: skyrun\n"
     "Fly through a wire-frame town with the motion controller: push and pull the ball to move,\n"
     "twist it to turn. Controller button 4 allows tilting and rolling, button 8 or F1 opens the\n"
     "help page, Escape ends the program. skyrun needs a running Kinetra driver with a\n"
     "controller: without one it ends at once with exit status 1.\n"
     "\n"
     "  --help     this text\n"
     "  --version  the version\n"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
