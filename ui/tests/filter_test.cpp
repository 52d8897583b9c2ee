/*
 * Tests the motion filter. The tests check how curve segments are derived and applied. They run
 * TlFilterMotion, which turns the six raw values of a TlFilterWork into float values for one
 * section of a TlConfig, and TlFilterMotionEvent, which writes application units back into a
 * KntEvent. The helpers build a work and a curve whose segments are already derived, because
 * TlApplyCurve reads the segments and not the points. Other cases cover invalid arguments, the
 * axis mask bits, orientation maps, dead zones, sensitivity, range clamping, motion mapped to
 * buttons and TlTruncate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velmo/filter.h"

namespace {

using namespace velmo;

// Fills raw in the order TX, TY, TZ, RX, RY, RZ. The rest of the work stays value-initialised, so
// value[] starts at zero.
TlFilterWork work_of(std::initializer_list<int> raw) {
    TlFilterWork w{};
    int k = 0;
    for (int r : raw) w.raw[k++] = static_cast<std::int16_t>(r);
    return w;
}

TlCurve curve_of(std::initializer_list<TlCurvePoint> points) {
    TlCurve c;
    c.points = points;
    TlDeriveSegments(c);
    return c;
}

// Point (0.5) lies on the second segment, slope 0.5, giving 0.25. Point (-0.5) lies on the first,
// slope 1, and stays -0.5.
TEST(Curve, SegmentsAndApplication) {
    const TlCurve c = curve_of({{-1, -1}, {0, 0}, {1, 0.5f}});
    ASSERT_EQ(c.segments.size(), 2u);
    EXPECT_FLOAT_EQ(c.segments[1].slope, 0.5f);
    EXPECT_FLOAT_EQ(TlApplyCurve(c, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(TlApplyCurve(c, -0.5f), -0.5f);
    EXPECT_FLOAT_EQ(TlApplyCurve(c, 3.0f), 1.5f);    // beyond the points: the end segment
    EXPECT_FLOAT_EQ(TlApplyCurve(c, -3.0f), -1.5f);  // no segment matches: the last one
    // A single point gives the identity. Two points with the same x get slope 1 and intercept 0
    // rather than dividing by zero.
    EXPECT_FLOAT_EQ(TlApplyCurve(curve_of({{0, 0}}), 0.7f), 0.7f);
    const TlCurve repeated = curve_of({{0.5f, 0}, {0.5f, 1}});
    EXPECT_FLOAT_EQ(repeated.segments[0].slope, 1.0f);
    EXPECT_FLOAT_EQ(repeated.segments[0].intercept, 0.0f);
}

// A section outside 0 to 3, or a null work or config, returns without writing value[].
TEST(Filter, InvalidArgumentsLeaveTheWorkAlone) {
    TlConfig config;
    TlFilterWork w = work_of({100, 0, 0, 0, 0, 0});
    w.value[0] = 42;
    for (int section : {-1, 4}) {
        TlFilterMotion(&w, &config, section);
        EXPECT_EQ(w.value[0], 42);
    }
    TlFilterMotion(&w, nullptr, 1);
    TlFilterMotion(nullptr, &config, 1);
    EXPECT_EQ(w.value[0], 42);
}

TEST(Filter, ZeroInputGivesZeroOutputWithGlidonCurves) {
    TlConfig config;
    config.section[0].curve[TL_CURVE_TV] = curve_of({{0, 0}, {1, 1}});
    TlFilterWork w = work_of({0, 0, 0, 0, 0, 0});
    TlFilterMotion(&w, &config, 0);
    for (float v : w.value) EXPECT_EQ(v, 0.0f);
}

struct EventCase {
    const char* name;
    int tx;
    std::int32_t expected;
};

class ScaledTx : public ::testing::TestWithParam<EventCase> {};

// With appMin -100 and appMax 512, tuning 512 scales the normalised 0.5 from raw 2500 to 256. Only
// the low 16 bits of the event field count, read as signed: 0x10000 - 2500 reads as -2500 and
// clamps to -100.
TEST_P(ScaledTx, TuningAndRangeGiveApplicationUnits) {
    TlConfig config;
    config.section[1].tuning[0] = 512;
    config.appMax[0] = 512;
    config.appMin[0] = -100;
    KntEvent event{};
    event.type = MX_MOTION_EVENT;
    event.tx = GetParam().tx;
    TlFilterMotionEvent(event, config, 1);
    EXPECT_EQ(event.tx, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Section1, ScaledTx,
                         ::testing::Values(EventCase{"half", 2500, 256},
                                           EventCase{"clamped", 7000, 512},
                                           EventCase{"negative_range", -2500, -100},
                                           EventCase{"high_bits_ignored", 0x10000 + 2500, 256},
                                           EventCase{"low_bits_signed", 0x10000 - 2500, -100}),
                         [](const auto& p) { return std::string(p.param.name); });

// Mask 0x7F9 keeps only the largest axis. |153| ties between TX and TY, and TY wins as the later
// axis, so TY alone keeps its value of -153/511 in section 0.
TEST(Filter, DominantAxisTieGoesToTheLaterAxis) {
    TlConfig config;
    config.activeAxisFilterMask = 0x7F9;
    TlFilterWork w = work_of({153, -153, 0, 0, 0, 10});
    TlFilterMotion(&w, &config, 0);
    EXPECT_EQ(w.value[0], 0.0f);
    EXPECT_NEAR(w.value[1], -153.0f / 511.0f, 1e-5);
    EXPECT_EQ(w.value[5], 0.0f);
}

// Input TX 10, TY 20, TZ 30, RX 10, RY 40, RZ 20. Each axis has a bit from 5 (TX) to 10 (RZ).
// TL_HIGH_TRANS keeps only the largest translation (TZ), and TL_HIGH_ROT keeps only the largest
// rotation (RY).
TEST(Filter, AxisFilterMaskBits) {
    struct Case {
        std::uint32_t mask;
        bool survives[6];
    };
    const Case cases[] = {
        {0x7F8, {true, true, true, true, true, true}},
        {0x7F8 & ~TL_TRAN_ON, {false, false, false, true, true, true}},
        {0x7F8 & ~TL_ROT_ON, {true, true, true, false, false, false}},
        {0x7F8 & ~(1u << 6), {true, false, true, true, true, true}},
        {0x7F8 & ~(1u << 10), {true, true, true, true, true, false}},
        {0x7F8 | TL_HIGH_TRANS, {false, false, true, true, true, true}},
        {0x7F8 | TL_HIGH_TRANS | TL_HIGH_ROT, {false, false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        TlConfig config;
        config.activeAxisFilterMask = c.mask;
        TlFilterWork w = work_of({10, 20, 30, 10, 40, 20});
        TlFilterMotion(&w, &config, 0);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(w.value[k] != 0.0f, c.survives[k]) << std::hex << c.mask << " axis " << k;
    }
}

// Vertical orientation selects TL_VRT_USER for section 0 and rewrites raw too: TY becomes -TZ
// (-30) and TZ becomes TY (20).
TEST(Filter, VerticalMapNegatesAndSwaps) {
    TlConfig config;
    config.orientation = TL_VERTICAL;
    TlFilterWork w = work_of({10, 20, 30, 0, 0, 0});
    TlFilterMotion(&w, &config, 0);
    EXPECT_EQ(config.section[0].activeAxisMap, TL_VRT_USER);
    const int expected[6] = {10, -30, 20, 0, 0, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(w.raw[k], expected[k]);
        EXPECT_NEAR(w.value[k], static_cast<float>(expected[k]) / 511.0f, 1e-6);
    }
}

// Output 1 gets no source, so both its raw value and its float value are 0. TX 1000 normalises to
// 0.2 in section 1.
TEST(Filter, UnmappedOutputIsZero) {
    TlConfig config;
    TlSetAxisMap(config.section[1].axisMap[TL_HRZ_USER], "X-ZRUV");
    TlFilterWork w = work_of({1000, 3000, 0, 0, 0, 0});
    TlFilterMotion(&w, &config, 1);
    EXPECT_EQ(w.value[1], 0.0f);
    EXPECT_EQ(w.raw[1], 0);
    EXPECT_NEAR(w.value[0], 0.2f, 1e-6);
}

// Raw 2750 normalises to 0.55. Rescaling past the 0.1 zone gives (0.55 - 0.1) / 0.9 = 0.5. Raw 250
// (0.05) falls inside the zone and gives 0.
TEST(Filter, DeadZoneScalesTheRest) {
    TlConfig config;
    for (int k = 0; k < 6; ++k)
        config.section[1].nullRegion[TL_USER][k] = {-0.1f, -1.0f, 0.1f, 1.0f};
    const struct {
        int raw;
        float expected;
    } cases[] = {{2750, 0.5f}, {-2750, -0.5f}, {250, 0.0f}, {-250, 0.0f}, {5000, 1.0f}};
    for (const auto& c : cases) {
        TlFilterWork w = work_of({c.raw, 0, 0, 0, 0, 0});
        TlFilterMotion(&w, &config, 1);
        EXPECT_NEAR(w.value[0], c.expected, 1e-6) << c.raw;
    }
}

TEST(Filter, CurvesSensitivityAndRange) {
    TlConfig config;
    TlSection& s = config.section[1];
    s.curve[TL_CURVE_MOTION_DATA_1] = curve_of({{-1, -1}, {0, 0}, {1, 0.5f}});
    s.curve[TL_CURVE_TV] = curve_of({{0, 0}, {2, 1}});
    s.sens[TL_BEG_USER][0] = 2;
    s.sens[TL_BEG_USER][6] = 0.5f;
    s.tuning[0] = 3;
    TlFilterWork w = work_of({2500, 0, 0, 0, 0, 0});
    TlFilterMotion(&w, &config, 1);
    // 0.5 -> magnitude curve 0.25 -> axis curve 0.125 -> x 3.
    EXPECT_NEAR(w.value[0], 0.375f, 1e-6);
    // appMax also clamps the float value: 0.375 becomes 0.3.
    config.appMax[0] = 0.3f;
    w = work_of({2500, 0, 0, 0, 0, 0});
    TlFilterMotion(&w, &config, 1);
    EXPECT_FLOAT_EQ(w.value[0], 0.3f);
}

// Curve slope 2 doubles the normalised 0.3 on RX to 0.6.
TEST(Filter, RotationMagnitudeCurve) {
    TlConfig config;
    config.section[1].curve[TL_CURVE_RV] = curve_of({{0, 0}, {1, 2}});
    TlFilterWork w = work_of({0, 0, 0, 90, 0, 0});  // 0.3 on R
    TlFilterMotion(&w, &config, 1);
    EXPECT_NEAR(w.value[3], 0.6f, 1e-6);
}

// The positive side maps TX to a button with 0.5 as its last parameter, and 2500 gives 0.25. The
// negative side is undefined, so -2500 gives 0.
TEST(Filter, MotionMappedToButtonsGivesMagnitude) {
    TlConfig config;
    TlSection& s = config.section[1];
    s.tuning[0] = 512;
    s.motionMap[TL_POS_USER][0] = {TL_KIND_NUMBER, 0, TL_REPEAT_FEATHERED, {0, 0, 0.5f}};
    s.motionMap[TL_NEG_USER][0] = {TL_KIND_UNDEFINED, 0, TL_REPEAT_NONE, {0, 0, 0}};
    TlFilterWork w = work_of({2500, 0, 0, 0, 0, 0});
    TlFilterMotion(&w, &config, 1);
    EXPECT_NEAR(w.value[0], 0.25f, 1e-6);
    w = work_of({-2500, 0, 0, 0, 0, 0});
    TlFilterMotion(&w, &config, 1);
    EXPECT_EQ(w.value[0], 0.0f);
    // Raw 0 counts as positive: with the button dead zone closed the magnitude is full.
    s.nullRegion[TL_USER][6] = {0, -1, 0, 0};
    w = work_of({0, 0, 0, 0, 0, 0});
    TlFilterMotion(&w, &config, 1);
    EXPECT_EQ(w.value[0], 0.5f);
}

// Truncation goes toward zero. NaN gives 0, and values beyond int32 saturate at its limits.
TEST(Filter, TruncationIsDefinedForEveryFloat) {
    const struct {
        float in;
        std::int32_t out;
    } cases[] = {{1.9f, 1},
                 {-1.9f, -1},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {1e20f, std::numeric_limits<std::int32_t>::max()},
                 {-1e20f, std::numeric_limits<std::int32_t>::min()}};
    for (const auto& c : cases) EXPECT_EQ(TlTruncate(c.in), c.out) << c.in;
}

}  // namespace
