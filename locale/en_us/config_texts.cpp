// The configuration program's texts in English (its forms are the program's own).
#include "knt/resource_texts.h"

namespace {
// English texts of the configuration program, keyed by number from 203 up. They cover device
// library and language folder messages, detection progress, the detection and language dialogs,
// and the questions about stopping the driver and about settings only an administrator may change.
// Texts with %s take their arguments in order. Text 252 takes the port, then its group, then the
// command to run. Text 259 takes the count of programs. Text 261 takes the device and then the
// port.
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
    // The port choice and the driver around it.
    {250,
     "The Kinetra driver serves %s program(s). To detect the device it is stopped, and started "
     "again afterwards; until then the programs get no events.\n\nStop the driver now?"},
    {251,
     "No serial port was found on this computer. Plug the device in, then start the "
     "configuration program again."},
    {252,
     "You may not open %s: it belongs to the group %s, and you are not a member of it. Run "
     "\"%s\" in a terminal, log out and in again, then choose the port again."},
    {253, "USB serial adapter"},
    {254, "USB modem"},
    {255, "Serial port"},
    {256,
     "Your choice of port is saved. The device type recorded for every user of this computer is "
     "another one, and only an administrator may change it.\n\nChange it now as an "
     "administrator?"},
    {257,
     "The device type recorded for every user of this computer was not changed. An "
     "administrator can change it with:\n%s"},
    {258, "Your choice of port could not be saved in %s: %s"},
    {259,
     "The Kinetra driver serves %s program(s), which get no events while it is stopped. It keeps "
     "running; give --stop-driver to stop it all the same."},
    {260, "No device was found on %s."},
    {261, "%s on %s is the device of the Kinetra driver now."},
    {262,
     "The language of the driver is recorded for every user of this computer, and only an "
     "administrator may change it.\n\nChange it now as an administrator?"},
    {263, "The language of the driver was not changed. An administrator can change it with:\n%s"},
};
}  // namespace

// The table sits in the unnamed namespace, so it has internal linkage. It is reachable from other
// files only through what this macro defines here.
KNT_DEFINE_RESOURCE_TEXTS(kTexts)
