/*
 * Checks the simulator's device code against the layer's real framing and protocols.
 * Identification, firmware, button and motion bytes are fed through the layer, and each must
 * decode to what was played. The file also checks each family's answers to host queries and the
 * script parser. Driver appends bytes to a receive buffer and asks the framer for one result per
 * take, keeping the protocol's record and last event between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic_protocol.h"
#include "device.h"
#include "kntdev/text.h"
#include "nova_protocol.h"
#include "script.h"

namespace {

// Runs what the simulator sends through a layer's framing and protocol.
template <typename Protocol>
struct Driver {
    UdDeviceInfo record{};
    // Members are initialised in declaration order, so record exists before protocol is built from
    // it.
    Protocol protocol{record};
    kntdev::ReceiveBuffer buffer;
    kntdev::Framer framer;
    KntEvent event{};

    std::int32_t take(const std::string& bytes) {
        buffer.append({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
        // Returns the framer's status for the buffered bytes; bytes it does not consume stay in
        // buffer for the next take.
        return framer.next(buffer, protocol, event, nullptr);
    }
};

TEST(DevsimDevice, IdentificationReplyMatchesWhatTheLayerReads) {
    for (const char* name : {"1400", "1400L"}) {
        auto model = devsim::model_by_name(name);
        ASSERT_TRUE(model);
        std::string reply = devsim::identification_reply(*model);
        auto bytes = std::span(reinterpret_cast<const unsigned char*>(reply.data()), reply.size());
        // The layer's own search finds the identity text in the reply; npos would mean the layer
        // could not recognise it.
        std::size_t at =
            kntdev::find_with_window(bytes, nova::kIdentityText, nova::kFirmwareWindow);
        ASSERT_NE(at, std::string::npos);
        UdDeviceInfo info{};
        nova::fill_identity(info, reply.substr(at, nova::kFirmwareWindow));
        EXPECT_EQ(info.orientation, model->right_handed ? 1 : 0) << name;
        EXPECT_EQ(info.versionMajor, 3);
        EXPECT_EQ(info.versionMinor, 6);

        // The same lines arriving later through the parser agree with the open.
        Driver<nova::Protocol> driver;
        // Starting from the opposite orientation proves that the later check sees a value written
        // by the parser.
        driver.record.orientation = 1 - info.orientation;
        while (driver.take(reply) != UD_OK) reply.clear();
        EXPECT_EQ(driver.record.orientation, info.orientation);
        EXPECT_EQ(driver.record.versionMinor, 6);
    }
}

TEST(DevsimDevice, NovaPacketsDecodeToWhatWasPlayed) {
    auto model = *devsim::model_by_name("1400");
    Driver<nova::Protocol> driver;
    driver.record.orientation = 1;
    struct Case {
        std::vector<int> pressed;
        std::uint32_t word;
    };
    // Button N sets bit N for buttons 1 to 10, so buttons 8 and 10 give 0x100 | 0x400 = 0x500;
    // buttons 11 and 12 land in bits 30 and 31.
    const Case cases[] = {{{}, 0},          {{1}, 0x2},         {{6, 7}, 0xC0},
                          {{8, 10}, 0x500}, {{11}, 0x40000000}, {{12}, 0x80000000}};
    for (const auto& c : cases) {
        ASSERT_EQ(driver.take(devsim::button_packet(model, c.pressed)), UD_IS_EVENT);
        EXPECT_EQ(driver.event.type, MX_BUTTON_EVENT);
        EXPECT_EQ(driver.event.buttonCurrent, c.word);
    }
    int axes[6] = {0x0D, -1, 0x1311, 0x5E5E, 32767, -32768};  // bytes that need escapes
    std::string motion = devsim::motion_packet(axes, 1000);
    // Several axis values need escapes, so the packet is expected to be longer than 16 bytes.
    EXPECT_GT(motion.size(), 16u);
    ASSERT_EQ(driver.take(motion), UD_IS_EVENT);
    EXPECT_EQ(driver.event.tx, 0x0D);
    EXPECT_EQ(driver.event.ty, -1);
    EXPECT_EQ(driver.event.tz, 0x1311);
    EXPECT_EQ(driver.event.rx, 0x5E5E);
    EXPECT_EQ(driver.event.rz, -32768);
    EXPECT_EQ(driver.event.period, 1000);
}

TEST(DevsimDevice, ClassicButtonsDecodeToWhatWasPlayed) {
    struct Case {
        const char* model;
        std::vector<int> pressed;
        std::uint32_t word;
    };
    // The classic models use the same bit per button: 1210A buttons 1 and 9 give 0x2 | 0x200 =
    // 0x202.
    const Case cases[] = {
        {"1210A", {1, 9}, 0x202}, {"1210B", {4, 5}, 0x30}, {"1210C", {7, 8}, 0x180},
        {"1310A", {1, 2}, 0x6},   {"1310C", {2}, 0x4},
    };
    for (const auto& c : cases) {
        auto model = *devsim::model_by_name(c.model);
        Driver<classic::Protocol> driver;
        // The model's firmware reply goes through first and must yield no event, so the protocol
        // has taken it in before the button packet arrives.
        ASSERT_EQ(driver.take(devsim::firmware_reply(model)), UD_SKIP_EVENT);
        ASSERT_EQ(driver.take(devsim::button_packet(model, c.pressed)), UD_IS_EVENT) << c.model;
        EXPECT_EQ(driver.event.buttonCurrent, c.word) << c.model;
    }
}

TEST(DevsimDevice, AnswersQueriesPerFamily) {
    auto nova_model = *devsim::model_by_name("1400");
    auto classic_model = *devsim::model_by_name("1310A");
    // Only the Nova family answers the '"' query, and only classic models answer "hv", with
    // firmware text at least as long as the layer's window.
    EXPECT_EQ(devsim::answer(nova_model, "\""), devsim::identification_reply(nova_model));
    EXPECT_EQ(devsim::answer(classic_model, "\""), "");
    EXPECT_EQ(devsim::answer(classic_model, "hv").substr(0, 24), "HvFirmware version 2.35 ");
    EXPECT_GE(devsim::answer(classic_model, "hv").size(), classic::kFirmwareWindow);
    EXPECT_EQ(devsim::answer(nova_model, "M"), "");
}

TEST(DevsimScript, ParsesCommandsAndRejectsBadLines) {
    using Kind = devsim::Command::Kind;
    struct Case {
        const char* line;
        bool ok;
        Kind kind;
        std::vector<int> numbers;
        std::string text;
    };
    // For lines expected to fail, only the false result and a non-empty error are checked; the
    // kind listed for them is not compared.
    const Case cases[] = {
        {"motion 1 -2 3 4 5 6", true, Kind::motion, {1, -2, 3, 4, 5, 6}, ""},
        {"motion 1 2 3 4 5 6 40  # slow", true, Kind::motion, {1, 2, 3, 4, 5, 6, 40}, ""},
        {"motion 1 2 3", false, Kind::motion, {}, ""},
        {"buttons", true, Kind::buttons, {}, ""},
        {"buttons 1 x", false, Kind::buttons, {}, ""},
        {"raw \"ab\\r\\x10\"", true, Kind::raw, {}, "ab\r\x10"},
        {"raw bad\\q", false, Kind::raw, {}, ""},
        {"await \"M\"", true, Kind::await, {}, "M"},
        {"firmware 2.60", true, Kind::firmware, {2, 60}, ""},
        {"orientation up", false, Kind::orientation, {}, ""},
        {"   # only a comment", true, Kind::none, {}, ""},
        {"jump 3", false, Kind::none, {}, ""},
    };
    for (const auto& c : cases) {
        devsim::Command command;
        std::string error;
        EXPECT_EQ(devsim::parse_command(c.line, command, error), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.numbers, c.numbers) << c.line;
        EXPECT_EQ(command.text, c.text) << c.line;
    }
    // The backslash is doubled and the control byte 0x11 becomes \x11.
    EXPECT_EQ(devsim::printable(std::string("B\\c\x11", 4)), "B\\\\c\\x11");
}

}  // namespace
