#include "velmo/key_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmo/keys.h"

namespace {

using velmo::TlKeyRecorder;
using Result = TlKeyRecorder::Result;

// Key data of the keys the cases press: the scan code in bits 16 to 23.
constexpr std::uint32_t kShift = 0x2Au << 16, kRightShift = 0x36u << 16, kCtrl = 0x1Du << 16,
                        kAlt = 0x38u << 16, kC = 0x2Eu << 16;

// Steps written as text: "v65" key down, "^65" key up, "p" pause, "r" remove last, "x" clear.
// Sequences are written "+vk", "-vk", "!ms"; the key data is checked on its own.
std::uint32_t data_of(std::uint32_t vk) {
    switch (vk) {
        case 16:
            return kShift;
        case 0xA1:
            return kRightShift;
        case 17:
            return kCtrl;
        case 18:
            return kAlt;
        default:
            return kC;
    }
}

void run(TlKeyRecorder& recorder, const std::string& steps, std::vector<Result>* results) {
    for (std::size_t p = 0; p < steps.size(); ++p) {
        const char step = steps[p];
        if (step == ' ') continue;
        std::size_t used = 0;
        const std::uint32_t vk =
            step == 'v' || step == '^'
                ? static_cast<std::uint32_t>(std::stoul(steps.substr(p + 1), &used))
                : 0;
        p += used;
        Result r = Result::unchanged;
        if (step == 'v') r = recorder.key_down(vk, data_of(vk));
        if (step == '^') r = recorder.key_up(vk, data_of(vk));
        if (step == 'p') r = recorder.add_pause();
        if (step == 'r') recorder.remove_last();
        if (step == 'x') recorder.clear();
        if (results) results->push_back(r);
    }
}

std::string text(const velmo::TlKeySequence& s) {
    std::string out;
    for (const TlKeyEntry& e : s.entries) {
        if (!out.empty()) out += ' ';
        out += e.kind == 3 ? '+' : e.kind == 2 ? '-' : '!';
        out += std::to_string(e.value);
    }
    return out;
}

TEST(KeyRecorder, RecordsKeysAndModifiers) {
    const struct {
        const char* steps;
        const char* recorded;  // before OK
        const char* finished;  // as OK hands it on
    } cases[] = {
        {"v17 v67 ^67 ^17", "+17 +67 -67 -17", "+17 +67 -67 -17"},
        {"v16 v16 v16 v67 ^67", "+16 +67 -67", "+16 +67 -67 -16"},  // repeats of a held key
        {"v17 v18 v16 v67 ^67", "+17 +18 +16 +67 -67", "+17 +18 +16 +67 -67 -16 -18 -17"},
        {"v161 v67 ^67 ^161", "+16 +67 -67 -16", "+16 +67 -67 -16"},  // right Shift (0xA1)
        {"^17 v67 ^67", "+67 -67", "+67 -67"},  // Ctrl was down before recording
        {"v67 p v67", "+67 -67 !500 +67 -67", "+67 -67 !500 +67 -67"},
        // Remove last: a pause, or the last key with its modifiers.
        {"v67 p r", "+67 -67", "+67 -67"},
        {"v67 v17 v67 ^67 ^17 r", "+67 -67", "+67 -67"},
        {"v17 v67 ^67 v67 ^67 ^17 r", "+17 +67 -67", "+17 +67 -67 -17"},
        {"v16 ^16 r", "", ""},
        {"v67 v16 r", "+67 -67", "+67 -67"},
        {"r", "", ""},
        {"v17 v67 x", "", ""},
    };
    for (const auto& c : cases) {
        TlKeyRecorder recorder;
        run(recorder, c.steps, nullptr);
        EXPECT_EQ(text(recorder.sequence()), c.recorded) << c.steps;
        EXPECT_EQ(text(recorder.finished()), c.finished) << c.steps;
    }
}

TEST(KeyRecorder, KeepsEachKeysDataAndTheModifiersReleaseData) {
    TlKeyRecorder recorder;
    recorder.key_down(0xA1, kRightShift);
    recorder.key_down(67, kC);
    const auto done = recorder.finished();
    ASSERT_EQ(done.entries.size(), 4u);
    const std::uint32_t expected[] = {kRightShift, kC, kC, kRightShift};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(done.entries[i].keyData, expected[i]) << i;
    EXPECT_EQ(done.flags, 0);
}

// The sequence stops at what one keystroke event carries, keeping room for the releases of
// the modifiers held.
TEST(KeyRecorder, StopsAtTheEventsLimitWithRoomForReleases) {
    const struct {
        int filler;  // key presses (two items each) recorded first
        const char* steps;
        std::vector<Result> results;
        std::size_t finished;
    } cases[] = {
        {212, "v67", {Result::full}, 424},                     // 424 + 2 > 425
        {212, "p p", {Result::added, Result::full}, 425},      // 425 items, the last a pause
        {211, "v17 v67", {Result::added, Result::full}, 424},  // 423 + Ctrl + its release
        {211, "v17 v16 p", {Result::added, Result::full, Result::added}, 425},
        {211, "v17 ^17 v17", {Result::added, Result::added, Result::full}, 424},
        {212, "v17", {Result::full}, 424},
    };
    for (const auto& c : cases) {
        TlKeyRecorder recorder;
        for (int i = 0; i < c.filler; ++i) recorder.key_down(67, kC);
        std::vector<Result> results;
        run(recorder, c.steps, &results);
        EXPECT_EQ(results, c.results) << c.filler << ' ' << c.steps;
        const auto done = recorder.finished();
        EXPECT_EQ(done.entries.size(), c.finished) << c.filler << ' ' << c.steps;
        EXPECT_LE(done.entries.size(), TL_MAX_EVENT_KEYS);
    }
}

}  // namespace
