/*
 * Maps each Text number to its built-in English text, which is used when the resource library has
 * no entry for that number. Several texts carry %s placeholders that the caller fills in order, as
 * listed beside each enumerator in texts.h. For example, the GUI test formats stop_driver_question
 * with {"1"} and expects the result as the question's text. A number that matches no case falls
 * out of the switch and gets an empty view.
 */
#include "texts.h"

namespace config {

std::string_view fallback_text(Text number) {
    // There is no default case, so an int cast to Text that matches no enumerator skips every
    // branch and reaches the final return.
    switch (number) {
        case Text::caption:
            // Every view points at a string literal, so it stays valid for the whole run and
            // callers may keep it.
            return "Configuration Program";
        case Text::layer_not_loaded:
            return "Could not load device DLL";
        case Text::no_layer_found:
            return "Could not find a device DLL";
        case Text::no_locales_found:
            return "Could not find any locale DLLs";
        case Text::select_port:
            return "Select Port To Detect Device On";
        case Text::no_device_name:
            return "None";
        case Text::no_device_found:
            return "No Device found. Select different port";
        case Text::detecting_on:
            return "Detecting Device on";
        case Text::found_on:
            return "Device Found on";
        case Text::detecting:
            return "detecting";
        case Text::stop_driver_question:
            // The adjacent literals are joined into one string. The "\n\n" separates the
            // explanation from the yes/no question asked in the non-modal box.
            return "The Kinetra driver serves %s program(s). To detect the device it is stopped, "
                   "and started again afterwards; until then the programs get no events.\n\n"
                   "Stop the driver now?";
        case Text::no_serial_port:
            return "No serial port was found on this computer. Plug the device in, then start "
                   "the configuration program again.";
        case Text::no_permission:
            // Three placeholders in order: the port, its group, and the command that adds the user
            // to that group. The embedded quotes are escaped so the command shows quoted.
            return "You may not open %s: it belongs to the group %s, and you are not a member of "
                   "it. Run \"%s\" in a terminal, log out and in again, then choose the port "
                   "again.";
        case Text::usb_adapter:
            return "USB serial adapter";
        case Text::usb_modem:
            return "USB modem";
        case Text::builtin_port:
            return "Serial port";
        case Text::machine_needs_administrator:
            // Shown when the port choice was saved but the machine-wide device type could not be
            // changed. The question expects a yes/no answer.
            return "Your choice of port is saved. The device type recorded for every user of "
                   "this computer is another one, and only an administrator may change it.\n\n"
                   "Change it now as an administrator?";
        case Text::machine_hint:
            return "The device type recorded for every user of this computer was not changed. "
                   "An administrator can change it with:\n%s";
        case Text::port_not_saved:
            // First placeholder: the port map's entry. Second: the reason the save failed.
            return "Your choice of port could not be saved in %s: %s";
        case Text::driver_kept:
            return "The Kinetra driver serves %s program(s), which get no events while it is "
                   "stopped. It keeps running; give --stop-driver to stop it all the same.";
        case Text::nothing_on_port:
            return "No device was found on %s.";
        case Text::chosen:
            return "%s on %s is the device of the Kinetra driver now.";
        case Text::locale_needs_administrator:
            return "The language of the driver is recorded for every user of this computer, and "
                   "only an administrator may change it.\n\nChange it now as an administrator?";
        case Text::locale_hint:
            return "The language of the driver was not changed. An administrator can change it "
                   "with:\n%s";
    }
    // Reached only by a number outside the enum's cases. The caller then gets an empty view and no
    // text.
    return {};
}

}  // namespace config
