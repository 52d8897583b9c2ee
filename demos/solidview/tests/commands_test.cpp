// Keys become command codes, codes and controller buttons become actions.
#include <gtest/gtest.h>

#include "solidview/commands.h"

namespace {

using namespace solidview;

// Each case gives a key code, the expected command code, and whether it requests help or passes on
// to default processing. The table shows digits 49..57 becoming 1..9 and 48 becoming 10. Letters
// 65..90 become 37..62, and F1 gives code 0 with help set.
TEST(ViewerKeys, VirtualKeysBecomeCommandCodes) {
    struct Case {
        int vk;
        int code;
        bool help, passOn;
    };
    const Case cases[] = {
        {27, 0, false, false},                                                   // Escape
        {48, 10, false, false},                                                  // 0
        {49, 1, false, false},   {57, 9, false, false}, {65, 37, false, false},  // A
        {90, 62, false, false},                                                  // Z
        {97, 11, false, false},                                                  // keypad 1
        {111, 25, false, false}, {112, 0, true, false},                          // F1
        {113, 27, false, false},                                                 // F2
        {122, 36, false, false},                                                 // F11
        {37, 37, false, true},   {8, 8, false, true},   {9, 9, false, true},
        {123, 123, false, true},
    };
    // Streaming the key code into each expectation names the failing case.
    for (const Case& c : cases) {
        const KeyCommand k = CommandOfKey(c.vk);
        EXPECT_EQ(k.code, c.code) << c.vk;
        EXPECT_EQ(k.help, c.help) << c.vk;
        EXPECT_EQ(k.defaultProcessing, c.passOn) << c.vk;
    }
}

// Keys go through CommandOfKey and then ActionOfCommand. Keys passed on keep their raw code, so 37
// yields the same Antialias as 'A', whose command code is also 37. Both 'E' and 'M' give
// ControlMode, and Escape and F2 both give Quit.
TEST(ViewerKeys, LettersDigitsAndArrowsName) {
    auto key = [](int vk) { return ActionOfCommand(CommandOfKey(vk).code); };
    const std::pair<int, Action> cases[] = {
        {'A', Action::Antialias},   {'B', Action::Beeping},     {'C', Action::Culling},
        {'D', Action::DepthFunc},   {'E', Action::ControlMode}, {'M', Action::ControlMode},
        {'H', Action::Help},        {'K', Action::KeepInView},  {'L', Action::Lighting},
        {'O', Action::Selection},   {'Q', Action::Quit},        {'R', Action::ResetView},
        {'S', Action::Shading},     {'W', Action::Wireframe},   {'Z', Action::ResetAll},
        {'1', Action::DepthFunc},   {'2', Action::Shading},     {'3', Action::Lighting},
        {'4', Action::ControlMode}, {'5', Action::Selection},   {'6', Action::Culling},
        {'7', Action::Wireframe},   {'8', Action::Help},        {'9', Action::ResetView},
        {'0', Action::Antialias},   {97, Action::Antialias},    {27, Action::Quit},
        {37, Action::Antialias},    {38, Action::Beeping},      {39, Action::Culling},
        {40, Action::DepthFunc},    {8, Action::Help},          {9, Action::ResetView},
        {'F', Action::None},        {'X', Action::None},        {113, Action::Quit},
    };
    for (const auto& [vk, action] : cases) EXPECT_EQ(key(vk), action) << vk;
}

// Buttons 0..14 are checked against the pressed table, and an unlisted 31 gives None on press.
// Buttons 11 and 31 act only on release, giving ResetAll and ResetView, while button 1 gives
// nothing on release.
TEST(ViewerButtons, PressesAndReleases) {
    const Action pressed[] = {Action::None,       Action::DepthFunc,   Action::Shading,
                              Action::Lighting,   Action::ControlMode, Action::Selection,
                              Action::Culling,    Action::Wireframe,   Action::Help,
                              Action::None,       Action::Antialias,   Action::None,
                              Action::KeepInView, Action::Beeping,     Action::None};
    for (int b = 0; b < 15; ++b) EXPECT_EQ(ActionOfButtonPress(b), pressed[b]) << b;
    EXPECT_EQ(ActionOfButtonPress(31), Action::None);
    EXPECT_EQ(ActionOfButtonRelease(11), Action::ResetAll);
    EXPECT_EQ(ActionOfButtonRelease(31), Action::ResetView);
    EXPECT_EQ(ActionOfButtonRelease(1), Action::None);
}

}  // namespace
