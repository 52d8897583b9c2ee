// Die Texte und Dialogformulare des Konfigurationsprogramms auf Deutsch.
#include "config/resource_forms.h"
#include "knt/resource_texts.h"
#include "ui_config_117.h"
#include "ui_config_119.h"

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
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
KNT_DEFINE_RESOURCE_FORMS(KNT_FORM(117, Ui::DetectionDialog) KNT_FORM(119, Ui::LanguageDialog))
