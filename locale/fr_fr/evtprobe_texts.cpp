/*
 * French texts for the evtprobe library: yes and no, device type names, and one line per event
 * kind whose %s placeholders format_text fills in order.
 */
#include "knt/resource_texts.h"

namespace {
// Numbers 3 to 22 are absent and give nullptr. 40 takes eleven arguments in order: six axes, the
// period, then four button sets. 38 takes five, and 39 and 41 take seven each.
constexpr KntTextEntry kTexts[] = {
    {1, "Oui"},
    {2, "Non"},
    {23, "Périphérique inconnu"},
    {24, "Détection automatique"},
    {25, "Gyrovista 1210"},
    {26, "Type de périphérique 7"},
    {27, "Type de périphérique 8"},
    {28, "Type de périphérique 9"},
    {29, "Gyrovista 1310"},
    {30, "Type de périphérique 10"},
    {31, "Type de périphérique 11"},
    {32, "Type de périphérique 12"},
    {33, "Gyrovista 1400 VXT"},
    {34, "Type de périphérique 3"},
    {35, "Type de périphérique 4"},
    {36, "Type de périphérique 5"},
    {37, "Type de périphérique 6"},
    {38, "Boutons : enfoncés %s, avant %s, appuyés %s, relâchés %s (période %s)"},
    {39, "Mouvement : Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (période %s)"},
    {40, "Mouvement et boutons : Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (période %s) ; "
         "boutons : enfoncés %s, avant %s, appuyés %s, relâchés %s"},
    {41, "Zéro : Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (période %s)"},
    {42, "Message du périphérique : %s"},
    {43, "Hors bande %s : %s"},
    {44, "Orientation : gaucher"},
    {45, "Orientation : droitier"},
    {46, "Frappes de touches : %s"},
    {47, "Événement de type 9"},
    {48, "Événement inconnu de type %s"},
    {49, "Version"},
};
}  // namespace

// The lookup function the loader resolves by name; it returns the entries above by exact number.
KNT_DEFINE_RESOURCE_TEXTS(kTexts)
