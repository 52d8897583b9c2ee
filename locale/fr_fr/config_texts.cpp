// Les textes du programme de configuration en français (les formulaires sont ceux du programme).
#include "knt/resource_texts.h"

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
    // The detection dialog (form 117) and the language dialog (form 119).
    {230, "Détection du périphérique Kinetra"},
    {231,
     "Choisissez le port série auquel le périphérique est relié. Le périphérique est détecté dès "
     "qu'un port est choisi."},
    {232, "&Port :"},
    {233, "Périphérique :"},
    {234, "État :"},
    {235, "&Aide"},
    {240, "Langue de Kinetra"},
    {241, "&Langue des textes du pilote :"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
