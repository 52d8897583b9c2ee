// The 1210/1310 family's packets, model table and commands, without any port.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "knt/records.h"
#include "kntdev/framing.h"

namespace classic {

inline constexpr std::string_view kFirmwareText = "HvFirmware version 2.";
inline constexpr std::size_t kFirmwareWindow = 46;

struct Model {
    const char* name;
    std::int32_t type;
    std::int32_t buttons;
};
// The model a firmware minor version stands for.
Model model_for(std::int32_t minor);

// Reads the version from `firmware` and sets type, buttons and name from the model table.
void classify(UdDeviceInfo& info, std::string_view firmware);

// The button word of a 'K' packet for the device in `info`.
std::uint32_t button_word(const UdDeviceInfo& info, unsigned char b1, unsigned char b2);

class Protocol final : public kntdev::Protocol {
  public:
    explicit Protocol(UdDeviceInfo& record) : record_(record) {}
    kntdev::PacketResult decode(const kntdev::Packet& packet, KntEvent& event) override;
    void reset_motion() { motion_ = {}; }

  private:
    UdDeviceInfo& record_;
    kntdev::MotionDecoder motion_;
};

std::vector<std::string> setup_commands();
std::string beep_command(const char* pattern);

}  // namespace classic
