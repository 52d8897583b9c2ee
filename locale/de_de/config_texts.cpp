// Die Texte des Konfigurationsprogramms auf Deutsch (die Formulare sind die des Programms).
#include "knt/resource_texts.h"

namespace {
// Each entry pairs a text id with its German text, and the ids are the ones the configuration
// program asks for. Entries holding %s are format strings: 252 carries three, 261 two and the
// others one each, so a changed translation has to keep that number and order of placeholders. A
// newline inside a text breaks the line in the shown message, and the label entries keep their '&'
// exactly where the other language tables of these forms put it.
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
    // Die Wahl der Schnittstelle und der Treiber dabei.
    {250,
     "Der Kinetra-Treiber bedient %s Programm(e). Um das Gerät zu erkennen, wird er beendet und "
     "danach wieder gestartet; bis dahin erhalten die Programme keine Ereignisse.\n\nDen "
     "Treiber jetzt beenden?"},
    {251,
     "Auf diesem Computer wurde keine serielle Schnittstelle gefunden. Schließen Sie das Gerät "
     "an und starten Sie das Konfigurationsprogramm erneut."},
    {252,
     "Sie dürfen %s nicht öffnen: Die Schnittstelle gehört der Gruppe %s, der Sie nicht "
     "angehören. Führen Sie \"%s\" in einem Terminal aus, melden Sie sich ab und wieder an und "
     "wählen Sie die Schnittstelle erneut."},
    {253, "USB-Seriell-Adapter"},
    {254, "USB-Modem"},
    {255, "Serielle Schnittstelle"},
    {256,
     "Ihre Wahl der Schnittstelle ist gespeichert. Für alle Benutzer dieses Computers ist ein "
     "anderer Gerätetyp eingetragen, und nur ein Administrator darf ihn ändern.\n\nJetzt als "
     "Administrator ändern?"},
    {257,
     "Der für alle Benutzer dieses Computers eingetragene Gerätetyp wurde nicht geändert. Ein "
     "Administrator kann ihn so ändern:\n%s"},
    {258, "Ihre Wahl der Schnittstelle konnte nicht in %s gespeichert werden: %s"},
    {259,
     "Der Kinetra-Treiber bedient %s Programm(e), die keine Ereignisse erhalten, solange er "
     "beendet ist. Er läuft weiter; mit --stop-driver wird er trotzdem beendet."},
    {260, "An %s wurde kein Gerät gefunden."},
    {261, "%s an %s ist jetzt das Gerät des Kinetra-Treibers."},
    {262,
     "Die Sprache des Treibers ist für alle Benutzer dieses Computers eingetragen, und nur ein "
     "Administrator darf sie ändern.\n\nJetzt als Administrator ändern?"},
    {263,
     "Die Sprache des Treibers wurde nicht geändert. Ein Administrator kann sie so ändern:\n%s"},
};
}  // namespace

// The macro is given the array kTexts itself, so entries added to or removed from it need no
// separate count or list to stay in step.
KNT_DEFINE_RESOURCE_TEXTS(kTexts)
