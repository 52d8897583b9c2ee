/*
 * Tests the protocol the way the device layer uses it, by feeding raw bytes through a receive
 * buffer and the framer and checking the result code, the event and the record. Each test builds
 * its own fixture, so no state carries over.
 */
#include <gtest/gtest.h>

#include <string>

#include "classic_protocol.h"

namespace {

// `record` is declared before `protocol`, which keeps a reference to it, so it exists by the time
// the protocol is built.
struct Classic {
    UdDeviceInfo record{};
    classic::Protocol protocol{record};
    kntdev::ReceiveBuffer buffer;
    kntdev::Framer framer;
    KntEvent event{};
    bool power_up = false;

    std::int32_t feed(const std::string& bytes) {
        buffer.append({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
        // The framer sets power_up when a power-up packet arrives.
        return framer.next(buffer, protocol, event, nullptr, &power_up);
    }
};

std::string firmware(int minor) {
    return "HvFirmware version 2." + std::to_string(minor) + " (c) Gyrovista Controls 1996\r";
}

TEST(ClassicModels, ChosenByMinorVersion) {
    struct Case {
        int minor;
        const char* name;
        std::int32_t type, buttons;
    };
    // 55 has no model in its tens, and a negative minor is refused, so both give the unknown
    // model.
    const Case cases[] = {
        {0, "Gyrovista 1210A", 1, 9},    {15, "Gyrovista 1210A", 1, 9},
        {29, "Gyrovista 1210B", 1, 9},   {35, "Gyrovista 1310A", 2, 2},
        {47, "Gyrovista 1210C", 1, 8},   {55, "Gyrovista Unknown", 0, 0},
        {60, "Gyrovista 1310C", 2, 2},   {70, "Gyrovista Unknown", 0, 0},
        {-5, "Gyrovista Unknown", 0, 0},
    };
    for (const auto& c : cases) {
        UdDeviceInfo info{};
        classic::classify(info, "HvFirmware version 2." + std::to_string(c.minor));
        EXPECT_STREQ(info.deviceName, c.name) << c.minor;
        EXPECT_EQ(info.deviceType, c.type) << c.minor;
        EXPECT_EQ(info.numButtons, c.buttons) << c.minor;
        EXPECT_EQ(info.versionMajor, 2);
        EXPECT_EQ(info.versionMinor, c.minor);
    }
}

TEST(ClassicButtons, LayoutFollowsTheModel) {
    struct Case {
        int minor;
        unsigned char b1, b2;
        std::int32_t result;
        std::uint32_t word;
    };
    // Traces: 47 with 0x07, 0x0F gives 0x1E | 0xE0 = 0xFE; 60 with 0x00, 0x20 gives bit 5 at bit 1
    // = 0x2; unknown 55 uses the three-bit layout, so 0x10, 0x08 gives 0x10 | 0x100 = 0x110.
    const Case cases[] = {
        {47, 0x10, 0x01, UD_IS_EVENT, 0x102}, {47, 0x07, 0x0F, UD_IS_EVENT, 0xFE},
        {15, 0x1F, 0x0F, UD_IS_EVENT, 0x3FE}, {35, 0x00, 0x30, UD_IS_EVENT, 0x6},
        {35, 0x20, 0x00, UD_SKIP_EVENT, 0},   {60, 0x00, 0x20, UD_IS_EVENT, 0x2},
        {55, 0x10, 0x08, UD_IS_EVENT, 0x110},
    };
    for (const auto& c : cases) {
        Classic classic;
        classic::classify(classic.record, firmware(c.minor));
        // A nonzero tx checks that a button event clears the motion fields.
        classic.event.tx = 99;
        std::string packet{'K', static_cast<char>(c.b1), static_cast<char>(c.b2), '\r'};
        ASSERT_EQ(classic.feed(packet), c.result) << c.minor << " " << int(c.b1);
        if (c.result != UD_IS_EVENT) continue;
        EXPECT_EQ(classic.event.type, MX_BUTTON_EVENT);
        EXPECT_EQ(classic.event.buttonCurrent, c.word) << c.minor << " " << int(c.b1);
        EXPECT_EQ(classic.event.tx, 0);
    }
    Classic classic;
    // A three-byte 'K' packet fails the length check.
    EXPECT_EQ(classic.feed("K\x01\r"), UD_SKIP_EVENT);
}

TEST(ClassicExceptions, PowerUpAndLineFeedReports) {
    Classic classic;
    EXPECT_EQ(classic.feed("@RESET done\r"), UD_IS_EVENT);
    EXPECT_TRUE(classic.power_up);
    EXPECT_EQ(classic.event.type, MX_EXCEPTION_EVENT);
    EXPECT_STREQ(reinterpret_cast<const char*>(knt_event_data(classic.event).data()),
                 "@RESET done\r");

    classic.power_up = false;
    // The line-feed report loses its line feed and does not set power_up; "\nX\r" is skipped
    // because its second byte is not '@'.
    EXPECT_EQ(classic.feed("\n@POWER\r"), UD_IS_EVENT);
    EXPECT_FALSE(classic.power_up);  // no pause, nothing resent
    EXPECT_EQ(classic.event.type, MX_EXCEPTION_EVENT);
    EXPECT_STREQ(reinterpret_cast<const char*>(knt_event_data(classic.event).data()), "@POWER\r");
    EXPECT_EQ(classic.feed("\nX\r"), UD_SKIP_EVENT);
}

TEST(ClassicFirmwareReply, ReclassifiesWithoutAnEvent) {
    Classic classic;
    classic::classify(classic.record, firmware(35));
    EXPECT_STREQ(classic.record.deviceName, "Gyrovista 1310A");
    EXPECT_EQ(classic.feed(firmware(60)), UD_SKIP_EVENT);
    EXPECT_STREQ(classic.record.deviceName, "Gyrovista 1310C");
    EXPECT_EQ(classic.record.versionMinor, 60);
    EXPECT_EQ(std::string(classic.record.firmware), firmware(60));
    EXPECT_EQ(classic.feed(firmware(47)), UD_SKIP_EVENT);
    EXPECT_EQ(classic.record.numButtons, 8);
    // An over-long reply is stored cut to 127 characters, and the minor version stays 47 because
    // the text holds no version.
    EXPECT_EQ(classic.feed("Hv" + std::string(300, 'x') + "\r"), UD_SKIP_EVENT);
    EXPECT_EQ(std::string(classic.record.firmware).size(), 127u);
    EXPECT_EQ(classic.record.versionMinor, 47);  // no version in it: unchanged
    // An 'H' packet whose second byte is not 'v' is skipped.
    EXPECT_EQ(classic.feed("Hx\r"), UD_SKIP_EVENT);
}

TEST(ClassicMotion, PeriodIsNotLimited) {
    Classic classic;
    // Layout: 'D', the bytes 0x80 and 0x00, eleven zero bytes, then 0x01 and a carriage return.
    std::string packet = {'D', '\x80', '\x00'};
    packet += std::string(11, '\0') + "\x01\r";
    ASSERT_EQ(classic.feed(packet), UD_IS_EVENT);
    EXPECT_EQ(classic.event.period, 0xFFFF80 * 16);
}

TEST(ClassicCommands, SetUpAndBeep) {
    EXPECT_EQ(
        classic::setup_commands(),
        (std::vector<std::string>{"\r", "CB\r", "FT?\rFR?\r", "P@r@r\r", "MSSV\r", "Z\r", "hv\r"}));
    EXPECT_EQ(classic::beep_command("CcC"), "BCcC\r");
    EXPECT_EQ(classic::beep_command("Cc"), "BCc\r");
    EXPECT_EQ(classic::beep_command(nullptr), "B\r");
    // A 300-character pattern yields 'B', 253 pattern characters and CR, 255 in all.
    EXPECT_EQ(classic::beep_command(std::string(300, 'C').c_str()).size(), 255u);
}

}  // namespace
