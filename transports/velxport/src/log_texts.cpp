/*
 * Maps each log text number to a fixed line that starts with the layer's prefix; callers append
 * any detail and the line feed themselves.
 */
#include "log_texts.h"

namespace velx {

// Each case returns a string literal, so the view stays valid for the whole run and may be kept.
std::string_view text(Text number) {
    switch (number) {
        case Text::registration_failed:
            return "velxport: Could not register the VEZIDE messages";
        case Text::creating_window:
            return "velxport: Creating the hidden window";
        case Text::window_failed:
            return "velxport: Could not create the hidden window";
        case Text::window_created:
            return "velxport: Hidden window created, announcing the driver";
        case Text::driver_running:
            return "velxport: Another driver's hidden window exists";
        case Text::class_failed:
            return "velxport: Could not register the hidden window's class";
        case Text::client_gone:
            return "velxport: Client dropped, its window is gone";
        case Text::connection_refused:
            return "velxport: The server refused the client's connection";
        case Text::beep_failed:
            return "velxport: Beep failed";
        case Text::button_message_failed:
            return "velxport: Could not register VEZIDEBUTTON";
        case Text::motion_message_failed:
            return "velxport: Could not register VEZIDEMOTION";
        case Text::zero_message_failed:
            return "velxport: Could not register VEZIDEZERO";
        case Text::status_message_failed:
            return "velxport: Could not register VEZIDESTATUS";
        case Text::client_registered:
            return "velxport: Client registered";
        case Text::beep:
            return "velxport: Beep requested";
        case Text::registration_refused:
            return "velxport: Registration refused";
        case Text::client_unregistered:
            return "velxport: Client unregistered";
        case Text::request_message_failed:
            return "velxport: Could not register VEZIDEREQUEST";
        case Text::rezero:
            return "velxport: Rezero requested";
        case Text::table_failed:
            // table_failed is chosen when the first allocation of the table fails,
            // table_growth_failed when a later growth does.
            return "velxport: No memory for the client table, registration ignored";
        case Text::table_growth_failed:
            return "velxport: Could not grow the client table, registration ignored";
        case Text::post_failed:
            return "velxport: Could not post a message to a client";
        case Text::status_text_failed:
            return "velxport: The client did not take the status text";
    }
    // Reached only for a value outside the enumerators, such as static_cast<Text>(10), which falls
    // between window_created (9) and driver_running (16); the bare prefix still gives the caller a
    // line to log.
    return "velxport:";
}

}  // namespace velx
