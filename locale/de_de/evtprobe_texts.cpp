/*
 * German texts for evtprobe, keyed by number: yes and no, the device names under 23 to 37, and one
 * format for each kind of event report, whose %s fields are filled in order.
 */
#include "knt/resource_texts.h"

namespace {
// Being constexpr, the table is fixed at compile time. The two adjacent literals of text 40 join
// into a single string. Numbers need not be contiguous.
constexpr KntTextEntry kTexts[] = {
    {1, "Ja"},
    {2, "Nein"},
    {23, "Unbekanntes Gerät"},
    {24, "Automatische Erkennung"},
    {25, "Gyrovista 1210"},
    {26, "Gerätetyp 7"},
    {27, "Gerätetyp 8"},
    {28, "Gerätetyp 9"},
    {29, "Gyrovista 1310"},
    {30, "Gerätetyp 10"},
    {31, "Gerätetyp 11"},
    {32, "Gerätetyp 12"},
    {33, "Gyrovista 1400 VXT"},
    {34, "Gerätetyp 3"},
    {35, "Gerätetyp 4"},
    {36, "Gerätetyp 5"},
    {37, "Gerätetyp 6"},
    {38, "Tasten: gedrückt gehalten %s, vorher %s, gedrückt %s, losgelassen %s (Periode %s)"},
    {39, "Bewegung: Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (Periode %s)"},
    {40, "Bewegung und Tasten: Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (Periode %s); Tasten: "
         "gehalten %s, vorher %s, gedrückt %s, losgelassen %s"},
    {41, "Null: Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (Periode %s)"},
    {42, "Gerätemeldung: %s"},
    {43, "Außerhalb des Datenstroms %s: %s"},
    {44, "Ausrichtung: linkshändig"},
    {45, "Ausrichtung: rechtshändig"},
    {46, "Tastenanschläge: %s"},
    {47, "Ereignis vom Typ 9"},
    {48, "Unbekanntes Ereignis vom Typ %s"},
    {49, "Build"},
};
}  // namespace

// The unnamed namespace gives kTexts internal linkage, so this macro in this file is the only way
// the table is reached.
KNT_DEFINE_RESOURCE_TEXTS(kTexts)
