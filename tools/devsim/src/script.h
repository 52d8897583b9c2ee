// The simulator's script: one command per line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace devsim {

struct Command {
    enum class Kind {
        none,         // blank line or comment
        motion,       // numbers: six axes, then an optional period
        zero,         // numbers: optional period
        buttons,      // numbers: the buttons held down
        orientation,  // flag: right-handed
        power_up,     // text
        lf_power_up,  // text
        firmware,     // numbers: major, minor
        raw,          // text, sent unchanged
        packet,       // text, escaped and ended by a carriage return
        pause,        // numbers: milliseconds
        await,        // text: a command the host must send first
        partial,      // numbers: bytes of the next identification reply
        silent,       // flag: stop answering queries
        deaf,         // flag: stop reading the line
        unplug,       // numbers: milliseconds until the device is plugged back in
        quit,
    };
    Kind kind = Kind::none;
    std::vector<int> numbers;
    std::string text;
    bool flag = false;
};

// Parses one line; false with `error` set for a line that is not a command.
bool parse_command(std::string_view line, Command& command, std::string& error);

// Decodes \r \n \t \\ \" and \xHH in a quoted or bare text argument.
bool unescape(std::string_view text, std::string& out);

// Shows received bytes as one printable line: \\ and \xHH for everything else.
std::string printable(std::string_view bytes);

extern const char* const kScriptHelp;

}  // namespace devsim
