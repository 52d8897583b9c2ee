/*
 * Turns a key's virtual-key code into a command code, and names the viewer action for a command
 * code or a controller button from fixed tables. Keys go through CommandOfKey first and then
 * ActionOfCommand; buttons skip the command code and have their own press and release tables.
 */
#include "solidview/commands.h"

#include <algorithm>
#include <initializer_list>

namespace solidview {

// Ranges: '0' (48) gives 10, '1'..'9' give 1..9, 65..90 give 37..62 and 97..122 give 11..36 with
// F1 (112) skipped; for example vk 65 gives 37, which ActionOfCommand maps to Antialias.
KeyCommand CommandOfKey(int vk) {
    if (vk == kVkEscape) return {0};
    if (vk == 48) return {10};
    if (vk >= 49 && vk <= 57) return {vk - 48};
    if (vk >= 65 && vk <= 90) return {vk - 28};
    if ((vk >= 97 && vk <= 111) || (vk >= 113 && vk <= 122)) return {vk - 86};
    if (vk == kVkF1) return {0, true};
    // Any other key keeps its own code, which can still match a row of ActionOfCommand; vk 40, for
    // example, names DepthFunc.
    return {vk, false, true};
}

Action ActionOfCommand(int code) {
    struct Row {
        Action action;
        std::initializer_list<int> codes;
    };
    // Rows are scanned in order and the first row holding the code wins; a code in no row gives
    // None.
    static const Row kRows[] = {
        {Action::Quit, {0, 27, 53}},
        {Action::DepthFunc, {1, 14, 40}},
        {Action::Shading, {2, 29, 55}},
        {Action::Lighting, {3, 22, 48}},
        {Action::ControlMode, {4, 15, 23, 41, 49}},
        {Action::Selection, {5, 25, 51}},
        {Action::Culling, {6, 13, 39}},
        {Action::Wireframe, {7, 33, 59}},
        {Action::Help, {8, 18, 44}},
        {Action::ResetView, {9, 28, 54}},
        {Action::Antialias, {10, 11, 37}},
        {Action::Beeping, {12, 38}},
        {Action::KeepInView, {21, 47}},
        {Action::ResetAll, {36, 62}},
    };
    for (const Row& row : kRows)
        if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end())
            return row.action;
    return Action::None;
}

Action ActionOfButtonPress(int button) {
    switch (button) {
        case 1:
            return Action::DepthFunc;
        case 2:
            return Action::Shading;
        case 3:
            return Action::Lighting;
        case 4:
            return Action::ControlMode;
        case 5:
            return Action::Selection;
        case 6:
            return Action::Culling;
        case 7:
            return Action::Wireframe;
        case 8:
            return Action::Help;
        case 10:
            return Action::Antialias;
        case 12:
            return Action::KeepInView;
        case 13:
            return Action::Beeping;
        default:
            return Action::None;
    }
}

// Only buttons 11 and 31 act on release; every other release does nothing.
Action ActionOfButtonRelease(int button) {
    if (button == 11) return Action::ResetAll;
    if (button == 31) return Action::ResetView;
    return Action::None;
}

}  // namespace solidview
