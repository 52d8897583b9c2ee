/*
 * English texts of motiond: driver start and stop messages and device names, numbered like the
 * German motiond table's texts 1 to 24, 56 and 57.
 */
#include "knt/resource_texts.h"

namespace {
// Text 2 takes the device name first and the port second. The device names here sit under other
// numbers than in the evtprobe tables; Gyrovista 1310, for example, is 12 here and 29 there.
constexpr KntTextEntry kTexts[] = {
    {1, "The Kinetra driver has been stopped."},
    {2, "No %s was found on %s.\nCheck that the device is connected and switched on, and that "
        "the configuration program has recorded the right port."},
    {3, "The transport library %s could not be loaded. Applications that use its protocol "
        "will not receive events."},
    {4, "The Kinetra driver could not start."},
    {5, "No transport library could be loaded, so no application could receive events. The "
        "Kinetra driver stops."},
    {6, "The Kinetra user interface could not be started. The Kinetra driver stops."},
    {7, "The running Kinetra driver could not be stopped."},
    {8, "The Kinetra driver could not create its message window and stops."},
    {9, "The Kinetra driver is not running."},
    {10, "Unknown device"},
    {11, "Gyrovista 1210"},
    {12, "Gyrovista 1310"},
    {13, "Device type 3"},
    {14, "Device type 4"},
    {15, "Device type 5"},
    {16, "Device type 6"},
    {17, "Automatic detection"},
    {18, "Device type 7"},
    {19, "Device type 8"},
    {20, "Device type 9"},
    {21, "Device type 10"},
    {22, "Device type 11"},
    {23, "Device type 12"},
    {24, "Gyrovista 1400 VXT"},
    {56, "Kinetra Driver"},
    {57, "The Kinetra driver is already running."},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
