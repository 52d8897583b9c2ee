#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {1,
     "Aufruf: skyrun [--help] [--version]\n"
     "Flug durch eine Drahtgitter-Stadt mit dem Bewegungs-Controller.\n"
     "Kugel schieben und ziehen bewegt, Drehen wendet; Controller-Taste 4 erlaubt Neigen und\n"
     "Rollen, Taste 8 oder F1 öffnet die Hilfeseite, Escape beendet das Programm.\n"
     "skyrun braucht einen laufenden Kinetra-Treiber mit Controller: ohne ihn endet es sofort\n"
     "mit dem Status 1.\n"},
    {2, "skyrun: keine Anzeige, auf der der Flug gezeigt werden kann"},
    {3, "skyrun: unbekannte Option '%s' (skyrun --help zeigt die Optionen)"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
