/*
 * Tests the key-text format and how keystroke events are built. TlParseKeyText turns text into a
 * TlKeySequence, and TlWriteKeyText writes it back in one quoted form that parses to an equal
 * sequence. TranslateTlKeyboardEvent renders a sequence as readable names through a
 * RecordingEffects, and TlBuildKeystrokeEvent packs it into a KntEvent. The cases show kind 3 for
 * '+', 2 for '-' and 4 for '!'.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "recording_effects.h"
#include "velmo/keys.h"

namespace {

using namespace velmo;

// The compared fields of one entry, copied out so that a whole sequence can be checked with one
// EXPECT_EQ.
struct Item {
    std::uint8_t kind;
    std::uint32_t value, keyData;
};

std::vector<Item> items(const TlKeySequence& s) {
    std::vector<Item> out;
    for (const auto& e : s.entries) out.push_back({e.kind, e.value, e.keyData});
    return out;
}

bool operator==(const Item& a, const Item& b) {
    return a.kind == b.kind && a.value == b.value && a.keyData == b.keyData;
}

// Scan code 30 placed in bits 16 to 23, which is 1966080 in the text cases; RecordingEffects names
// it "A".
constexpr std::uint32_t kScanA = 30u << 16;

// Parsing stops at '[' and skips malformed tokens such as "x+", "abc" or a bare "-". An f item
// adds its number to the kind, so f2:7 is kind 6 and F32 is kind 36, while f0 and f33 are dropped.
// A number too large for 32 bits becomes 4294967295, and an empty ":" gives key data 0.
TEST(KeyText, Parse) {
    const struct {
        const char* text;
        std::vector<Item> expected;
    } cases[] = {
        {"+16 +65:1966080 -65:1966080 -16",
         {{3, 16, 0}, {3, 65, kScanA}, {2, 65, kScanA}, {2, 16, 0}}},
        {"+65 [ +66", {{3, 65, 0}}},
        {"f33 f2:7", {{6, 7, 0}}},
        {"f0:5 F32", {{36, 0, 0}}},
        {"!500\t\n+9:", {{4, 500, 0}, {3, 9, 0}}},
        {"x+ - ! abc +5", {{3, 5, 0}}},
        {"+99999999999:99999999999", {{3, 4294967295u, 4294967295u}}},
        {"", {}},
        {"-", {}},
    };
    for (const auto& c : cases) {
        const TlKeySequence s = TlParseKeyText(c.text);
        EXPECT_EQ(s.flags, 0);
        EXPECT_EQ(items(s), c.expected) << c.text;
    }
}

// Writing puts a space before each item. It adds ":data" to '+' and '-' only when the data is
// nonzero, always adds it to f items, and lower-cases F. A null sequence, an invalid one or one
// with no items all give a bare pair of quotes.
TEST(KeyText, WriteIsCanonical) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"+16 +65:1966080 -65:1966080 -16", "\" +16 +65:1966080 -65:1966080 -16\""},
        {"  !500 f3  F4:2 -7:0", "\" !500 f3:0 f4:2 -7\""},
        {"nothing here", "\"\""},
    };
    for (const auto& c : cases) {
        const TlKeySequence s = TlParseKeyText(c.text);
        const std::string written = TlWriteKeyText(&s);
        EXPECT_EQ(written, c.written);
        // The quoted output must parse back to the same sequence, so the quotes themselves are
        // accepted by the parser.
        EXPECT_TRUE(TlParseKeyText(written) == s) << c.text;
    }
    EXPECT_EQ(TlWriteKeyText(nullptr), "\"\"");
    TlKeySequence invalid = TlParseKeyText("+65");
    invalid.flags = 1;
    EXPECT_EQ(TlWriteKeyText(&invalid), "\"\"");
}

// Each keystroke shows its held modifiers in angle brackets, joined by '+', then the key's name
// from key_name, followed by a space. A key with no key data gets an empty name, as in "<Shift>+
// ". The pause-and-f case comes out as a single text looked up through text().
TEST(KeyText, Translate) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"+16 +65:1966080 -65:1966080 -16", "<Shift>+A "},
        {"+16 +65 -65 -16", "<Shift>+ "},
        {"+17 -17", "<Ctrl> "},
        {"+16 +17 -16 -17", "<Ctrl>+<Shift> "},
        {"+16 +17 +27:65536 -27 -17 -16", "<Shift>+<Ctrl>+<Esc> "},
        {"+18 +65:1966080 +65:1966080", "<Alt>+A <Alt>+A "},
        {"!500 !20 f1:3", "<62> "},
    };
    velmo_test::RecordingEffects fx;
    for (const auto& c : cases) {
        const TlKeySequence s = TlParseKeyText(c.text);
        EXPECT_EQ(TranslateTlKeyboardEvent(&s, fx), c.shown) << c.text;
    }
    // Valid sequences log nothing. The flagged sequence and the null one each log one line below.
    EXPECT_TRUE(fx.logs.empty());
    TlKeySequence invalid;
    invalid.flags = 2;
    EXPECT_EQ(TranslateTlKeyboardEvent(&invalid, fx), "");
    EXPECT_EQ(TranslateTlKeyboardEvent(nullptr, fx), "");
    EXPECT_EQ(fx.logs, std::vector<std::string>(
                           2, "Velmo->TranslateTlKeyboardEvent: Keyboard event invalid.\n"));
}

// The event is filled with 0xAB first, so any field the builder leaves unset would show up. The
// 430 entries are cut to TL_MAX_EVENT_KEYS, and index 424 is the last one kept.
TEST(KeyText, KeystrokeEventIsCutToWhatFits) {
    TlKeySequence s;
    for (std::uint32_t i = 0; i < 430; ++i) s.entries.push_back({TL_KEY_DOWN, {}, i, i << 16});
    KntEvent event;
    std::memset(&event, 0xAB, sizeof event);
    TlBuildKeystrokeEvent(s, event);
    EXPECT_EQ(event.type, MX_KEYSTROKE_EVENT);
    TlKeyboardEvent script;
    std::memcpy(&script, knt_event_data(event).data(), sizeof script);
    EXPECT_EQ(script.header.flags, 0);
    EXPECT_EQ(script.header.count, TL_MAX_EVENT_KEYS);
    EXPECT_EQ(script.entries[424].value, 424u);
    EXPECT_EQ(script.entries[424].keyData, 424u << 16);

    // An empty sequence (a button mapped to no keys) gives a script of no keys.
    TlBuildKeystrokeEvent(TlKeySequence{}, event);
    std::memcpy(&script, knt_event_data(event).data(), sizeof script);
    EXPECT_EQ(script.header.count, 0u);
}

}  // namespace
