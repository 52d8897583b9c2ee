/*
 * German texts for the viewer, keyed by number; %1 takes the loading progress.
 */
#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {1, "Modell wird geladen: %1 %"},
    {2, "Kein Controller: Maus und Tastatur bewegen das Modell"},
    {3, "Das Fenster konnte nicht erstellt werden"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
