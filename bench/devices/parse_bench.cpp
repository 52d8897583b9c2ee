// Framing and decoding of buffered packets, as UdDevParse does them after each 128-byte read.
#include <benchmark/benchmark.h>

#include <string>

#include "classic_protocol.h"
#include "nova_protocol.h"

namespace {

// Motion packets (some with escaped bytes) and button packets, as a busy device sends them.
std::string traffic(char button_type) {
    std::string stream;
    // 96 packets: each eighth is a 4-byte button packet (12 in all), the other 84 are motion
    // packets of 16 bytes.
    for (int i = 0; i < 96; ++i) {
        if (i % 8 == 7) {
            stream += std::string{button_type, '\x61', static_cast<char>(0x40 | (i & 0x0F)), '\r'};
            continue;
        }
        std::string packet = {'D', '\x01', '\x00'};
        for (int axis = 0; axis < 6; ++axis) {
            packet += static_cast<char>((i * 7 + axis) & 0x3F);
            packet += static_cast<char>((i * 13 + axis) & 0x7F);
        }
        // Packets 0, 5, 10 and so on, except 15, 55 and 95, which are button packets: 17 motion
        // packets get the second byte of their first axis replaced by the two-character "^M", so
        // each of those is one byte longer.
        if (i % 5 == 0) packet.replace(4, 1, "^M");  // an escaped carriage return
        stream += packet + "\r";
    }
    return stream;
}

template <typename Protocol>
void parse(benchmark::State& state, char button_type, std::int32_t device_type) {
    const std::string stream = traffic(button_type);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    UdDeviceInfo record{};
    record.deviceType = device_type;
    record.numButtons = 9;
    record.orientation = 1;
    Protocol protocol(record);
    kntdev::ReceiveBuffer buffer;
    kntdev::Framer framer;
    KntEvent event{};
    std::int64_t packets = 0;
    for (auto _ : state) {
        std::size_t offset = 0;
        // Feeds the stream in slices of at most 128 bytes, like successive reads, advancing by
        // what append reports it took; the last slice is shorter.
        while (offset < stream.size()) {
            offset +=
                buffer.append({bytes + offset, std::min<std::size_t>(128, stream.size() - offset)});
            std::int32_t status;
            // Every status other than UD_OK counts as one packet framed; UD_OK ends the loop until
            // the next slice is appended.
            while ((status = framer.next(buffer, protocol, event, nullptr)) != UD_OK) {
                ++packets;
                benchmark::DoNotOptimize(event);
            }
        }
    }
    // The count adds up over all iterations, so the report is packets per second.
    state.SetItemsProcessed(packets);
}

void BM_NovaParse(benchmark::State& state) {
    // The button packets' first byte is the one each protocol expects: '.' here, 'K' for the
    // classic protocol.
    parse<nova::Protocol>(state, '.', KNT_DEVICE_NOVA);
}
void BM_ClassicParse(benchmark::State& state) {
    parse<classic::Protocol>(state, 'K', KNT_DEVICE_CLASSIC_A);
}
BENCHMARK(BM_NovaParse);
BENCHMARK(BM_ClassicParse);

}  // namespace
