// kntmon's command line: a wrong option is refused with a message that says what is wrong.
#include <gtest/gtest.h>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"

namespace {

TEST(KntmonOptions, SaysWhatIsWrongWithTheCount) {
    knt_test::IsolatedEnv env;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--count"}, "kntmon: --count needs a number of events; it is missing\n"},
        {{"--count", "0"}, "kntmon: --count needs a number of events above 0\n"},
        {{"--count", "x"}, "kntmon: --count needs a number of events above 0\n"},
    };
    for (const Case& c : cases) {
        knt_test::Process kntmon(knt_test::suite_dir() + "/kntmon", c.args);
        EXPECT_EQ(kntmon.wait(), 1) << c.args[0];
        EXPECT_EQ(kntmon.stderr_text(), c.message);
    }
}

}  // namespace
