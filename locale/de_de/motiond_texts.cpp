/*
 * German texts of motiond, keyed by number. They cover driver start and stop messages, device
 * names, and the tray, panel, dialog, profile and key-sequence texts. The English motiond table
 * holds only texts 1 to 24, 56 and 57, while this one also carries the user-interface texts from
 * 25 up to 201. Texts with plain %s take their arguments in order. Text 2 numbers its fields
 * instead.
 */
#include "knt/resource_texts.h"

namespace {
// Text 2 receives the device first and the port second, as the English "No %s was found on %s"
// shows. Here %2$s and %1$s, the POSIX positional form, let the German sentence name the port
// first: device Gyrovista 1310 on port ttyS0 reads "An ttyS0 wurde kein Gerät Gyrovista 1310
// gefunden." In the menu and button texts, & marks the letter Qt underlines as the keyboard
// shortcut, such as the b of Ü&ber. Texts 30, 31, 54 and 55 carry their own brackets, colons and
// spaces. Texts 59 and 60 end in a blank line.
constexpr KntTextEntry kTexts[] = {
    {1, "Der Kinetra-Treiber wurde beendet."},
    {2,
     "An %2$s wurde kein Gerät %1$s gefunden.\nPrüfen Sie, ob das Gerät angeschlossen und "
     "eingeschaltet ist und ob das Konfigurationsprogramm den richtigen Anschluss "
     "eingetragen hat."},
    {3,
     "Die Transportbibliothek %s konnte nicht geladen werden. Anwendungen mit diesem "
     "Protokoll erhalten keine Ereignisse."},
    {4, "Der Kinetra-Treiber konnte nicht starten."},
    {5,
     "Es konnte keine Transportbibliothek geladen werden, daher kann keine Anwendung "
     "Ereignisse erhalten. Der Kinetra-Treiber wird beendet."},
    {6,
     "Die Benutzeroberfläche von Kinetra konnte nicht gestartet werden. Der Kinetra-Treiber "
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
    // The user-interface layer: tray icon, panels, dialogs and their messages.
    {25, "Kinetra-Treiber"},
    {26, "Über Kinetra"},
    {27, "Die Bedienfelder über anderen Fenstern halten"},
    {28, "Taste %s"},
    {29, "Umschalten"},
    {30, "["},
    {31, "] "},
    {32, "Profil: "},
    {33, "Umschaltsperre"},
    {34, "Mindestens eine Achse muss eingeschaltet bleiben."},
    {35, "Kinetra"},
    {36, "(keine Belegung)"},
    {37, "Umschalten für die nächste Taste"},
    {38, "Umschaltung gesperrt"},
    {39, "Umschalten aus"},
    {41, "Die Profildatei konnte nicht gelesen werden. Das bisherige Profil bleibt in Kraft."},
    {42, "Das aktuelle Profil hat ungespeicherte Änderungen. Möchten Sie sie speichern?"},
    {43,
     "Das Profil konnte nicht gespeichert werden. Möchten Sie trotzdem zum anderen Profil "
     "wechseln? Ihre Änderungen gehen dabei verloren."},
    {44, "Möchten Sie Ihre Änderungen verwerfen und das Profil erneut aus seiner Datei lesen?"},
    {45, "Das Profil konnte nicht gespeichert werden. Die bisherige Datei ist erhalten geblieben."},
    {46, "Möchten Sie die Standardeinstellungen dieses Profils wiederherstellen?"},
    {47,
     "Ein Standardprofil trägt bereits diesen Namen, und Standardprofile werden nie überschrieben. "
     "Bitte wählen Sie einen anderen Namen."},
    {48, "Eines Ihrer Profile trägt bereits diesen Namen. Möchten Sie es ersetzen?"},
    {49,
     "Sie haben bereits 100 eigene Profile. Bitte entfernen Sie eines, bevor Sie ein neues "
     "speichern."},
    {52, "Der Profilname ist zu lang. Bitte verwenden Sie weniger als 255 Zeichen."},
    {53, "Bitte geben Sie einen Namen für das Profil ein."},
    {54, ": ein"},
    {55, ": aus"},
    {56, "Kinetra-Treiber"},
    {57, "Der Kinetra-Treiber läuft bereits."},
    // The user-interface layer, continued; 76 to 98 are its menu and form texts.
    {58, "Kinetra - %s"},
    {59, "Möchten Sie dieses Profil entfernen?\n\n"},
    {60, "Möchten Sie diese Tastenfolge löschen?\n\n"},
    {61,
     "Es gibt bereits 100 Tastenfolgen. Bitte löschen Sie eine, bevor Sie eine weitere "
     "hinzufügen."},
    {62, "<Pause>"},
    {63, "Die Tastenfolge ist voll: Es können keine weiteren Tasten hinzugefügt werden."},
    {64,
     "Die Bezeichnung ist zu lang, um im Profil gespeichert zu werden. Bitte verwenden Sie eine "
     "kürzere (höchstens 31 Zeichen, Umlaute zählen doppelt)."},
    {65, "Bitte geben Sie eine Bezeichnung für die Tastenfolge ein."},
    {66, "Die Tastenfolge ist leer. Klicken Sie in das Feld „Tasten“ und drücken Sie die Tasten."},
    {67, "Eine andere Tastenfolge trägt bereits diese Bezeichnung. Bitte wählen Sie eine andere."},
    {76, "Bedienfelder &anzeigen"},
    {77, "Bedienfelder &ausblenden"},
    {78, "&Hilfe"},
    {79, "Ü&ber Kinetra"},
    {80, "Treiber &beenden"},
    {81, "Im &Vordergrund"},
    {82, "&Umschalten"},
    {83, "&Mehr >>"},
    {84, "<< &Weniger"},
    {85, "Profil speichern"},
    {86, "&Profilname:"},
    {87,
     "Kinetra für Linux\nGibt weiter, was Ihre Hand mit dem Gyrovista-Bewegungscontroller tut, an "
     "Ihre Anwendungen, geformt durch das Profil jeder Anwendung."},
    {88, "Tastenfolge"},
    {89, "&Bezeichnung:"},
    {90, "&Tasten:"},
    {91, "&Pause einfügen"},
    {92, "&Letzte entfernen"},
    {93, "L&eeren"},
    {94, "Hier klicken und dann die Tasten der Folge drücken"},
    {95, "OK"},
    {96, "Abbrechen"},
    {97, "Das größere Bedienfeld anzeigen"},
    {98, "Das kleinere Bedienfeld anzeigen"},
    // The third panel's buttons and key-sequences pages.
    {150, "Taste"},
    {151, "Allein gedrückt"},
    {152, "Nach Umschalt"},
    {153, "&Ihre Tastenfolgen:"},
    {154, "&Neu..."},
    {155, "&Bearbeiten..."},
    {156, "&Löschen"},
    {157, "Tasten der gewählten Folge:"},
    // Why the driver found no device.
    {200,
     "Für den Kinetra-Treiber wurde noch kein Gerät gewählt. Wählen Sie seinen seriellen "
     "Anschluss im Kinetra-Konfigurationsprogramm (kinetra-config) und starten Sie den Treiber "
     "erneut."},
    {201,
     "Sie dürfen den seriellen Anschluss %s nicht öffnen: Er gehört der Gruppe %s, der Sie nicht "
     "angehören.\nFühren Sie \"%s\" in einem Terminal aus, melden Sie sich ab und wieder an "
     "und starten Sie den Treiber erneut."},
};
}  // namespace

// The constexpr array is built at compile time and is file-local. It reaches other files only
// through what this macro defines here.
KNT_DEFINE_RESOURCE_TEXTS(kTexts)
