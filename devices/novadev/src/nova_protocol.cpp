/*
 * Turns the 1400 VXT's decoded packets into events and record updates, and builds the text of its
 * set-up and beep commands. decode dispatches on a packet's first byte. Motion and button packets
 * become events, a power-up report becomes an exception event, and identification reply lines
 * update the UdDeviceInfo record without giving one. The record is the one the constructor was
 * given, so the orientation, version and firmware changed here are what the layer reports
 * afterwards.
 */
#include "nova_protocol.h"

#include <cstring>

#include "kntdev/text.h"

namespace nova {

using kntdev::Packet;
using kntdev::PacketResult;

std::uint32_t button_word(unsigned char b1, unsigned char b2) {
    // Bits 0–5 of b2 go to word bits 1–6 and b2 bit 7 stays bit 7. Bits 0–2 of b1 go to bits 8–10,
    // and b1 bits 3 and 4 go to bits 30 and 31. Bit 6 of b2 and bits 5–7 of b1 are dropped. For b1
    // 0x01 and b2 0x02, the word is (2 << 1) | (1 << 8) = 0x104.
    std::uint32_t word = static_cast<std::uint32_t>(b2 & 0x3F) << 1;
    word |= static_cast<std::uint32_t>(b2 & 0x80);
    word |= static_cast<std::uint32_t>(b1 & 0x07) << 8;
    word |= static_cast<std::uint32_t>((b1 >> 3) & 1) << 30;
    word |= static_cast<std::uint32_t>((b1 >> 4) & 1) << 31;
    return word;
}

PacketResult Protocol::decode(const Packet& packet, KntEvent& event) {
    switch (packet.at(0)) {
        case 'D':
            if (!motion_.decode(packet, event)) return PacketResult::none;
            // A period above 5000 is not passed on; the event carries 60 instead.
            if (event.period > kPeriodLimit) event.period = kPeriodReplacement;
            return PacketResult::event;
        case '.':
            return buttons(packet, event);
        case '@':
            kntdev::fill_exception(packet, 0, event);
            return PacketResult::power_up;
        case '"':
            reply_line(packet);
            return PacketResult::none;
        default:
            return PacketResult::none;
    }
}

PacketResult Protocol::buttons(const Packet& packet, KntEvent& event) {
    if (packet.decoded_length != 4 || packet.at(3) != kntdev::kCarriageReturn)
        return PacketResult::none;
    unsigned char b1 = packet.at(1);
    // Bit 5 of b1 is the grip side. When it differs from the record, the record is updated and
    // only an orientation event goes out. This packet's buttons are then reported by the next
    // packet from the same side.
    bool right_handed = (b1 & 0x20) != 0;
    if (right_handed != (record_.orientation != 0)) {
        record_.orientation = right_handed ? 1 : 0;
        event.type = MX_ORIENTATION_EVENT;
        knt_set_event_orientation(event, record_.orientation);
        return PacketResult::event;
    }
    kntdev::fill_button_event(button_word(b1, packet.at(2)), event);
    return PacketResult::event;
}

void Protocol::reply_line(const Packet& packet) {
    unsigned char digit = packet.at(1);
    // Only lines "1" to "4" are kept; any other line changes nothing.
    if (digit < '1' || digit > '4') return;
    auto line = kntdev::as_text(packet.bytes.first(packet.decoded_length));
    // In a line such as "\"2 Grip L\r", byte 8 is the side letter: 'L' means left (0) and anything
    // else means right (1).
    if (digit == '2') record_.orientation = packet.at(8) == 'L' ? 0 : 1;
    if (digit == '3' && line.size() > 4)
        kntdev::scan_version(line.substr(4), record_.versionMajor, record_.versionMinor);
    lines_[digit - '1'] = std::string(line.substr(0, line.find('\0')));
    std::string firmware = lines_[0] + lines_[1] + lines_[2] + lines_[3];
    kntdev::copy_text(record_.firmware, firmware);
}

void fill_identity(UdDeviceInfo& info, std::string_view firmware) {
    info.deviceType = KNT_DEVICE_NOVA;
    info.numButtons = 12;
    info.numDof = 6;
    info.canBeep = 1;
    kntdev::copy_text(info.deviceName, "Gyrovista 1400");
    kntdev::copy_text(info.firmware, firmware);
    info.orientation = firmware.size() > 29 && firmware[29] == 'L' ? 0 : 1;
    if (firmware.size() > 60)
        kntdev::scan_version(firmware.substr(60), info.versionMajor, info.versionMinor);
}

Options parse_options(const char* command_line) {
    Options options;
    if (!command_line) return options;
    // strstr is case-sensitive and matches anywhere in the command line.
    if (std::strstr(command_line, "-curve245")) options.curve = false;
    if (std::strstr(command_line, "-norezero")) options.auto_rezero = false;
    return options;
}

std::vector<std::string> setup_commands(const Options& options) {
    std::vector<std::string> commands{"M\r"};
    if (options.curve) commands.emplace_back("YC\r");
    if (!options.auto_rezero) commands.emplace_back("AD\r");
    commands.emplace_back("\"\r");
    return commands;
}

std::string beep_command(const char* pattern) {
    constexpr std::size_t kPatternMax = 13;  // 'B', pattern, '\r' and the NUL fill 16 bytes
    std::string text(kntdev::beep_pattern(pattern, 256));
    if (text.size() > kPatternMax) text.resize(kPatternMax);
    // A pattern ending in a lower-case letter gets an 'A'. At 13 characters the last one is
    // dropped first, so "CcCcCcCcCcCcc" becomes "CcCcCcCcCcCcA" and the command stays at 15
    // characters.
    if (!text.empty() && text.back() >= 'a' && text.back() <= 'z') {
        if (text.size() == kPatternMax) text.pop_back();
        text += 'A';
    }
    return "B" + text + "\r";
}

}  // namespace nova
