/*
 * Checks parse_command_line against whole command-line strings, comparing every Options field with
 * the expected value. A second test checks that the protocol list keeps at most ten entries.
 */
#include <gtest/gtest.h>

#include <vector>

#include "command_line.h"

namespace {

using motiond::Options;
using motiond::parse_command_line;

// One expected parse: -1 for a com port, device type or rate not given, and the protocols in the
// order they are kept.
struct Case {
    const char* text;
    std::vector<int> protocols;
    int com, dev, eps;
    bool quiet, shutdown, log;
};

TEST(CommandLine, SubstringRules) {
    // As the cases show, a flag without a number, or with a non-number, leaves -1. The exception
    // is -protocol, which stores 0 for a non-number and nothing when it ends the line. Flags are
    // case-sensitive, and an oversized rate is capped at 2147483647.
    const Case cases[] = {
        {"/opt/k/motiond", {}, -1, -1, -1, false, false, false},
        {"motiond -quiet -shutdown -log", {}, -1, -1, -1, true, true, true},
        {"motiond -com 2", {}, 2, -1, -1, false, false, false},
        {"motiond -com    7 -dev 13 -eps 2000", {}, 7, 13, 2000, false, false, false},
        {"motiond -dev -1 -com 3", {}, 3, -1, -1, false, false, false},
        {"motiond -com", {}, -1, -1, -1, false, false, false},
        {"motiond -com x -eps 20", {}, -1, -1, 20, false, false, false},
        {"motiond -protocol 10 -protocol 30", {10, 30}, -1, -1, -1, false, false, false},
        {"motiond -protocol 10 -log -protocol", {10}, -1, -1, -1, false, false, true},
        {"motiond -protocol x -protocol 50", {0, 50}, -1, -1, -1, false, false, false},
        {"motiond -protocol", {}, -1, -1, -1, false, false, false},
        {"motiond -QUIET -Log", {}, -1, -1, -1, false, false, false},
        {"motiond -eps 99999999999", {}, -1, -1, 2147483647, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Options o = parse_command_line(c.text);
        // Only the first protocolCount entries of the fixed array are compared.
        EXPECT_EQ(std::vector<int>(o.protocols.begin(), o.protocols.begin() + o.protocolCount),
                  c.protocols);
        EXPECT_EQ(o.comPort, c.com);
        EXPECT_EQ(o.deviceType, c.dev);
        EXPECT_EQ(o.eventsPerSecond, c.eps);
        EXPECT_EQ(o.quiet, c.quiet);
        EXPECT_EQ(o.shutdown, c.shutdown);
        EXPECT_EQ(o.log, c.log);
    }
}

TEST(CommandLine, ProtocolListStopsAtTen) {
    std::string text = "motiond";
    for (int i = 1; i <= 12; ++i) text += " -protocol " + std::to_string(i);
    Options o = parse_command_line(text);
    // Of twelve -protocol flags the first ten are kept, so the last one stored is 10.
    ASSERT_EQ(o.protocolCount, 10u);
    EXPECT_EQ(o.protocols[9], 10);
}

}  // namespace
