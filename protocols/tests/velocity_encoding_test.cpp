/*
 * Checks the velocity encodings case by case: message words from sample events, the mantissa and
 * exponent of single values, and the button word for several button counts.
 */
#include <gtest/gtest.h>

#include "velx/motion_encoding.h"

namespace {

KntEvent motion(std::int32_t tx, std::int32_t ty, std::int32_t tz, std::int32_t rx, std::int32_t ry,
                std::int32_t rz) {
    KntEvent event{};
    event.type = MX_MOTION_EVENT;
    event.tx = tx, event.ty = ty, event.tz = tz, event.rx = rx, event.ry = ry, event.rz = rz;
    return event;
}

TEST(MotionEncoding, WordsOfEvents) {
    // rx -64 scales to -1: mantissa 0xC0 with exponent 1 gives 0x01C00000. For rx 32, ry 64, rz 64
    // the exponents are 0, 1 and 1, so rx's 64 shifts to 0x20 under the shared 1, and the negated
    // rz becomes 0xC0.
    struct Case {
        const char* what;
        KntEvent event;
        std::uint32_t translation, rotation;
        bool zero;
    } cases[] = {
        {"tx 256: exponent 1, mantissa 64", motion(256, 0, 0, 0, 0, 0), 272629760u, 0, false},
        {"rx -64", motion(0, 0, 0, -64, 0, 0), 0, 0x01C00000u, false},
        {"tx 50000 saturates: mantissa 127, exponent 7", motion(50000, 0, 0, 0, 0, 0), 0x707F0000u,
         0, false},
        {"Z is negated and keeps its own exponent", motion(0, 0, 128, 0, 0, 0), 0x010000C0u, 0,
         false},
        {"Y shares X's exponent; a negative mantissa shifts to -1", motion(256, -1, 0, 0, 0, 0),
         0x1040FF00u, 0, false},
        {"rotations share the largest exponent; rz is negated", motion(0, 0, 0, 32, 64, 64), 0,
         0x012040C0u, false},
        {"no motion at all is too small to show", motion(0, 0, 0, 0, 0, 0), 0, 0, true},
    };
    for (const Case& c : cases) {
        velx::MotionWords words = velx::encode_motion(c.event);
        EXPECT_EQ(words.translation, c.translation) << c.what;
        EXPECT_EQ(words.rotation, c.rotation) << c.what;
        EXPECT_EQ(words.zero, c.zero) << c.what;
    }
}

TEST(MotionEncoding, MantissaAndExponentOfValues) {
    // 0.75 gives 96 at exponent 0. 100 lies in [64, 128), giving exponent 7 and mantissa 100.
    // 1/65536 is below 2^-15 and becomes zero.
    struct Case {
        double value;
        int mantissa, exponent;
    } cases[] = {
        {1.0, 64, 1},           {-1.0, -64, 1},       {0.75, 96, 0},         {100.0, 100, 7},
        {127.0, 127, 7},        {-200.0, -127, 7},    {1.0 / 256, 64, -7},   {1.0 / 1024, 32, -8},
        {-1.0 / 1024, -32, -8}, {1.0 / 32768, 1, -8}, {1.0 / 65536, 0, -16}, {0.0, 0, -16},
    };
    for (const Case& c : cases) {
        velx::Scaled scaled = velx::encode_value(c.value);
        EXPECT_EQ(scaled.mantissa, c.mantissa) << c.value;
        EXPECT_EQ(scaled.exponent, c.exponent) << c.value;
    }
}

TEST(ButtonWord, ByNumberOfButtons) {
    // With 12 buttons, bit 13 falls outside the 12 kept bits. With 3, bit 8 and bit 31 both land
    // on word bit 7. With 0, an all-ones mask keeps only bits 0 and 1.
    struct Case {
        std::uint32_t event;
        std::int32_t buttons;
        std::uint32_t word;
    } cases[] = {
        {1u << 1, 12, 1},     {(1u << 1) | (1u << 3), 12, 5},
        {0x1FFEu, 12, 0xFFF}, {1u << 13, 12, 0},
        {1u << 31, 12, 0x80}, {(1u << 31) | (1u << 8), 3, 0x80},
        {1u << 31, 2, 1},     {1u << 30, 2, 2},
        {1u << 1, 2, 0},      {0xFFFFFFFFu, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(velx::button_word(c.event, c.buttons), c.word)
            << std::hex << c.event << " with " << std::dec << c.buttons << " buttons";
}

}  // namespace
