#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {1, "Der Kinetra-Treiber wurde beendet."},
    {2, "An %2$s wurde kein Gerät %1$s gefunden.\nPrüfen Sie, ob das Gerät angeschlossen und "
        "eingeschaltet ist und ob das Konfigurationsprogramm den richtigen Anschluss "
        "eingetragen hat."},
    {3, "Die Transportbibliothek %s konnte nicht geladen werden. Anwendungen mit diesem "
        "Protokoll erhalten keine Ereignisse."},
    {4, "Der Kinetra-Treiber konnte nicht starten."},
    {5, "Es konnte keine Transportbibliothek geladen werden, daher kann keine Anwendung "
        "Ereignisse erhalten. Der Kinetra-Treiber wird beendet."},
    {6, "Die Benutzeroberfläche von Kinetra konnte nicht gestartet werden. Der Kinetra-Treiber "
        "wird beendet."},
    {7, "Der laufende Kinetra-Treiber konnte nicht beendet werden."},
    {8, "Der Kinetra-Treiber konnte sein Nachrichtenfenster nicht anlegen und wird beendet."},
    {9, "Der Kinetra-Treiber läuft nicht."},
    {10, "Unbekanntes Gerät"},
    {11, "Gyrovista 1210"},
    {12, "Gyrovista 1310"},
    {13, "Gerätetyp 3"},
    {14, "Gerätetyp 4"},
    {15, "Gerätetyp 5"},
    {16, "Gerätetyp 6"},
    {17, "Automatische Erkennung"},
    {18, "Gerätetyp 7"},
    {19, "Gerätetyp 8"},
    {20, "Gerätetyp 9"},
    {21, "Gerätetyp 10"},
    {22, "Gerätetyp 11"},
    {23, "Gerätetyp 12"},
    {24, "Gyrovista 1400 VXT"},
    {56, "Kinetra-Treiber"},
    {57, "Der Kinetra-Treiber läuft bereits."},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
