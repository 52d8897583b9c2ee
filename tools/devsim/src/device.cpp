/*
 * Builds the bytes the simulated controllers send: model lookup, packet framing, motion and button
 * packets, and replies to host queries. The packet builders assemble a raw body and pass it
 * through packet(), which escapes it and appends the carriage return. answer() chooses the reply
 * to one received command by family, and returns empty when the device stays silent.
 */
#include "device.h"

#include <algorithm>
#include <cstdio>

namespace devsim {

// Matches the name exactly and with case; the major version comes from the family, so "1210B"
// gives classic 2.25 with nine buttons, and an unknown name gives nullopt.
std::optional<Model> model_by_name(std::string_view name) {
    struct Entry {
        const char* name;
        Family family;
        int minor;
        bool right;
        int buttons;
    };
    constexpr Entry table[] = {
        {"1400", Family::nova, 6, true, 12},     {"1400L", Family::nova, 6, false, 12},
        {"1210A", Family::classic, 15, true, 9}, {"1210B", Family::classic, 25, true, 9},
        {"1310A", Family::classic, 35, true, 2}, {"1210C", Family::classic, 47, true, 8},
        {"1310C", Family::classic, 60, true, 2},
    };
    for (const auto& e : table) {
        if (name != e.name) continue;
        Model model;
        model.name = e.name;
        model.family = e.family;
        model.major = e.family == Family::nova ? 3 : 2;
        model.minor = e.minor;
        model.right_handed = e.right;
        model.buttons = e.buttons;
        return model;
    }
    return std::nullopt;
}

// Each special byte becomes a pair that starts with '^', so a plain '^' must be doubled to stay
// unambiguous; every other byte passes through as it is.
std::string escape(std::string_view body) {
    std::string out;
    out.reserve(body.size() + 4);
    for (char c : body) {
        switch (static_cast<unsigned char>(c)) {
            case 0x0D:
                out += "^M";
                break;
            case 0x11:
                out += "^Q";
                break;
            case 0x13:
                out += "^S";
                break;
            case '^':
                out += "^^";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string packet(std::string_view body) {
    return escape(body) + "\r";
}

std::string motion_packet(const int (&axes)[6], int period) {
    // The period fills 11 bits over two bytes: 100 (0x064) gives 0x06 then 0x40. Each axis follows
    // as a big-endian 16-bit two's-complement value, so -200 gives 0xFF 0x38.
    period = std::clamp(period, 0, 0x7FF);
    std::string body = "D";
    body += static_cast<char>(period >> 4);
    body += static_cast<char>((period & 0xF) << 4);
    for (int axis : axes) {
        auto value = static_cast<std::uint16_t>(std::clamp(axis, -32768, 32767));
        body += static_cast<char>(value >> 8);
        body += static_cast<char>(value & 0xFF);
    }
    return packet(body);
}

std::string button_packet(const Model& model, const std::vector<int>& pressed) {
    unsigned b1 = 0x40, b2 = 0x40;  // bit 6 keeps the bytes printable; no layout reads it
    auto down = [&](int n) {
        return std::find(pressed.begin(), pressed.end(), n) != pressed.end();
    };
    // Nova layout: buttons 1 to 6 go in bits 0 to 5 of the second byte and 7 in its 0x80; 8 to 12
    // go in bits 0 to 4 of the first byte, plus 0x20 when right-handed. Pressing 1 and 8 on a 1400
    // gives ".aA" and CR.
    if (model.family == Family::nova) {
        for (int n = 1; n <= 6; ++n)
            if (down(n)) b2 |= 1u << (n - 1);
        if (down(7)) b2 |= 0x80;
        for (int n = 8; n <= 12; ++n)
            if (down(n)) b1 |= 1u << (n - 8);
        if (model.right_handed) b1 |= 0x20;
        return packet(std::string{'.', static_cast<char>(b1), static_cast<char>(b2)});
    }
    for (int n = 1; n <= 4; ++n)
        if (down(n)) b2 |= 1u << (n - 1);
    // Two-button models rebuild the second byte: button 1 is 0x20 and button 2 is 0x10.
    // Nine-button models put 5 to 9 in bits 0 to 4; the others put 5 to 7 in bits 0 to 2 and 8 in
    // 0x10. Numbers outside a layout are ignored.
    if (model.buttons == 2) {
        b2 = 0x40 | (down(1) ? 0x20u : 0u) | (down(2) ? 0x10u : 0u);
    } else if (model.buttons == 9) {
        for (int n = 5; n <= 9; ++n)
            if (down(n)) b1 |= 1u << (n - 5);
    } else {
        for (int n = 5; n <= 7; ++n)
            if (down(n)) b1 |= 1u << (n - 5);
        if (down(8)) b1 |= 0x10;
    }
    return packet(std::string{'K', static_cast<char>(b1), static_cast<char>(b2)});
}

std::string identification_reply(const Model& model) {
    if (model.family != Family::nova) return {};
    char version[16];
    std::snprintf(version, sizeof version, "%d.%02d", model.major, model.minor);
    // Line 2 carries the grip at its byte 8 and is 35 bytes long, so that the version of
    // line 3 sits 60 bytes after the "1" of line 1.
    std::string line2 =
        std::string("\"2 Grip ") + (model.right_handed ? 'R' : 'L') + " 12 Buttons 6 Axes ";
    line2.resize(34, ' ');
    return "\"1 Gyrovista 1400 VXT\r" + line2 + "\r\"3 V" + version + " Firmware 1999-11-12\r" +
           "\"4 (c) Gyrovista Controls\r";
}

// The nova family reports a fixed 2.70 here, whatever its own version; classic models report their
// own version, from the table or from --firmware.
std::string firmware_reply(const Model& model) {
    // The 1400 answers the older family's query in that family's terms.
    int major = model.family == Family::nova ? 2 : model.major;
    int minor = model.family == Family::nova ? 70 : model.minor;
    char line[96];
    std::snprintf(line, sizeof line, "HvFirmware version %d.%02d (c) Gyrovista Controls 1996",
                  major, minor);
    return packet(line);
}

std::string answer(const Model& model, std::string_view command) {
    if (command == "hv") return firmware_reply(model);  // the 1400 speaks this query too
    if (model.family == Family::nova) {
        if (command == "\"") return identification_reply(model);
        // The reset reply is a packet followed by one 0x10 byte, which sits outside the packet and
        // so is not escaped.
        if (command == "@") return packet("@1 Gyrovista 1400 VXT reset") + "\x10";
        return {};
    }
    if (command == "@RESET") return packet("@RESET");
    return {};
}

}  // namespace devsim
