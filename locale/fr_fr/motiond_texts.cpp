/*
 * French texts for the motiond library: messages on the driver starting, stopping or failing to
 * load a transport, device type names, and the driver's title. Each is served by number through
 * the export defined at the end.
 */
#include "knt/resource_texts.h"

namespace {
// Numbers 25 to 55 are absent. Device type names here use other numbers than in evtprobe's table,
// so the two tables can't share numbers. Text 2 takes two %s arguments and text 3 takes one. The
// "\n" in 2 starts its second sentence on a new line.
constexpr KntTextEntry kTexts[] = {
    {1, "Le pilote Kinetra a été arrêté."},
    {2, "Aucun périphérique %s n'a été trouvé sur %s.\nVérifiez que le périphérique est "
        "branché et allumé, et que le programme de configuration a enregistré le bon port."},
    {3, "La bibliothèque de transport %s n'a pas pu être chargée. Les applications qui "
        "utilisent ce protocole ne recevront pas d'événements."},
    {4, "Le pilote Kinetra n'a pas pu démarrer."},
    {5, "Aucune bibliothèque de transport n'a pu être chargée : aucune application ne peut "
        "recevoir d'événements. Le pilote Kinetra s'arrête."},
    {6, "L'interface utilisateur de Kinetra n'a pas pu démarrer. Le pilote Kinetra s'arrête."},
    {7, "Le pilote Kinetra en cours d'exécution n'a pas pu être arrêté."},
    {8, "Le pilote Kinetra n'a pas pu créer sa fenêtre de messages et s'arrête."},
    {9, "Le pilote Kinetra n'est pas en cours d'exécution."},
    {10, "Périphérique inconnu"},
    {11, "Gyrovista 1210"},
    {12, "Gyrovista 1310"},
    {13, "Type de périphérique 3"},
    {14, "Type de périphérique 4"},
    {15, "Type de périphérique 5"},
    {16, "Type de périphérique 6"},
    {17, "Détection automatique"},
    {18, "Type de périphérique 7"},
    {19, "Type de périphérique 8"},
    {20, "Type de périphérique 9"},
    {21, "Type de périphérique 10"},
    {22, "Type de périphérique 11"},
    {23, "Type de périphérique 12"},
    {24, "Gyrovista 1400 VXT"},
    {56, "Pilote Kinetra"},
    {57, "Le pilote Kinetra est déjà en cours d'exécution."},
};
}  // namespace

// Any number not listed above makes the export return nullptr, and the caller's
// ResourceLibrary::text then gives nullopt.
KNT_DEFINE_RESOURCE_TEXTS(kTexts)
