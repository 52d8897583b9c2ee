/*
 * English texts for evtprobe, numbered as in the German evtprobe table: yes and no, device names
 * under 23 to 37, and the formats of each event report, filled with %s in order.
 */
#include "knt/resource_texts.h"

namespace {
// Text 40 is one string made of two adjacent literals. Its eleven %s fields are the six axes, the
// period and the four button states.
constexpr KntTextEntry kTexts[] = {
    {1, "Yes"},
    {2, "No"},
    {23, "Unknown device"},
    {24, "Automatic detection"},
    {25, "Gyrovista 1210"},
    {26, "Device type 7"},
    {27, "Device type 8"},
    {28, "Device type 9"},
    {29, "Gyrovista 1310"},
    {30, "Device type 10"},
    {31, "Device type 11"},
    {32, "Device type 12"},
    {33, "Gyrovista 1400 VXT"},
    {34, "Device type 3"},
    {35, "Device type 4"},
    {36, "Device type 5"},
    {37, "Device type 6"},
    {38, "Buttons: current %s, last %s, pressed %s, released %s (period %s)"},
    {39, "Motion: Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (period %s)"},
    {40, "Motion and buttons: Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (period %s); buttons: "
         "current %s, last %s, pressed %s, released %s"},
    {41, "Zero: Tx %s  Ty %s  Tz %s  Rx %s  Ry %s  Rz %s (period %s)"},
    {42, "Device message: %s"},
    {43, "Out of band %s: %s"},
    {44, "Orientation: left-handed"},
    {45, "Orientation: right-handed"},
    {46, "Keystrokes: %s"},
    {47, "Event of type 9"},
    {48, "Unknown event of type %s"},
    {49, "Build"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
