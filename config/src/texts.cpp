#include "texts.h"

namespace config {

std::string_view fallback_text(Text number) {
    switch (number) {
        case Text::caption:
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
    }
    return {};
}

}  // namespace config
