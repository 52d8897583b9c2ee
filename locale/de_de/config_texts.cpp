// Die Texte des Konfigurationsprogramms auf Deutsch (die Formulare sind die des Programms).
#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {203, "Kinetra-Konfiguration"},
    {207, "Eine Gerätebibliothek konnte nicht geladen werden. Sie wird übergangen."},
    {208, "Im Ordner UdDev wurde keine Gerätebibliothek gefunden."},
    {209, "Neben dem Konfigurationsprogramm wurden keine Sprachordner gefunden."},
    {218, "Wählen Sie die Schnittstelle, an der das Gerät gesucht werden soll."},
    {219, "Keines"},
    {220, "Kein Gerät gefunden. Wählen Sie eine andere Schnittstelle."},
    {221, "Gerät wird gesucht an"},
    {222, "Gerät gefunden an"},
    {223, "Suche läuft"},
    // The detection dialog (form 117) and the language dialog (form 119).
    {230, "Kinetra-Geräteerkennung"},
    {231,
     "Wählen Sie die serielle Schnittstelle, an der das Gerät angeschlossen ist. Das Gerät wird "
     "erkannt, sobald eine Schnittstelle gewählt ist."},
    {232, "&Schnittstelle:"},
    {233, "Gerät:"},
    {234, "Status:"},
    {235, "&Hilfe"},
    {240, "Kinetra-Sprache"},
    {241, "&Sprache der Treibertexte:"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
