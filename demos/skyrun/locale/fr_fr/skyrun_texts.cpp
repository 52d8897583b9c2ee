#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {1,
     "Usage : skyrun [--help] [--version]\n"
     "Survol d'une ville en fil de fer avec le contrôleur de mouvement.\n"
     "Poussez et tirez la boule pour avancer, tournez-la pour virer ; le bouton 4 du contrôleur\n"
     "permet d'incliner et de rouler, le bouton 8 ou F1 ouvre la page d'aide, Échap termine.\n"
     "skyrun a besoin d'un pilote Kinetra en marche avec un contrôleur : sans lui il se termine\n"
     "aussitôt avec le code 1.\n"},
    {2, "skyrun : aucun écran pour afficher le survol"},
    {3, "skyrun : option inconnue « %s » (skyrun --help les énumère)"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
