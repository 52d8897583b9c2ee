/*
 * French texts for the viewer, keyed by number; %1 takes the loading progress.
 */
#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {1, "Chargement du modèle : %1 %"},
    {2, "Pas de contrôleur : la souris et le clavier déplacent le modèle"},
    {3, "Impossible de créer la fenêtre"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
