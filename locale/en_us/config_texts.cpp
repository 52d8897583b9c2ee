// The configuration program's texts in English (its forms are the program's own).
#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {203, "Kinetra Configuration"},
    {207, "A device library could not be loaded. It is skipped."},
    {208, "No device library was found in the UdDev folder."},
    {209, "No language folders were found beside the configuration program."},
    {218, "Select the port to detect the device on."},
    {219, "None"},
    {220, "No device found. Select a different port."},
    {221, "Detecting the device on"},
    {222, "Device found on"},
    {223, "detecting"},
    // The detection dialog (form 117) and the language dialog (form 119).
    {230, "Kinetra Device Detection"},
    {231,
     "Choose the serial port the controller is attached to. The device is detected as soon as a "
     "port is chosen."},
    {232, "&Port:"},
    {233, "Device:"},
    {234, "Status:"},
    {235, "&Help"},
    {240, "Kinetra Language"},
    {241, "&Language of the driver's texts:"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
