/*
 * Decodes 1210/1310 packets into events and keeps the device record current. The model table turns
 * the firmware minor version into type, button count and name, button_word repacks a 'K' packet's
 * bytes for that model, and decode dispatches on the first byte. It also builds the setup and beep
 * command strings.
 */
#include "classic_protocol.h"

#include "kntdev/text.h"

namespace classic {

using kntdev::Packet;
using kntdev::PacketResult;

Model model_for(std::int32_t minor) {
    constexpr Model unknown{"Gyrovista Unknown", 0, 0};
    if (minor < 0) return unknown;
    // Only the tens of the minor version count: 35 gives 3 (1310A), and 55 gives 5, which has no
    // case, so it is unknown.
    switch (minor / 10) {
        case 0:
        case 1:
            return {"Gyrovista 1210A", KNT_DEVICE_CLASSIC_A, 9};
        case 2:
            return {"Gyrovista 1210B", KNT_DEVICE_CLASSIC_A, 9};
        case 3:
            return {"Gyrovista 1310A", KNT_DEVICE_CLASSIC_B, 2};
        case 4:
            return {"Gyrovista 1210C", KNT_DEVICE_CLASSIC_A, 8};
        case 6:
            return {"Gyrovista 1310C", KNT_DEVICE_CLASSIC_B, 2};
        default:
            return unknown;
    }
}

void classify(UdDeviceInfo& info, std::string_view firmware) {
    kntdev::scan_firmware_version(firmware, info.versionMajor, info.versionMinor);
    Model model = model_for(info.versionMinor);
    info.deviceType = model.type;
    info.numButtons = model.buttons;
    kntdev::copy_text(info.deviceName, model.name);
}

std::uint32_t button_word(const UdDeviceInfo& info, unsigned char b1, unsigned char b2) {
    // The device sends bytes below 0x80; taken as signed they combine into one word.
    int w = static_cast<signed char>(b1) * 256 + static_cast<signed char>(b2);
    auto bit = [w](int n) { return static_cast<std::uint32_t>((w >> n) & 1); };
    // The 1310 layout maps bits 13, 5 and 4 to word bits 0, 1 and 2; bytes 0x00, 0x30 give 0x6,
    // and 0x20, 0x00 gives 1, which decode skips.
    if (info.deviceType == KNT_DEVICE_CLASSIC_B) return bit(13) | bit(5) << 1 | bit(4) << 2;
    // The other layouts put the low four bits of b2 at word bits 1..4.
    std::uint32_t word = static_cast<std::uint32_t>(w & 0x0F) << 1;
    if (info.deviceType == KNT_DEVICE_CLASSIC_A && info.numButtons == 9)
        return word | static_cast<std::uint32_t>((w >> 8) & 0x1F) << 5;
    // The rest take three bits of b1 to bits 5..7 and bit 12 to bit 8; bytes 0x10, 0x01 give 0x2 |
    // 0x100 = 0x102.
    return word | static_cast<std::uint32_t>((w >> 8) & 0x07) << 5 | bit(12) << 8;
}

PacketResult Protocol::decode(const Packet& packet, KntEvent& event) {
    switch (packet.at(0)) {
        case 'D':
            return motion_.decode(packet, event) ? PacketResult::event : PacketResult::none;
        case 'K': {
            // A 'K' packet must be exactly four bytes and end in a carriage return.
            if (packet.decoded_length != 4 || packet.at(3) != kntdev::kCarriageReturn)
                return PacketResult::none;
            std::uint32_t word = button_word(record_, packet.at(1), packet.at(2));
            if (word & 1) return PacketResult::none;  // the 1310's bit 0 is no button
            kntdev::fill_button_event(word, event);
            return PacketResult::event;
        }
        // A power-up report keeps its '@'; a line-feed report starts at offset 1, which drops the
        // line feed.
        case '@':
            kntdev::fill_exception(packet, 0, event);
            return PacketResult::power_up;
        case 0x0A:
            if (packet.at(1) != '@') return PacketResult::none;
            kntdev::fill_exception(packet, 1, event);
            return PacketResult::exception;
        case 'H': {
            if (packet.at(1) != 'v') return PacketResult::none;
            // The reply is cut at the first NUL, stored as the firmware text and reclassified, and
            // no event comes of it.
            auto line = kntdev::as_text(packet.bytes.first(packet.decoded_length));
            line = line.substr(0, line.find('\0'));
            kntdev::copy_text(record_.firmware, line);
            classify(record_, line);
            return PacketResult::none;
        }
        default:
            return PacketResult::none;
    }
}

// The commands are sent in order; the last asks for the firmware, and its reply lands in the 'H'
// case.
std::vector<std::string> setup_commands() {
    return {"\r", "CB\r", "FT?\rFR?\r", "P@r@r\r", "MSSV\r", "Z\r", "hv\r"};
}

std::string beep_command(const char* pattern) {
    // Limiting the pattern to 253 characters keeps the command, with 'B' and CR, at no more than
    // 255.
    return "B" + std::string(kntdev::beep_pattern(pattern, 253)) + "\r";
}

}  // namespace classic
