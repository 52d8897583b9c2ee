/*
 * Tests the button side of TlEventFilter. The fixture fills a section 1 profile whose USER button
 * maps point at function numbers, sends MX_BUTTON_EVENT events carrying device bits, and checks
 * three things: the rewritten event bits, the filter's return code, and what RecordingEffects
 * logged (status text, beeps, dialogs, pictures, keystrokes). The filter keeps state from one
 * event to the next, such as held buttons, the shift level and an axis isolation, so the order of
 * calls inside each test matters. The last tests cover orientation events, other event types, and
 * TlDeleteButtonChar on a bare config.
 */
#include <gtest/gtest.h>

#include "knt/status.h"
#include "recording_effects.h"
#include "velmo/buttons.h"
#include "velmo/keys.h"

namespace {

using namespace velmo;

class Buttons : public ::testing::Test {
  protected:
    // Without initialized the filter passes events through untouched, as the last fixture test
    // shows. applicationName is what the status shows for an unassigned button ("<32>App").
    Buttons() {
        config.applicationName = "App";
        filter.initialized = true;
        filter.section = 1;
    }
    // USER button map `map` of section 1 runs function `number` (label "F<number>").
    void assign(int map, std::int32_t number) {
        config.buttonNumbers.push_back(
            {"N" + std::to_string(number), "F" + std::to_string(number), number});
        config.section[1].buttonMap[TL_USER][map] = {
            TL_KIND_NUMBER, static_cast<std::int32_t>(config.buttonNumbers.size() - 1), TL_HOLD, 0};
    }
    // Sends a button event with these device bits down; returns the filter's result.
    std::int32_t buttons(std::uint32_t down) {
        event = KntEvent{};
        event.type = MX_BUTTON_EVENT;
        event.buttonCurrent = down;
        return filter.filter(event, config);
    }
    // Press then release: the press result is dropped and the release result is returned.
    std::int32_t click(int position) {
        buttons(1u << tl_device_bit(position));
        return buttons(0);
    }

    // Shared by every call: assign writes into it and the filter both reads and changes it, for
    // example the axis mask and the orientation.
    TlConfig config;
    velmo_test::RecordingEffects fx;
    TlEventFilter filter{fx};
    KntEvent event{};
};

// Both held buttons set application bit 3 once. Releasing one of them skips the event, because the
// bit is only released when the last holder lets go.
TEST_F(Buttons, HeldApplicationButtonsCombine) {
    assign(0, 3);
    assign(1, 3);
    EXPECT_EQ(buttons(0b110), UD_OK);
    EXPECT_EQ(event.buttonCurrent, 1u << 3);
    EXPECT_EQ(event.buttonPressed, 1u << 3);
    EXPECT_EQ(buttons(0b100), UD_SKIP_EVENT);  // still held through the other button
    EXPECT_EQ(event.buttonCurrent, 1u << 3);
    EXPECT_EQ(event.buttonPressed, 0u);
    EXPECT_EQ(fx.status, "F3");
    EXPECT_EQ(buttons(0), UD_OK);
    EXPECT_EQ(event.buttonReleased, 1u << 3);
    EXPECT_EQ(event.buttonLast, 1u << 3);
}

// Each case pairs a function number with its expected application bit, where -1 means the number
// sets no bit.
TEST_F(Buttons, FunctionNumbersSetTheirApplicationBits) {
    const struct {
        std::int32_t number;
        int bit;
    } cases[] = {{1, 1}, {11, 11}, {34, 12}, {51, 29}, {58, 30}, {59, 31}, {30, -1}, {52, -1}};
    for (const auto& c : cases) EXPECT_EQ(tl_function_button_bit(c.number), c.bit) << c.number;
    assign(11, 59);  // position 11 is device bit 31
    buttons(1u << 31);
    EXPECT_EQ(event.buttonCurrent, 1u << 31);
    EXPECT_EQ(fx.pictures, std::vector<int>{11});
}

// Device bit 0 rezeroes and beeps even though map 0 holds function 3. The event is skipped with no
// bits set.
TEST_F(Buttons, RezeroButtonIsNeverMapped) {
    assign(0, 3);
    EXPECT_EQ(buttons(1u), UD_SKIP_EVENT);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"rezero", "beep"}));
    EXPECT_EQ(event.buttonCurrent, 0u);
}

