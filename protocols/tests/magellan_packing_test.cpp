/*
 * Checks pack_motion by decoding its words with magellan_unpack and by comparing raw bits. The
 * cases cover scaling, truncation toward zero, the field limits and the reversed Z sign.
 */
#include "magellan/packing.h"

#include <gtest/gtest.h>

namespace {

// The three fields of a word, read back by the decoder C clients use.
struct Fields {
    std::int32_t x, y, z;
    bool operator==(const Fields&) const = default;
};

Fields unpack(std::uint32_t word) {
    Fields fields{};
    magellan_unpack(word, &fields.x, &fields.y, &fields.z);
    return fields;
}

TEST(MagellanPacking, ScalesTruncatesLimitsAndPacks) {
    // Each row has the six axes, then the expected translation and rotation fields. tz -700 * -0.8
    // = 560 is limited to 511, and rz 700 * -0.94 = -658 is limited to -512. tx 1279 * 0.8 =
    // 1023.2 truncates to 1023, inside the limit, while 1280 reaches 1024 and is limited. -2 * 0.8
    // = -1.6 truncates to -1.
    const struct {
        std::int32_t axes[6];
        Fields translation, rotation;
    } cases[] = {
        {{100, 0, 0, 0, 0, 0}, {80, 0, 0}, {0, 0, 0}},
        {{-3000, 3000, 0, 0, 0, 0}, {-1024, 1023, 0}, {0, 0, 0}},
        {{0, 0, 1, 0, 0, 1}, {0, 0, 0}, {0, 0, 0}},  // 0.8 and 0.94 truncate to 0
        {{0, 0, -700, 0, 0, 700}, {0, 0, 511}, {0, 0, -512}},
        {{-1, -2, -3, 100, -100, 100}, {0, -1, 2}, {94, -94, -94}},
        {{1280, -1280, 640, 1090, -1090, 545}, {1023, -1024, -512}, {1023, -1024, -512}},
        {{1279, -1279, -639, 1089, -1089, 544}, {1023, -1023, 511}, {1023, -1023, -511}},
    };
    for (const auto& c : cases) {
        KntEvent event{};
        event.type = MX_MOTION_EVENT;
        event.tx = c.axes[0], event.ty = c.axes[1], event.tz = c.axes[2];
        event.rx = c.axes[3], event.ry = c.axes[4], event.rz = c.axes[5];
        const magellan::PackedMotion packed = magellan::pack_motion(event);
        EXPECT_EQ(unpack(packed.wparam), c.translation) << c.axes[0] << " " << c.axes[2];
        EXPECT_EQ(unpack(packed.lparam), c.rotation) << c.axes[3] << " " << c.axes[5];
    }
}

TEST(MagellanPacking, FieldBitsAreTwosComplement) {
    KntEvent event{};
    event.tx = 100;    // 80 in bits 0-10
    event.ty = -3000;  // -1024: 0x400 in bits 11-21
    event.tz = 1000;   // -800 limited to -512: 0x200 in bits 22-31
    event.rz = -10;    // 9.4 -> 9
    const magellan::PackedMotion packed = magellan::pack_motion(event);
    // 0x400 and 0x200 are -1024 and -512 in 11 and 10 bits: each is its field's sign bit alone.
    EXPECT_EQ(packed.wparam, 80u | (0x400u << 11) | (0x200u << 22));
    EXPECT_EQ(packed.lparam, 9u << 22);
}

}  // namespace
