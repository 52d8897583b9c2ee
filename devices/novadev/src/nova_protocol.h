// The 1400 VXT's packets, set-up commands and beep syntax, without any port.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "knt/records.h"
#include "kntdev/framing.h"

namespace nova {

inline constexpr std::string_view kIdentityText = "1 Gyrovista 1400 VXT";
inline constexpr std::size_t kFirmwareWindow = 81;
inline constexpr std::int32_t kPeriodLimit = 5000;
inline constexpr std::int32_t kPeriodReplacement = 60;

class Protocol final : public kntdev::Protocol {
  public:
    // `record` is the layer's view of the open device: orientation, firmware and version.
    explicit Protocol(UdDeviceInfo& record) : record_(record) {}
    kntdev::PacketResult decode(const kntdev::Packet& packet, KntEvent& event) override;
    void reset_motion() { motion_ = {}; }

  private:
    kntdev::PacketResult buttons(const kntdev::Packet& packet, KntEvent& event);
    void reply_line(const kntdev::Packet& packet);

    UdDeviceInfo& record_;
    kntdev::MotionDecoder motion_;
    std::array<std::string, 4> lines_;  // the four identification reply lines, never cleared
};

// The button word of a '.' packet.
std::uint32_t button_word(unsigned char b1, unsigned char b2);

// Fills the fixed members and what the 81-byte identification window tells.
void fill_identity(UdDeviceInfo& info, std::string_view firmware);

struct Options {
    bool curve = true;
    bool auto_rezero = true;
};
Options parse_options(const char* command_line);
std::vector<std::string> setup_commands(const Options& options);

// "B\r" for no pattern, else "B<pattern>\r" with an 'A' closing a pattern that ends in a
// lower-case letter, the whole command within 15 characters.
std::string beep_command(const char* pattern);

}  // namespace nova
