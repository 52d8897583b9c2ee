// What the simulated devices send: models, packets with the line's escapes, replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

enum class Family { nova, classic };

struct Model {
    std::string name;  // as given on the command line: 1400, 1210A, ...
    Family family = Family::nova;
    int major = 3, minor = 6;  // firmware version
    bool right_handed = true;  // 1400 only
    int buttons = 12;
};

// A model by name ("1400", "1400L", "1210A", "1210B", "1210C", "1310A", "1310C").
std::optional<Model> model_by_name(std::string_view name);

// Escapes the bytes a serial line cannot carry plainly: CR, XON, XOFF and '^'.
std::string escape(std::string_view body);

// A whole packet: escaped body and carriage return.
std::string packet(std::string_view body);

std::string motion_packet(const int (&axes)[6], int period);
// Buttons are numbered as the driver reports them: 1-10, and 11 and 12 on the 1400.
std::string button_packet(const Model& model, const std::vector<int>& pressed);
// The 1400's four identification lines; the 1210/1310 family has none.
std::string identification_reply(const Model& model);
std::string firmware_reply(const Model& model);

// The answer to one command received from the host (without its carriage return); empty when
// the device says nothing.
std::string answer(const Model& model, std::string_view command);

}  // namespace devsim
