// Les textes et les formulaires du programme de configuration en français.
#include "config/resource_forms.h"
#include "knt/resource_texts.h"
#include "ui_config_117.h"
#include "ui_config_119.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {203, "Configuration de Kinetra"},
    {207, "Une bibliothèque de périphérique n'a pas pu être chargée. Elle est ignorée."},
    {208, "Aucune bibliothèque de périphérique n'a été trouvée dans le dossier UdDev."},
    {209, "Aucun dossier de langue n'a été trouvé à côté du programme de configuration."},
    {218, "Choisissez le port sur lequel chercher le périphérique."},
    {219, "Aucun"},
    {220, "Aucun périphérique trouvé. Choisissez un autre port."},
    {221, "Recherche du périphérique sur"},
    {222, "Périphérique trouvé sur"},
    {223, "recherche"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
KNT_DEFINE_RESOURCE_FORMS(KNT_FORM(117, Ui::DetectionDialog) KNT_FORM(119, Ui::LanguageDialog))