// The first shift click gives shift 1 and status "<37>". A press at shift 1 reads the second bank
// (map 1 + 12 = map 13, function 7) and drops shift back to 0. Two clicks give shift 2, which
// lasts: both later presses still read map 13.
TEST_F(Buttons, ShiftSelectsTheSecondBank) {
    assign(0, TL_FN_SHIFT);
    // At shift 1 the second click of position 0 reads map 12, so that map must also hold shift for
    // the count to reach 2.
    assign(12, TL_FN_SHIFT);  // the panels keep shift in both banks
    assign(1, 5);
    assign(13, 7);
    click(0);
    EXPECT_EQ(filter.mapper().shift, 1);
    EXPECT_EQ(fx.status, "<37>");
    buttons(0b100);
    EXPECT_EQ(event.buttonCurrent, 1u << 7);
    EXPECT_EQ(filter.mapper().shift, 0);
    buttons(0);
    buttons(0b100);
    EXPECT_EQ(event.buttonCurrent, 1u << 5);
    buttons(0);

    click(0);
    click(0);
    EXPECT_EQ(filter.mapper().shift, 2);
    for (int i = 0; i < 2; ++i) {
        buttons(0b100);
        EXPECT_EQ(event.buttonCurrent, 1u << 7);
        buttons(0);
    }
    EXPECT_EQ(fx.count("beep"), 3);  // 0->1 twice, 1->2 once
}

// Translations off clears TL_TRAN_ON and translation bits 5 to 7, and the status changes from
// "<54>" to "<55>" without a beep. Dominant sets bit 0 (0x7F8 to 0x7F9). The panels toggle shows
// "F12<54>" and then clears the status. Four later clicks give three beeps.
TEST_F(Buttons, TogglesReportTheirState) {
    assign(0, TL_FN_TRANSLATIONS);
    assign(1, TL_FN_DOMINANT);
    assign(2, TL_FN_PANELS);
    assign(3, TL_FN_KEEP_ON_TOP);
    click(0);
    EXPECT_EQ(config.activeAxisFilterMask, 0x7F8u & ~(0x7u << 5) & ~TL_TRAN_ON);
    EXPECT_EQ(fx.status, "F13<55>");
    EXPECT_EQ(fx.count("beep"), 0);
    click(0);
    EXPECT_EQ(config.activeAxisFilterMask, 0x7F8u);
    EXPECT_EQ(fx.status, "F13<54>");
    click(1);
    EXPECT_EQ(config.activeAxisFilterMask, 0x7F9u);
    click(2);
    EXPECT_EQ(fx.status, "F12<54>");
    click(2);
    EXPECT_EQ(fx.status, "");
    click(3);
    EXPECT_EQ(fx.status, "F29<54>");
    EXPECT_EQ(fx.count("beep"), 3);
}

// The mask is never left with no group on: with rotations the only group, turning it off switches
// translations on with all three axis bits 5 to 7.
TEST_F(Buttons, TurningOffTheLastGroupTurnsTheOtherOn) {
    assign(0, TL_FN_ROTATIONS);
    config.activeAxisFilterMask = TL_ROT_ON | (0x7u << 8);  // rotations only
    click(0);
    EXPECT_EQ(config.activeAxisFilterMask, TL_TRAN_ON | (0x7u << 5));
}

// Isolation keeps only one axis and forces horizontal orientation. Clicking the same isolation
// again brings back the saved mask (bit 9 still cleared) and the vertical orientation. Going from
// X straight to R keeps the mask saved before X.
TEST_F(Buttons, AxisIsolationSavesAndRestores) {
    assign(0, 21);  // X only
    assign(1, 24);  // R only
    assign(2, TL_FN_TRANSLATIONS);
    config.orientation = TL_VERTICAL;
    config.activeAxisFilterMask = 0x7F8 & ~(1u << 9);
    click(0);
    EXPECT_EQ(config.activeAxisFilterMask, TL_TRAN_ON | (1u << 5));
    EXPECT_EQ(config.orientation, TL_HORIZONTAL);
    click(1);
    EXPECT_EQ(config.activeAxisFilterMask, TL_ROT_ON | (1u << 8));
    click(1);
    EXPECT_EQ(config.activeAxisFilterMask, 0x7F8u & ~(1u << 9));
    EXPECT_EQ(config.orientation, TL_VERTICAL);
    EXPECT_EQ(fx.status, "F24<55>");
    // Toggling a group ends an isolation without restoring it.
    click(0);
    click(2);
    click(0);
    EXPECT_EQ(filter.mapper().isolation(), 21);
    EXPECT_EQ(fx.count("beep"), 4);
}

