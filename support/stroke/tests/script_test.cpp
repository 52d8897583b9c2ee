/*
 * Checks stroke::Script without any window: which headers are accepted, the message each key entry
 * becomes under Alt, the order of pauses among keys, and the keys released when a script ends.
 * Scripts are built as raw bytes, a header followed by entries, as the player receives them.
 * Expected messages are built by key() in the same layout message_for uses, so whole KeyMessage
 * values can be compared.
 */
#include "stroke/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plat/message.h"

namespace {

using stroke::KeyMessage;
using stroke::Step;

constexpr std::uint32_t kScanF = 0x21, kScanAlt = 0x38, kScanShift = 0x2A;

TlKeyEntry entry(std::uint8_t kind, std::uint32_t value, std::uint32_t scan = 0) {
    TlKeyEntry e{};
    e.kind = kind;
    e.value = value;
    // The scan code goes into bits 16 to 23, where the script reads it back.
    e.keyData = scan << 16;
    return e;
}

// A header followed by its entries, as a keystroke event carries them.
struct Buffer {
    // Room is kept for at least one entry even when none are given, so a header with a nonzero
    // count still points at entry bytes.
    explicit Buffer(const std::vector<TlKeyEntry>& entries, std::uint32_t count,
                    std::uint8_t flags = 0)
        : bytes(sizeof(TlKeyboardEventHeader) +
                sizeof(TlKeyEntry) * std::max<std::size_t>(entries.size(), 1)) {
        TlKeyboardEventHeader header{};
        header.flags = flags;
        // The count is written apart from the entries, so a test can state a count the buffer does
        // not hold; acceptable() reads only the header.
        header.count = count;
        std::memcpy(bytes.data(), &header, sizeof header);
        if (!entries.empty())
            std::memcpy(bytes.data() + sizeof header, entries.data(),
                        entries.size() * sizeof(TlKeyEntry));
    }
    const TlKeyboardEventHeader* header() const {
        return reinterpret_cast<const TlKeyboardEventHeader*>(bytes.data());
    }
    std::vector<unsigned char> bytes;
};

Buffer script(const std::vector<TlKeyEntry>& entries) {
    return Buffer(entries, static_cast<std::uint32_t>(entries.size()));
}

std::vector<Step> play(stroke::Script& s) {
    std::vector<Step> steps;
    // The final done step is not collected; only keys and pauses end up in the list.
    for (Step step = s.next(); step.kind != Step::Kind::done; step = s.next())
        steps.push_back(step);
    return steps;
}

KeyMessage key(std::uint32_t message, std::uint32_t vk, std::uint32_t scan, bool down) {
    // Mirrors message_for: wparam is vk with the scan in its second byte, lparam the scan, keyData
    // the scan shifted to bit 16.
    return {message, vk | (scan << 8), scan, vk, scan << 16, down};
}

TEST(StrokeScript, AcceptsOneTo511EntriesWithFlagsClear) {
    const std::vector<TlKeyEntry> one{entry(TL_KEY_DOWN, 'A')};
    const struct {
        Buffer buffer;
        bool accepted;
    } cases[] = {
        {Buffer(one, 1), true},
        {Buffer(one, 511), true},  // the count alone decides; the caller
                                   // provides the room
        {Buffer(one, 0), false},
        {Buffer(one, 512), false},
        {Buffer(one, 1, 1), false},
    };
    // The count is printed with a failing case so the row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(stroke::acceptable(c.buffer.header()), c.accepted) << c.buffer.header()->count;
    EXPECT_FALSE(stroke::acceptable(nullptr));
}

// Each case plays a whole script and compares every message it produced, then checks that nothing
// is left held.
TEST(StrokeScript, AltMakesLettersSystemKeys) {
    using namespace plat::msg;
    const struct {
        const char* name;
        std::vector<TlKeyEntry> entries;
        std::vector<KeyMessage> expected;
    } cases[] = {
        {"Alt+F",
         {entry(TL_KEY_DOWN, 0x12, kScanAlt), entry(TL_KEY_DOWN, 'F', kScanF),
          entry(TL_KEY_UP, 'F', kScanF), entry(TL_KEY_UP, 0x12, kScanAlt)},
         {key(sys_key_down, 0x12, kScanAlt, true), key(sys_key_down, 'F', kScanF, true),
          key(sys_key_up, 'F', kScanF, false), key(key_up, 0x12, kScanAlt, false)}},
        {"F after Alt is up again",
         {entry(TL_KEY_DOWN, 0x12), entry(TL_KEY_UP, 0x12), entry(TL_KEY_DOWN, 'F', kScanF),
          entry(TL_KEY_UP, 'F', kScanF)},
         {key(sys_key_down, 0x12, 0, true), key(key_up, 0x12, 0, false),
          key(key_down, 'F', kScanF, true), key(key_up, 'F', kScanF, false)}},
        {"Shift+F: only Alt makes system keys; digits stay plain under Alt",
         {entry(TL_KEY_DOWN, 0x10, kScanShift), entry(TL_KEY_DOWN, 'F', kScanF),
          entry(TL_KEY_DOWN, 0x12), entry(TL_KEY_DOWN, '1'), entry(TL_KEY_UP, '1'),
          entry(TL_KEY_UP, 0x12), entry(TL_KEY_UP, 'F', kScanF),
          entry(TL_KEY_UP, 0x10, kScanShift)},
         {key(key_down, 0x10, kScanShift, true), key(key_down, 'F', kScanF, true),
          key(sys_key_down, 0x12, 0, true), key(key_down, '1', 0, true), key(key_up, '1', 0, false),
          key(key_up, 0x12, 0, false), key(key_up, 'F', kScanF, false),
          key(key_up, 0x10, kScanShift, false)}},
    };
    // A fresh Script per case, so Alt state from one case cannot leak into the next.
    for (const auto& c : cases) {
        Buffer buffer = script(c.entries);
        stroke::Script s(buffer.header());
        std::vector<KeyMessage> got;
        for (const Step& step : play(s)) {
            // These scripts hold no pauses, so every step must be a key.
            ASSERT_EQ(step.kind, Step::Kind::key) << c.name;
            got.push_back(step.key);
        }
        EXPECT_EQ(got, c.expected) << c.name;
        // Every key pressed in these cases is also released, so nothing is left to release.
        EXPECT_TRUE(s.release_remaining().empty()) << c.name;
    }
}

// Kinds 0, TL_KEY_FUNCTION_FIRST and 99 are skipped, while pauses keep their place, a pause of 0
// ms included.
TEST(StrokeScript, PausesAndOtherKindsInOrder) {
    Buffer buffer = script({entry(TL_KEY_PAUSE, 500), entry(0, 7), entry(TL_KEY_DOWN, 'A'),
                            entry(TL_KEY_FUNCTION_FIRST, 3), entry(TL_KEY_PAUSE, 0),
                            entry(TL_KEY_UP, 'A'), entry(99, 1)});
    stroke::Script s(buffer.header());
    std::vector<Step> steps = play(s);
    // Seven entries give four steps: two pauses and the down and up of 'A'.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, Step::Kind::pause);
    EXPECT_EQ(steps[0].pause_ms, 500u);
    EXPECT_EQ(steps[1].key.vk, std::uint32_t{'A'});
    EXPECT_TRUE(steps[1].key.down);
    EXPECT_EQ(steps[2].kind, Step::Kind::pause);
    EXPECT_EQ(steps[2].pause_ms, 0u);
    EXPECT_FALSE(steps[3].key.down);
    // After done, further calls keep answering done rather than reading past the entries.
    EXPECT_EQ(s.next().kind, Step::Kind::done);  // stays done
}

TEST(StrokeScript, KeysLeftDownAreReleasedNewestFirst) {
    // Ctrl and Alt held, C pressed twice and released once: Alt, then Ctrl come back up.
    Buffer buffer =
        script({entry(TL_KEY_DOWN, 0x11), entry(TL_KEY_DOWN, 0x12), entry(TL_KEY_DOWN, 'C'),
                entry(TL_KEY_DOWN, 'C'), entry(TL_KEY_UP, 'C')});
    // Five entries played to the end; nothing is released by playing itself.
    stroke::Script s(buffer.header());
    play(s);
    std::vector<KeyMessage> released = s.release_remaining();
    // Only one entry for C was held, since its second press replaced the first, so the single
    // key-up freed it and two keys remain.
    ASSERT_EQ(released.size(), 2u);
    // Releases come back as plain key-up messages, the newest held key first.
    EXPECT_EQ(released[0], key(plat::msg::key_up, 0x12, 0, false));
    EXPECT_EQ(released[1], key(plat::msg::key_up, 0x11, 0, false));
    // The held list is emptied, so a second call returns nothing.
    EXPECT_TRUE(s.release_remaining().empty());
}

}  // namespace
