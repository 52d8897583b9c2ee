/*
 * These tests run velmo::read_options on text that upper_command_line has processed, together with
 * a device handedness. Without a handedness option, the result follows the device and is not
 * locked. -right or -left (with either "-" or "/") locks the orientation, and left wins when both
 * are given. -eps rates are clamped into 10..60, and an overflowing number gives 60. A value that
 * is missing or not all digits leaves no rate. The first -eps decides, so a bad one hides a later
 * valid /eps.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace {

// One table row: the raw command line, the device's handedness, then the expected handedness,
// lock, beep and rate fields.
struct OptionCase {
    const char* commandLine;
    int deviceHandedness;
    int handedness;
    bool locked;
    bool beep;
    bool rateGiven;
    int rate;
};

class Options : public testing::TestWithParam<OptionCase> {};

TEST_P(Options, AreReadFromTheUpperCasedCommandLine) {
    const OptionCase& c = GetParam();
    const velmo::LayerOptions o =
        velmo::read_options(velmo::upper_command_line(c.commandLine), c.deviceHandedness);
    EXPECT_EQ(o.handedness, c.handedness);
    EXPECT_EQ(o.orientationLocked, c.locked);
    EXPECT_EQ(o.beep, c.beep);
    EXPECT_EQ(o.rateGiven, c.rateGiven);
    // The rate is compared only when one was given, since read_options' value is then meaningless.
    if (c.rateGiven) {
        EXPECT_EQ(o.rate, c.rate);
    }
}

// Example: "-EPS 5" is below 10 and reads as 10, and "-eps 99" reads as 60; "-epsilon 20" still
// counts as -eps 20.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    testing::Values(OptionCase{"", 1, 1, false, true, false, 0},
                    OptionCase{"", 0, 0, false, true, false, 0},
                    OptionCase{"-right", 0, 1, true, true, false, 0},
                    OptionCase{"/LEFT", 1, 0, true, true, false, 0},
                    OptionCase{"-Right -left", 1, 0, true, true, false, 0},  // left wins
                    OptionCase{"-nobeep", 1, 1, false, false, false, 0},
                    OptionCase{"-eps 30", 1, 1, false, true, true, 30},
                    OptionCase{"-EPS 5", 1, 1, false, true, true, 10},
                    OptionCase{"-eps 99", 1, 1, false, true, true, 60},
                    OptionCase{"-eps 99999999999999999999", 1, 1, false, true, true, 60},
                    OptionCase{"-eps 3x", 1, 1, false, true, false, 0},
                    OptionCase{"-eps", 1, 1, false, true, false, 0},
                    OptionCase{"-eps   ", 1, 1, false, true, false, 0},
                    OptionCase{"-epsilon 20", 1, 1, false, true, true, 20},
                    OptionCase{"/eps 40 -nobeep", 1, 1, false, false, true, 40},
                    OptionCase{"-eps x /eps 40", 1, 1, false, true, false, 0}));

// The logs come out as right, left, nobeep even though the text gives nobeep first, so their order
// is the order in which the options are checked.
TEST(Options, LogLinesAreWrittenInOptionOrder) {
    const velmo::LayerOptions o = velmo::read_options("-NOBEEP -LEFT -RIGHT", 1);
    ASSERT_EQ(o.logs.size(), 3u);
    EXPECT_EQ(o.logs[0],
              "Velmo->VelmoInit: UI Will remain in RIGHT orientation by command line -right\n");
    EXPECT_EQ(o.logs[1],
              "Velmo->VelmoInit: UI Will remain in LEFT orientation by command line -left\n");
    EXPECT_EQ(o.logs[2], "Velmo->VelmoInit: UI Beeping disabled by command line -nobeep\n");
}

// Only ASCII letters are raised; the multibyte ä passes through byte for byte.
TEST(Options, UpperCasingLeavesOtherBytesAlone) {
    EXPECT_EQ(velmo::upper_command_line("-eps ä1z"), "-EPS ä1Z");
}

}  // namespace
