// Arbitrary bytes from the line through the framing and decoding of both device layers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "classic_protocol.h"
#include "nova_protocol.h"

namespace {

template <typename Protocol>
void run(std::span<const unsigned char> input, std::int32_t device_type, std::int32_t buttons) {
    UdDeviceInfo record{};
    record.deviceType = device_type;
    record.numButtons = buttons;
    record.orientation = 1;
    Protocol protocol(record);
    kntdev::ReceiveBuffer buffer;
    kntdev::Framer framer;
    KntEvent event{};
    // The first byte picks the size of the pieces the line delivers.
    std::size_t piece = input.empty() ? 1 : 1 + input[0] % 128;
    if (!input.empty()) input = input.subspan(1);
    for (;;) {
        auto room = buffer.room(piece);
        std::size_t n = std::min(room.size(), input.size());
        std::copy_n(input.begin(), n, room.begin());
        buffer.commit(n);
        input = input.subspan(n);
        // Every step that is not UD_OK consumes bytes, so this ends.
        while (framer.next(buffer, protocol, event, nullptr) != UD_OK) {
        }
        if (input.empty()) break;
    }
    if (std::string_view(record.firmware, sizeof record.firmware).find('\0') ==
        std::string_view::npos)
        __builtin_trap();  // firmware text must stay terminated
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const unsigned char> input(data, size);
    run<nova::Protocol>(input, KNT_DEVICE_NOVA, 12);
    run<classic::Protocol>(input, KNT_DEVICE_CLASSIC_B, 2);
    run<classic::Protocol>(input, KNT_DEVICE_CLASSIC_A, 9);
    return 0;
}
