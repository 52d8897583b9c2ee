// Stroke.so loaded into the test process, without a display (keys go nowhere): a script plays
// from this thread's message loop, one at a time, and nothing of it outlives the library.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/scoped_env.h"
#include "plat/library.h"
#include "plat/message.h"
#include "plat/wait.h"
#include "plat/window.h"
#include "stroke/script.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<unsigned char> script(std::vector<TlKeyEntry> entries) {
    TlKeyboardEventHeader header{};
    header.count = static_cast<std::uint32_t>(entries.size());
    std::vector<unsigned char> bytes(sizeof header + entries.size() * sizeof(TlKeyEntry));
    std::memcpy(bytes.data(), &header, sizeof header);
    if (!entries.empty())
        std::memcpy(bytes.data() + sizeof header, entries.data(),
                    entries.size() * sizeof(TlKeyEntry));
    return bytes;
}

const TlKeyboardEventHeader* header(const std::vector<unsigned char>& bytes) {
    return reinterpret_cast<const TlKeyboardEventHeader*>(bytes.data());
}

// Runs this thread's message loop until `done` holds (at most 20 s).
bool pump_until(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > end) return false;
        plat::wait_for_handles({}, 50, true);
        plat::Message message;
        while (plat::peek_message(message)) plat::dispatch_message(message);
    }
    return true;
}

struct StrokePlayer : ::testing::Test {
    knt_test::ScopedEnv no_display{"DISPLAY", nullptr};
    knt_test::IsolatedEnv env;
    plat::Library library = plat::Library::load(knt_test::suite_dir() + "/Stroke.so");
    stroke::StrokesFn strokes = library.function<stroke::StrokesFn>("Strokes");
};

TEST_F(StrokePlayer, OneScriptAtATimeWithPausesFromTheLoop) {
    ASSERT_NE(strokes, nullptr);
    const auto paused =
        script({{TL_KEY_DOWN, {}, 'A', 0}, {TL_KEY_PAUSE, {}, 300, 0}, {TL_KEY_UP, {}, 'A', 0}});
    const auto other = script({{TL_KEY_DOWN, {}, 'B', 0}, {TL_KEY_UP, {}, 'B', 0}});

    const auto started = Clock::now();
    ASSERT_EQ(strokes(header(paused)), 1);
    EXPECT_EQ(strokes(header(other)), 0);  // the first one still plays
    // It ends only through this thread's loop, once the pause has run out.
    ASSERT_TRUE(pump_until([&] { return strokes(header(other)) == 1; }));
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(300));
    ASSERT_TRUE(pump_until([&] { return strokes(header(other)) == 1; }));

    // A script of pauses alone is accepted and occupies the player for its length.
    const auto pause_only = script({{TL_KEY_PAUSE, {}, 50, 0}});
    ASSERT_TRUE(pump_until([&] { return strokes(header(pause_only)) == 1; }));
}

TEST_F(StrokePlayer, RefusesMalformedScripts) {
    ASSERT_NE(strokes, nullptr);
    EXPECT_EQ(strokes(nullptr), 0);
    auto flagged = script({{TL_KEY_DOWN, {}, 'A', 0}});
    flagged[0] = 1;
    EXPECT_EQ(strokes(header(flagged)), 0);
    EXPECT_EQ(strokes(header(script({}))), 0);
}

TEST_F(StrokePlayer, UnloadingMidScriptLeavesNoWindowBehind) {
    ASSERT_NE(strokes, nullptr);
    const auto long_pause = script({{TL_KEY_DOWN, {}, 0x10, 0}, {TL_KEY_PAUSE, {}, 60000, 0}});
    ASSERT_EQ(strokes(header(long_pause)), 1);
    ASSERT_TRUE(pump_until(
        [] { return plat::find_window("Kinetra Keystroke Player") != plat::kNoWindow; }));
    library.unload();
    EXPECT_EQ(plat::find_window("Kinetra Keystroke Player"), plat::kNoWindow);
    // Its timer went with it: the loop has nothing of the library left to call.
    plat::Message message;
    EXPECT_TRUE(pump_until([&] { return !plat::peek_message(message, false); }));
}

}  // namespace
