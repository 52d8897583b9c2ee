// The layer's command-line options, read from the server's command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct LayerOptions {
    int handedness = 1;  // 0 left, 1 right
    bool orientationLocked = false;
    bool beep = true;
    bool rateGiven = false;
    int rate = 0;                   // events per second, 10..60 when given
    std::vector<std::string> logs;  // the lines to log, in order
};

// Letters a-z become A-Z; other bytes (a multibyte character's) stay as they are.
std::string upper_command_line(std::string_view text);

// Reads "-RIGHT", "-LEFT", "-NOBEEP" and "-EPS n" (each also with '/') anywhere in the
// upper-cased text; `handedness` is the device's.
LayerOptions read_options(std::string_view upperText, int handedness);

}  // namespace velmo
