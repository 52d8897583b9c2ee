/*
 * French usage text for skyrun under id 1, which KNT_DEFINE_RESOURCE_TEXTS publishes as this
 * library's text table.
 */
#include "knt/resource_texts.h"

namespace {
// Adjacent literals join, so the split after "la" still yields one line, "tirez la boule".
constexpr KntTextEntry kTexts[] = {
    {1,
     "Usage: skyrun\n"
     "Survol d'une ville en fil de fer avec le contrôleur de mouvement : poussez et tirez la "
     "boule\n"
     "pour avancer, tournez-la pour virer. Le bouton 4 du contrôleur permet d'incliner et de\n"
     "rouler, le bouton 8 ou F1 ouvre la page d'aide, Échap termine. skyrun a besoin d'un pilote\n"
     "Kinetra en marche avec un contrôleur : sans lui il se termine aussitôt avec le code 1.\n"
     "\n"
     "  --help     ce texte\n"
     "  --version  la version\n"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
