// The layer's log lines, by their numbers.
#pragma once

#include <string_view>

namespace velx {

enum class Text : int {
    registration_failed = 6,
    creating_window = 7,
    window_failed = 8,
    window_created = 9,
    driver_running = 16,
    class_failed = 17,
    client_gone = 18,
    connection_refused = 19,
    beep_failed = 20,
    button_message_failed = 21,
    motion_message_failed = 22,
    zero_message_failed = 23,
    status_message_failed = 24,
    client_registered = 25,
    beep = 26,
    registration_refused = 27,
    client_unregistered = 28,
    request_message_failed = 29,
    rezero = 30,
    table_failed = 31,
    table_growth_failed = 32,
    post_failed = 33,
    status_text_failed = 34,
};

// The line with the layer's prefix, without its line feed.
std::string_view text(Text number);

}  // namespace velx
