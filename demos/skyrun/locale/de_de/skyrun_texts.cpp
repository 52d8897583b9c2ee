/*
 * German usage text for skyrun under id 1, which KNT_DEFINE_RESOURCE_TEXTS publishes as this
 * library's text table.
 */
#include "knt/resource_texts.h"

namespace {
// Only the prose is translated; the option names in the last lines stay as the program accepts
// them.
constexpr KntTextEntry kTexts[] = {
    {1,
     "Usage: skyrun\n"
     "Flug durch eine Drahtgitter-Stadt mit dem Bewegungs-Controller: Kugel schieben und ziehen\n"
     "bewegt, Drehen wendet. Controller-Taste 4 erlaubt Neigen und Rollen, Taste 8 oder F1 öffnet\n"
     "die Hilfeseite, Escape beendet das Programm. skyrun braucht einen laufenden Kinetra-Treiber\n"
     "mit Controller: ohne ihn endet es sofort mit dem Status 1.\n"
     "\n"
     "  --help     dieser Text\n"
     "  --version  die Version\n"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
