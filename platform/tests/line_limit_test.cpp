/*
 * Tests plat::LineLimit, which admits log lines per kind (the line's first bytes) with a burst
 * followed by a steady refill, and plat::escape_control, which rewrites control bytes as \xNN
 * escapes.
 */
#include "plat/line_limit.h"

#include <gtest/gtest.h>

namespace {

using Clock = plat::LineLimit::Clock;
using namespace std::chrono_literals;

TEST(LineLimit, BurstThenRefillPerKindAndTheNextLineCountsWhatWasLeftOut) {
    plat::LineLimit limit({3, 2, 4});  // 3 in a row, then 2 a second; kinds by 4 bytes
    const Clock::time_point start = Clock::now();
    unsigned long left_out = 99;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limit.admit("aaaa line", start, &left_out)) << i;
        EXPECT_EQ(left_out, 0u);
    }
    // Five refused "aaaa" lines at the start and one more at 400 ms make six left out; at 600 ms,
    // 2 a second has given back one token, so the line is admitted and reports those six.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(limit.admit("aaaa more", start, &left_out));
    EXPECT_TRUE(limit.admit("bbbb other kind", start, &left_out));
    EXPECT_FALSE(limit.admit("aaaa", start + 400ms, &left_out));  // not yet one token back
    EXPECT_TRUE(limit.admit("aaaa", start + 600ms, &left_out));
    EXPECT_EQ(left_out, 6u);
    // A long quiet time refills no more than the burst.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.admit("aaaa", start + 1h, &left_out));
    EXPECT_FALSE(limit.admit("aaaa", start + 1h, &left_out));
    // reset empties the bookkeeping, so the next line is admitted with nothing left out.
    limit.reset();
    EXPECT_TRUE(limit.admit("aaaa", start + 1h, &left_out));
    EXPECT_EQ(left_out, 0u);
}

TEST(LineLimit, ControlBytesAreEscapedLineBreaksOnlyWhenAsked) {
    struct Case {
        std::string_view text;
        plat::LineBreaks breaks;
        std::string_view written;
    };
    // A backslash passes unescaped; ESC, CR and 0x7F are escaped even with LineBreaks::keep, while
    // the UTF-8 bytes of "é" pass through.
    const Case cases[] = {
        {"plain \\ text", plat::LineBreaks::escape, "plain \\ text"},
        {"a\nb\tc", plat::LineBreaks::escape, "a\\x0Ab\\x09c"},
        {"a\nb\tc", plat::LineBreaks::keep, "a\nb\tc"},
        {"\x1b[2J\r\x7f\xc3\xa9", plat::LineBreaks::keep, "\\x1B[2J\\x0D\\x7F\xc3\xa9"},
        {std::string_view("\0z", 2), plat::LineBreaks::keep, "\\x00z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::escape_control(c.text, c.breaks), c.written) << c.text;
}

}  // namespace