// s is the seven-value TL_BEG_USER set. One step-up click leaves it as expected[] and logs "sens7"
// then a beep.
TEST_F(Buttons, SensitivityStepsAlongTheScale) {
    assign(0, TL_FN_SENS_UP);
    assign(1, TL_FN_SENS_DOWN);
    float* s = config.section[1].sens[TL_BEG_USER];
    s[0] = 0.2f;
    s[2] = 3.0f;
    s[3] = 100.0f;
    click(0);
    const float expected[7] = {0.13f, 0.13f, 2.0f, 64.0f, 64.0f, 64.0f, 2.0f};
    for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(s[k], expected[k]) << k;
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"sens7", "beep"}));
    s[6] = 0.01f;
    fx.calls.clear();
    click(1);
    EXPECT_TRUE(fx.calls.empty());  // already at the bottom: nothing moves
    EXPECT_FLOAT_EQ(s[6], 0.01f);

    // A profile whose level selects another set feels the step as well.
    config.section[1].activeSens = TL_EXP_USER;
    click(0);
    EXPECT_FLOAT_EQ(config.section[1].sens[TL_EXP_USER][6], 2.0f);
    EXPECT_FLOAT_EQ(s[6], 2.0f);
}

// A failed save (-1) shows error 45. Revert asks question 44 first and shows error 41 when it
// fails. Rezero beeps. Next panel opens panel 1.
TEST_F(Buttons, QuestionsAndFiles) {
    assign(0, TL_FN_RESTORE);
    assign(1, TL_FN_SAVE);
    assign(2, TL_FN_REVERT);
    assign(3, TL_FN_REZERO);
    assign(4, TL_FN_NEXT_PANEL);
    fx.saveResult = -1;
    fx.revertOk = false;
    click(1);
    click(2);
    click(3);
    click(4);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"save", "error45/35", "ask44/35", "revert",
                                                  "error41/35", "rezero", "beep", "panel1"}));
    // A cancelled save dialog is no failure.
    fx.calls.clear();
    fx.saveResult = 1;
    click(1);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"save"}));
    // Restore defaults replaces the USER maps, the ones above included.
    TlSection& sec = config.section[1];
    sec.buttonMap[TL_DFLT][9] = {TL_KIND_NUMBER, 0, TL_SINGLE, 0};
    sec.sens[TL_INT_DFLT][2] = 4;
    config.axisFilterMask[TL_BEG_DFLT] = 0x7F9;
    config.orientation = TL_VERTICAL;
    fx.answerYes = false;
    fx.calls.clear();
    click(0);
    EXPECT_EQ(config.orientation, TL_VERTICAL);
    fx.answerYes = true;
    click(0);
    EXPECT_EQ(config.orientation, TL_HORIZONTAL);
    EXPECT_EQ(config.activeAxisFilterMask, 0x7F9u);
    EXPECT_EQ(sec.buttonMap[TL_USER][9], sec.buttonMap[TL_DFLT][9]);
    // Map 0 held restore itself and now holds the default, which is undefined.
    EXPECT_EQ(sec.buttonMap[TL_USER][0], sec.buttonMap[TL_DFLT][0]);  // button 0 now undefined
    EXPECT_FLOAT_EQ(sec.sens[TL_INT_USER][2], 4);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"ask46/35", "ask46/35", "refresh"}));
}

// Map 0 sends the parsed key sequence as one MX_KEYSTROKE_EVENT, shows the label "Copy" and skips
// the event.
TEST_F(Buttons, KeySequencesAndUnassignedButtons) {
    config.buttonChars.push_back({"USER_000", "Copy", "", true, TlParseKeyText("+17 +67 -67 -17")});
    config.section[1].buttonMap[TL_USER][0] = {TL_KIND_CHARACTER, 0, TL_HOLD, 0};
    config.section[1].buttonMap[TL_USER][1] = {TL_KIND_CHARACTER, 5, TL_HOLD, 0};
    EXPECT_EQ(click(0), UD_SKIP_EVENT);
    ASSERT_EQ(fx.sent.size(), 1u);
    EXPECT_EQ(fx.sent[0].type, MX_KEYSTROKE_EVENT);
    EXPECT_EQ(fx.status, "Copy");
    fx.foreground = true;  // keys never go to the panels
    click(0);
    fx.foreground = false;
    // Map 1 points at character entry 5 while the list has one entry, so nothing is sent. Position
    // 2 has no map, so the status shows "<32>" and the application name.
    click(1);  // index outside the list
    EXPECT_EQ(fx.sent.size(), 1u);
    click(2);
    EXPECT_EQ(fx.status, "<32>App");
}

