/*
 * Unit tests for the serial layer's receive path: decode_escapes, the Framer that cuts packets
 * ending in a carriage return out of a ReceiveBuffer and hands each one to a Protocol, the
 * MotionDecoder, and the text helpers. Harness wires a buffer, a framer and StubProtocol together.
 * Each test feeds bytes, calls next() once per packet, and checks the returned status, what the
 * protocol saw and the log lines the framer wrote. Motion packets go through decode_escapes before
 * decoding, as the framer would pass them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kntdev/framing.h"
#include "kntdev/text.h"

namespace {

using kntdev::PacketResult;

std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string decode(const std::string& raw) {
    // Pre-filling with 0xAA shows whether decode_escapes zeroes every byte past its returned
    // length.
    std::vector<unsigned char> out(raw.size(), 0xAA);
    std::size_t n = kntdev::decode_escapes(bytes_of(raw), out);
    for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << "not zero-filled";
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(Escapes, DecodeAsTheDeviceEncodes) {
    struct Case {
        std::string raw, decoded;
    };
    // Each raw string is one device packet. ^M, ^Q, ^S and ^^ give 0x0D, 0x11, 0x13 and '^', and
    // the other rows pin how unknown and cut-off escapes decode.
    const Case cases[] = {
        {"D12\r", "D12\r"},
        {"a^Mb\r", "a\rb\r"},
        {"^Q^S^^\r", std::string("\x11\x13^\r")},
        {"ab^xcd\r", "acd\r"},  // an unknown escape keeps the first byte only
        {"^xcd\r", std::string("\0cd\r", 4)},
        {"ab^\r", "a"},  // the carriage return went into the escape
        {"^^M\r", "^M\r"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.raw), c.decoded) << c.raw;
}

// Records what it is given; answers from a script.
class StubProtocol final : public kntdev::Protocol {
  public:
    // Keeps only the decoded bytes (decoded_length of them) plus raw_length, then returns whatever
    // answer the test set.
    PacketResult decode(const kntdev::Packet& packet, KntEvent&) override {
        seen.emplace_back(packet.bytes.begin(), packet.bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                           packet.decoded_length));
        raw_lengths.push_back(packet.raw_length);
        return answer;
    }
    PacketResult answer = PacketResult::event;
    std::vector<std::string> seen;
    std::vector<std::size_t> raw_lengths;
};

struct Harness {
    kntdev::ReceiveBuffer buffer;
    kntdev::Framer framer;
    StubProtocol protocol;
    KntEvent event{};
    std::vector<std::string> log;
    bool power_up = false;

    void feed(const std::string& bytes) { buffer.append(bytes_of(bytes)); }
    // One framing step. The lambda collects log lines, and the framer sets power_up when it takes
    // a power-up report.
    std::int32_t next() {
        return framer.next(
            buffer, protocol, event, [this](std::string_view line) { log.emplace_back(line); },
            &power_up);
    }
};

TEST(Framer, WaitsForTheCarriageReturnAndFramesOnePacketPerCall) {
    Harness h;
    h.feed("D" + std::string(14, 'x'));
    // Fifteen bytes have arrived with no carriage return yet, so nothing is framed.
    EXPECT_EQ(h.next(), UD_OK);
    h.feed("\r.ab\r");
    EXPECT_EQ(h.next(), UD_IS_EVENT);
    h.protocol.answer = PacketResult::none;
    // With the answer none, the second packet is skipped and logged with its own bytes, carriage
    // return included, followed by a newline.
    EXPECT_EQ(h.next(), UD_SKIP_EVENT);
    EXPECT_EQ(h.next(), UD_OK);
    ASSERT_EQ(h.protocol.seen.size(), 2u);
    EXPECT_EQ(h.protocol.seen[1], ".ab\r");
    EXPECT_EQ(h.buffer.size(), 0u);
    ASSERT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.log[0], "UdDev: Unknown packet.ab\r\n");
}

TEST(Framer, EscapedCarriageReturnDoesNotEndThePacket) {
    Harness h;
    h.feed("D^M1\rnext");
    EXPECT_EQ(h.next(), UD_IS_EVENT);
    EXPECT_EQ(h.protocol.seen[0], "D\r1\r");
    // raw_length counts the five bytes received, while the decoded packet has four.
    EXPECT_EQ(h.protocol.raw_lengths[0], 5u);
    EXPECT_EQ(h.buffer.size(), 4u);
}

TEST(Framer, UnknownPacketLogShowsTheFirstTwentyBytesUpToANul) {
    Harness h;
    h.protocol.answer = PacketResult::none;
    h.feed("\"1 Gyrovista 1400 VXT extra\r");
    h.next();
    h.feed(std::string("x\0y\r", 4));
    h.next();
    ASSERT_EQ(h.log.size(), 2u);
    // The first log line is cut at 20 bytes, before the carriage return; the second packet's text
    // stops at its NUL.
    EXPECT_EQ(h.log[0], "UdDev: Unknown packet\"1 Gyrovista 1400 VX\n");
    EXPECT_EQ(h.log[1], "UdDev: Unknown packetx\n");
}

TEST(Framer, PowerUpReportTakesAFollowingDleAndAsksForSetUp) {
    Harness h;
    h.protocol.answer = PacketResult::power_up;
    h.feed(
        "@1 reset\r\x10"
        "D");
    EXPECT_EQ(h.next(), UD_IS_EVENT);
    EXPECT_TRUE(h.power_up);
    EXPECT_EQ(h.log, std::vector<std::string>{"UdDev: Got a power up packet\n"});
    // The 0x10 after the report is consumed along with it, leaving only "D".
    EXPECT_EQ(kntdev::as_text(h.buffer.bytes()), "D");

    Harness plain;
    plain.protocol.answer = PacketResult::exception;
    plain.feed("\n@x\r\x10");
    EXPECT_EQ(plain.next(), UD_IS_EVENT);
    EXPECT_FALSE(plain.power_up);
    EXPECT_EQ(plain.buffer.size(), 1u);  // only the '@' report takes the 0x10
}

TEST(Framer, FullBufferWithoutCarriageReturnIsDroppedAndFramingRecovers) {
    Harness h;
    std::string garbage(kntdev::kReceiveBufferSize + 10, 'g');
    // append accepts only kReceiveBufferSize bytes and drops the rest.
    EXPECT_EQ(h.buffer.append(bytes_of(garbage)), kntdev::kReceiveBufferSize);
    EXPECT_TRUE(h.buffer.room().empty());
    // A full buffer with no carriage return is discarded whole and logged by its first 20 bytes.
    EXPECT_EQ(h.next(), UD_SKIP_EVENT);
    ASSERT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.log[0], "UdDev: Unknown packet" + std::string(20, 'g') + "\n");
    EXPECT_EQ(h.buffer.size(), 0u);
    h.feed("ggg\r.ab\r");
    // This call frames the leftover "ggg" packet; the following call reaches ".ab".
    h.next();
    EXPECT_EQ(h.next(), UD_IS_EVENT);
    EXPECT_EQ(h.protocol.seen.back(), ".ab\r");
}

TEST(Framer, ReadRoomNeverExceedsAChunkOrTheFreeSpace) {
    kntdev::ReceiveBuffer buffer;
    EXPECT_EQ(buffer.room().size(), kntdev::kReadChunk);
    buffer.append(bytes_of(std::string(kntdev::kReceiveBufferSize - 5, 'x')));
    // room() is the smaller of kReadChunk and the free space, which is 5 here.
    EXPECT_EQ(buffer.room().size(), 5u);
}

// Layout: 'D', two period bytes, six big-endian 16-bit axes, then a carriage return, 16 bytes in
// all. Bytes equal to 0x0D or '^' are not escaped, so callers pick values without them or escape
// by hand.
std::string motion_packet(unsigned char p1, unsigned char p2, std::initializer_list<int> axes) {
    std::string packet = "D";
    packet += static_cast<char>(p1);
    packet += static_cast<char>(p2);
    for (int axis : axes) {
        packet += static_cast<char>((axis >> 8) & 0xFF);
        packet += static_cast<char>(axis & 0xFF);
    }
    return packet + "\r";
}

bool decode_motion(kntdev::MotionDecoder& decoder, const std::string& raw, KntEvent& event) {
    std::vector<unsigned char> out(raw.size());
    std::size_t n = kntdev::decode_escapes(bytes_of(raw), out);
    // Packet takes the decoded buffer, its decoded length and the raw length.
    return decoder.decode(kntdev::Packet{out, n, raw.size()}, event);
}

TEST(Motion, AxesAreSignedBigEndianAndPeriodUsesTwelveBits) {
    kntdev::MotionDecoder decoder;
    KntEvent event{};
    event.buttonCurrent = 7;
    // None of these axis bytes is 0x0D or '^', so no escaping is needed; for example, 300 is 0x01
    // 0x2C and -300 is 0xFE 0xD4.
    ASSERT_TRUE(decode_motion(decoder, motion_packet(0x01, 0x2F, {1, -1, 300, -300, 32767, -32768}),
                              event));
    EXPECT_EQ(event.type, MX_MOTION_EVENT);
    EXPECT_EQ(event.tx, 1);
    EXPECT_EQ(event.ty, -1);
    EXPECT_EQ(event.tz, 300);
    EXPECT_EQ(event.rx, -300);
    EXPECT_EQ(event.ry, 32767);
    EXPECT_EQ(event.rz, -32768);
    EXPECT_EQ(event.period, 16 + 2);
    // A motion event clears the button state left in the event.
    EXPECT_EQ(event.buttonCurrent, 0u);
    ASSERT_TRUE(decode_motion(decoder, motion_packet(0x80, 0x00, {1, 0, 0, 0, 0, 0}), event));
    EXPECT_EQ(event.period, 0xFFFF80 * 16);
}

TEST(Motion, EscapeInsideAxisBytesDecodes) {
    kntdev::MotionDecoder decoder;
    KntEvent event{};
    std::string raw = motion_packet(0, 0x10, {0, 0, 0, 0, 0, 0});
    // Index 4 is tx's low byte. The raw packet grows to 17 bytes but still decodes to the 16 the
    // decoder expects.
    raw.replace(4, 1, "^M");  // tx low byte 0x0D
    ASSERT_TRUE(decode_motion(decoder, raw, event));
    EXPECT_EQ(event.tx, 0x0D);
}

TEST(Motion, RepeatedZeroPacketsYieldOneZeroEvent) {
    kntdev::MotionDecoder decoder;
    KntEvent event{};
    std::string zero = motion_packet(0, 0x10, {0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(decode_motion(decoder, zero, event));
    EXPECT_EQ(event.type, MX_ZERO_EVENT);
    // The decoder remembers the last zero report, so repeats give no event until a nonzero motion
    // comes in between.
    EXPECT_FALSE(decode_motion(decoder, zero, event));
    EXPECT_FALSE(decode_motion(decoder, zero, event));
    EXPECT_TRUE(decode_motion(decoder, motion_packet(0, 0x10, {0, 0, 5, 0, 0, 0}), event));
    EXPECT_EQ(event.type, MX_MOTION_EVENT);
    EXPECT_TRUE(decode_motion(decoder, zero, event));
}

TEST(Motion, WrongLengthYieldsNothing) {
    kntdev::MotionDecoder decoder;
    KntEvent event{};
    std::string packet = motion_packet(0, 0, {1, 1, 1, 1, 1, 1});
    // Decoded lengths of 15 and 17 are both refused.
    EXPECT_FALSE(decode_motion(decoder, packet.substr(0, 14) + "\r", event));
    EXPECT_FALSE(decode_motion(decoder, packet.substr(0, 15) + "x\r", event));
}

TEST(Text, VersionScanMatchesScanf) {
    struct Case {
        const char* text;
        int stored, major, minor;
    };
    const Case cases[] = {
        {"2.35 rest", 2, 2, 35}, {" 3. 7", 2, 3, 7},   {"4x", 1, 4, -1},
        {"x1.2", 0, -1, -1},     {"-1.-2", 2, -1, -2}, {"99999999999.1", 2, 2147483647, 1},
    };
    for (const auto& c : cases) {
        int major = -1, minor = -1;
        EXPECT_EQ(kntdev::scan_version(c.text, major, minor), c.stored) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
    int major = 0, minor = 0;
    EXPECT_EQ(kntdev::scan_firmware_version("HvFirmware version 2.47 x", major, minor), 2);
    EXPECT_EQ(minor, 47);
    // The prefix must match exactly, so a space inside it gives 0.
    EXPECT_EQ(kntdev::scan_firmware_version("Hv Firmware version 2.47", major, minor), 0);
}

TEST(Text, BeepPatternStopsAtTheFirstControlCharacter) {
    // Stops at the first byte below 0x20 or equal to 0x7F; the limit of 3 cuts "CcCcC" to three
    // bytes.
    EXPECT_EQ(kntdev::beep_pattern("CcC\r\r", 100), "CcC");
    EXPECT_EQ(kntdev::beep_pattern("C\r@\r", 100), "C");
    EXPECT_EQ(kntdev::beep_pattern("CcCcC", 3), "CcC");
    EXPECT_EQ(kntdev::beep_pattern(nullptr, 3), "");
}

}  // namespace
