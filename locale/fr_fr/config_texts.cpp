// Les textes du programme de configuration en français (les formulaires sont ceux du programme).
#include "knt/resource_texts.h"

namespace {
// Looked up by exact number through a first-match linear scan in the export defined below. The
// numbers need not be contiguous, and an unlisted number gives nullptr. A repeated number would
// leave every later copy unreachable.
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
    // Le choix du port et le pilote autour de lui.
    {250,
     "Le pilote Kinetra sert %s programme(s). Pour détecter le périphérique, il est arrêté puis "
     "redémarré ensuite ; d'ici là, les programmes ne reçoivent aucun événement.\n\nArrêter le "
     "pilote maintenant ?"},
    {251,
     "Aucun port série n'a été trouvé sur cet ordinateur. Branchez le périphérique, puis "
     "relancez le programme de configuration."},
    {252,
     "Vous n'avez pas le droit d'ouvrir %s : il appartient au groupe %s, dont vous n'êtes pas "
     "membre. Exécutez « %s » dans un terminal, fermez puis rouvrez votre session, puis "
     "choisissez à nouveau le port."},
    {253, "Adaptateur série USB"},
    {254, "Modem USB"},
    {255, "Port série"},
    {256,
     "Votre choix de port est enregistré. Le type de périphérique enregistré pour tous les "
     "utilisateurs de cet ordinateur est un autre, et seul un administrateur peut le "
     "modifier.\n\nLe modifier maintenant en tant qu'administrateur ?"},
    {257,
     "Le type de périphérique enregistré pour tous les utilisateurs de cet ordinateur n'a pas "
     "été modifié. Un administrateur peut le modifier avec :\n%s"},
    {258, "Votre choix de port n'a pas pu être enregistré dans %s : %s"},
    {259,
     "Le pilote Kinetra sert %s programme(s), qui ne reçoivent aucun événement tant qu'il est "
     "arrêté. Il continue de fonctionner ; donnez --stop-driver pour l'arrêter quand même."},
    {260, "Aucun périphérique n'a été trouvé sur %s."},
    {261, "%s sur %s est désormais le périphérique du pilote Kinetra."},
    {262,
     "La langue du pilote est enregistrée pour tous les utilisateurs de cet ordinateur, et seul "
     "un administrateur peut la modifier.\n\nLa modifier maintenant en tant qu'administrateur ?"},
    {263,
     "La langue du pilote n'a pas été modifiée. Un administrateur peut la modifier avec :\n%s"},
};
}  // namespace

// Expands to the extern "C" KntResourceText function with default visibility, which
// ResourceLibrary::load finds by name. Without it the library would load as empty.
KNT_DEFINE_RESOURCE_TEXTS(kTexts)