// A repeat of orientation 0 logs "pictures" again but not "orient0". Orientation 2 is unsupported.
// While orientationLocked is set, orientation 1 is skipped and handedness stays 0.
TEST_F(Buttons, OrientationEvents) {
    event.type = MX_ORIENTATION_EVENT;
    knt_set_event_orientation(event, 0);
    EXPECT_EQ(filter.filter(event, config), UD_SKIP_EVENT);
    EXPECT_EQ(filter.handedness, 0);
    knt_set_event_orientation(event, 0);
    EXPECT_EQ(filter.filter(event, config), UD_SKIP_EVENT);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"orient0", "pictures", "pictures"}));
    EXPECT_EQ(fx.logs.size(), 2u);
    EXPECT_EQ(fx.logs[0], "Velmo->VelmoFilter: Orientation change\n");
    knt_set_event_orientation(event, 2);
    EXPECT_EQ(filter.filter(event, config), UD_UNSUPPORTED);
    filter.orientationLocked = true;
    knt_set_event_orientation(event, 1);
    EXPECT_EQ(filter.filter(event, config), UD_SKIP_EVENT);
    EXPECT_EQ(filter.handedness, 0);
}

// A motion event is scaled (2500 to 256). Zero, combo, exception and out-of-band events return
// UD_OK with tx unchanged, and so do motion events once initialized is false.
TEST_F(Buttons, OtherEventsAndTheUninitialisedLayer) {
    config.section[1].tuning[0] = 512;
    config.appMax[0] = 512;
    event.type = MX_MOTION_EVENT;
    event.tx = 2500;
    EXPECT_EQ(filter.filter(event, config), UD_OK);
    EXPECT_EQ(event.tx, 256);
    for (std::int32_t type : {MX_ZERO_EVENT, MX_COMBO_EVENT, MX_EXCEPTION_EVENT, MX_OUT_OF_BAND}) {
        event.type = type;
        event.tx = 2500;
        EXPECT_EQ(filter.filter(event, config), UD_OK);
        EXPECT_EQ(event.tx, 2500);
    }
    filter.initialized = false;
    event.type = MX_MOTION_EVENT;
    EXPECT_EQ(filter.filter(event, config), UD_OK);
    EXPECT_EQ(event.tx, 2500);
}

// With three entries, index 3 is rejected. Deleting entry 1 moves later entries down one.
// References to 1 become undefined with index 0, and references to 2 become 1, in the USER and
// DFLT button maps and in the motion maps. TL_KIND_NUMBER references keep their index.
TEST(DeleteButtonChar, FixesEveryReference) {
    TlConfig c;
    for (int i = 0; i < 3; ++i)
        c.buttonChars.push_back({"USER_00" + std::to_string(i), "L", "", false, {}});
    c.section[1].present = 1;
    TlSection& s = c.section[1];
    s.buttonMap[TL_USER][0] = {TL_KIND_CHARACTER, 1, TL_HOLD, 0};
    s.buttonMap[TL_DFLT][1] = {TL_KIND_CHARACTER, 2, TL_HOLD, 0};
    s.buttonMap[TL_USER][2] = {TL_KIND_NUMBER, 2, TL_HOLD, 0};
    s.motionMap[TL_NEG_USER][3] = {TL_KIND_CHARACTER, 1, TL_HOLD, {0, 0, 0}};
    s.motionMap[TL_POS_DFLT][4] = {TL_KIND_CHARACTER, 2, TL_HOLD, {0, 0, 0}};
    EXPECT_FALSE(TlDeleteButtonChar(c, 3));
    ASSERT_TRUE(TlDeleteButtonChar(c, 1));
    EXPECT_EQ(c.buttonChars.size(), 2u);
    EXPECT_EQ(c.buttonChars[1].name, "USER_002");
    EXPECT_EQ(s.buttonMap[TL_USER][0], (TlButtonMap{TL_KIND_UNDEFINED, 0, TL_HOLD, 0}));
    EXPECT_EQ(s.buttonMap[TL_DFLT][1].index, 1);
    EXPECT_EQ(s.buttonMap[TL_USER][2].index, 2);  // a number reference is left alone
    EXPECT_EQ(s.motionMap[TL_NEG_USER][3].kind, TL_KIND_UNDEFINED);
    EXPECT_EQ(s.motionMap[TL_POS_DFLT][4].index, 1);
}

}  // namespace
