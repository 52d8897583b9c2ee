/*
 * Unit tests for the 1400 VXT protocol that push raw bytes through a ReceiveBuffer and Framer into
 * nova::Protocol, with no port involved. Each test checks the resulting status, event and record.
 * They cover the button bit layout, the order of orientation and button events, packet length
 * checks and the period limit. They also cover power-up reports, identification lines, the
 * identity window, set-up commands and beep syntax.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nova_protocol.h"

namespace {

using kntdev::PacketResult;

// record is declared before protocol, which holds a reference to it, so tests can set and read the
// record directly.
struct Nova {
    UdDeviceInfo record{};
    nova::Protocol protocol{record};
    kntdev::ReceiveBuffer buffer;
    kntdev::Framer framer;
    KntEvent event{};

    // Appends the bytes and runs one framer step. The result is UD_IS_EVENT when a packet gave an
    // event and UD_SKIP_EVENT when it gave none.
    std::int32_t feed(const std::string& bytes) {
        buffer.append({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
        return framer.next(buffer, protocol, event, nullptr);
    }
};

std::string buttons(unsigned char b1, unsigned char b2) {
    return std::string{'.', static_cast<char>(b1), static_cast<char>(b2), '\r'};
}

TEST(NovaButtons, BitLayout) {
    struct Case {
        unsigned char b1, b2;
        std::uint32_t word;
    };
    // The last two rows show the dropped bits: 0x40 in b2 and 0xE0 in b1 never reach the word.
    const Case cases[] = {
        {0x01, 0x02, 0x104}, {0x00, 0x3F, 0x7E},       {0x00, 0x80, 0x80},       {0x00, 0x40, 0x00},
        {0x07, 0x00, 0x700}, {0x08, 0x00, 0x40000000}, {0x10, 0x00, 0x80000000}, {0xE0, 0x00, 0x00},
    };
    for (const auto& c : cases) EXPECT_EQ(nova::button_word(c.b1, c.b2), c.word) << int(c.b1);
}

TEST(NovaButtons, OrientationChangeComesBeforeButtons) {
    Nova nova;
    nova.record.orientation = 0;  // the open found 'L'
    // 0x20 says right against a left record, so the first packet yields only the orientation
    // change. The same packet sent again yields its buttons.
    EXPECT_EQ(nova.feed(buttons(0x20, 0x00)), UD_IS_EVENT);
    EXPECT_EQ(nova.event.type, MX_ORIENTATION_EVENT);
    EXPECT_EQ(knt_event_orientation(nova.event), 1);
    EXPECT_EQ(nova.feed(buttons(0x20, 0x00)), UD_IS_EVENT);
    EXPECT_EQ(nova.event.type, MX_BUTTON_EVENT);
    EXPECT_EQ(nova.event.buttonCurrent, 0u);
    // Bit 5 of b1 does not enter the word, so 0x21 with 0x02 gives 0x104, just as 0x01 does.
    EXPECT_EQ(nova.feed(buttons(0x21, 0x02)), UD_IS_EVENT);
    EXPECT_EQ(nova.event.buttonCurrent, 0x104u);
    // Clearing bit 5 switches back to left, again as an orientation event only.
    EXPECT_EQ(nova.feed(buttons(0x01, 0x02)), UD_IS_EVENT);
    EXPECT_EQ(nova.event.type, MX_ORIENTATION_EVENT);
    EXPECT_EQ(knt_event_orientation(nova.event), 0);
    EXPECT_EQ(nova.record.orientation, 0);
}

TEST(NovaButtons, WrongLengthYieldsNoEvent) {
    Nova nova;
    nova.record.orientation = 1;
    // Three and five decoded bytes are both rejected.
    EXPECT_EQ(nova.feed(".\x20\r"), UD_SKIP_EVENT);
    EXPECT_EQ(nova.feed(".\x20\x40x\r"), UD_SKIP_EVENT);
    EXPECT_EQ(nova.feed(".\x20^S\r"), UD_IS_EVENT);  // an escaped byte keeps the length
    // 0x26 means the escaped pair decoded to one byte whose low six bits are 0x13, shifted left by
    // one.
    EXPECT_EQ(nova.event.buttonCurrent, 0x26u);
}

TEST(NovaMotion, PeriodAboveLimitBecomesSixty) {
    struct Case {
        unsigned char p1, p2;
        std::int32_t period;
    };
    // The first row decodes to a period above the 5000 limit and expects the replacement 60; the
    // other rows pass through unchanged.
    const Case cases[] = {{0x80, 0x00, 60}, {0x7F, 0xF0, 2047}, {0x01, 0x30, 19}, {0x00, 0x00, 0}};
    for (const auto& c : cases) {
        Nova nova;
        std::string packet = {'D', static_cast<char>(c.p1), static_cast<char>(c.p2)};
        packet += std::string(11, '\0') + "\x01\r";
        ASSERT_EQ(nova.feed(packet), UD_IS_EVENT);
        EXPECT_EQ(nova.event.period, c.period) << int(c.p1);
    }
}

TEST(NovaPowerUp, ReportIsCopiedIntoTheDataArea) {
    Nova nova;
    bool power_up = false;
    std::string report = "@1 Gyrovista 1400 VXT ready\r";
    nova.buffer.append({reinterpret_cast<const unsigned char*>(report.data()), report.size()});
    // The extra out-parameter flags a power-up packet. The event data holds the whole report,
    // including the '@' and the carriage return.
    EXPECT_EQ(nova.framer.next(nova.buffer, nova.protocol, nova.event, nullptr, &power_up),
              UD_IS_EVENT);
    EXPECT_TRUE(power_up);
    EXPECT_EQ(nova.event.type, MX_EXCEPTION_EVENT);
    EXPECT_STREQ(reinterpret_cast<const char*>(knt_event_data(nova.event).data()), report.c_str());
}

TEST(NovaReplyLines, UpdateFirmwareOrientationAndVersion) {
    Nova nova;
    nova.record.orientation = 1;
    nova.record.versionMajor = 1;
    nova.record.versionMinor = 1;
    EXPECT_EQ(nova.feed("\"1 Gyrovista 1400 VXT\r"), UD_SKIP_EVENT);
    // The 'L' sits at byte 8 of this line.
    EXPECT_EQ(nova.feed("\"2 Grip L\r"), UD_SKIP_EVENT);
    EXPECT_EQ(nova.record.orientation, 0);
    // The version is scanned from byte 4, so "3.06" gives 3 and 6.
    EXPECT_EQ(nova.feed("\"3 V3.06\r"), UD_SKIP_EVENT);
    EXPECT_EQ(nova.record.versionMajor, 3);
    EXPECT_EQ(nova.record.versionMinor, 6);
    // A line numbered outside 1 to 4 leaves the firmware text as it was.
    EXPECT_EQ(nova.feed("\"9 ignored\r"), UD_SKIP_EVENT);
    EXPECT_STREQ(nova.record.firmware, "\"1 Gyrovista 1400 VXT\r\"2 Grip L\r\"3 V3.06\r");
    EXPECT_EQ(nova.feed("\"2 Grip R\r"), UD_SKIP_EVENT);  // replaces line 2 in place
    EXPECT_EQ(nova.record.orientation, 1);
    EXPECT_STREQ(nova.record.firmware, "\"1 Gyrovista 1400 VXT\r\"2 Grip R\r\"3 V3.06\r");
    // Joined text longer than the field is cut, leaving 127 characters.
    EXPECT_EQ(nova.feed("\"4" + std::string(200, 'x') + "\r"), UD_SKIP_EVENT);
    EXPECT_EQ(std::string(nova.record.firmware).size(), 127u);
}

TEST(NovaIdentity, OrientationAtTwentyNineVersionAtSixty) {
    std::string firmware(81, ' ');
    firmware.replace(0, 20, nova::kIdentityText);
    firmware[29] = 'L';
    firmware.replace(60, 4, "2.15");
    UdDeviceInfo info{};
    nova::fill_identity(info, firmware);
    // 13 is the value the test expects for KNT_DEVICE_NOVA.
    EXPECT_EQ(info.deviceType, 13);
    EXPECT_EQ(info.numButtons, 12);
    EXPECT_EQ(info.numDof, 6);
    EXPECT_EQ(info.canBeep, 1);
    EXPECT_STREQ(info.deviceName, "Gyrovista 1400");
    EXPECT_EQ(info.orientation, 0);
    EXPECT_EQ(info.versionMajor, 2);
    EXPECT_EQ(info.versionMinor, 15);
    EXPECT_EQ(std::string(info.firmware), firmware);
    firmware[29] = 'R';
    // The unreadable version leaves the values from the previous call in place.
    firmware.replace(60, 4, "x.15");
    nova::fill_identity(info, firmware);
    EXPECT_EQ(info.orientation, 1);
    EXPECT_EQ(info.versionMajor, 2);  // a missing number leaves the member alone
}

TEST(NovaCommands, SetUpFollowsTheOptions) {
    struct Case {
        const char* command_line;
        std::vector<std::string> commands;
    };
    // A null or unrelated command line gives the defaults. Matching is case-sensitive, so
    // "-CURVE245" changes nothing.
    const Case cases[] = {
        {nullptr, {"M\r", "YC\r", "\"\r"}},
        {"motiond -log", {"M\r", "YC\r", "\"\r"}},
        {"motiond -curve245 -norezero", {"M\r", "AD\r", "\"\r"}},
        {"motiond -norezero", {"M\r", "YC\r", "AD\r", "\"\r"}},
        {"motiond -CURVE245", {"M\r", "YC\r", "\"\r"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nova::setup_commands(nova::parse_options(c.command_line)), c.commands)
            << (c.command_line ? c.command_line : "(null)");
}

TEST(NovaCommands, BeepSyntax) {
    struct Case {
        const char* pattern;
        std::string command;
    };
    // "Cc\r\r" ends in a lower-case letter once its control characters are cut, so it gets an 'A'.
    // The 17-character pattern is cut to 13 characters ending in 'C', so it gets none.
    const Case cases[] = {
        {nullptr, "B\r"},
        {"", "B\r"},
        {"CcC", "BCcC\r"},
        {"Cc", "BCcA\r"},
        {"Cc\r\r", "BCcA\r"},
        {"CcCcCcCcCcCcCcCcC", "BCcCcCcCcCcCcC\r"},
        {"CcCcCcCcCcCcc", "BCcCcCcCcCcCcA\r"},
        {"C\r@\r", "BC\r"},  // nothing after a control character reaches the device
    };
    for (const auto& c : cases) {
        std::string command = nova::beep_command(c.pattern);
        EXPECT_EQ(command, c.command) << (c.pattern ? c.pattern : "(null)");
        EXPECT_LE(command.size(), 15u);
    }
}

}  // namespace
