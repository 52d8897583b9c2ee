/*
 * Checks that format_text fills only "%s" and positional "%N$s" from the arguments, turns "%%"
 * into "%", and leaves every other conversion as written. A placeholder with no matching argument,
 * such as a third "%s" or "%9$s" with two arguments, stays literal.
 */
#include <gtest/gtest.h>

#include "knt/text_format.h"

namespace {

TEST(TextFormat, OnlyStringPlaceholdersAreFilled) {
    struct Case {
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {"No %s on %s.", "No Gyrovista 1310 on COM2."},
        {"An %2$s kein %1$s", "An COM2 kein Gyrovista 1310"},
        {"100%% sure %d %n %x", "100% sure %d %n %x"},
        {"%s %s %s", "Gyrovista 1310 COM2 %s"},
        {"trailing %", "trailing %"},
        {"%9$s", "%9$s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(knt::format_text(c.pattern, {"Gyrovista 1310", "COM2"}), c.expected) << c.pattern;
}

}  // namespace
