// The skyrun program's own ends: its help in the user's language, and no controller, where it
// ends at once with status 1 before any window exists. (Every program's --version, unknown
// options and a missing display are checked by packaging's programs_answer_test.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "knt_test/xvfb.h"

namespace {

std::string skyrun() {
    return knt_test::suite_dir() + "/skyrun";
}

struct SkyrunAlone : ::testing::Test {
    knt_test::IsolatedEnv env;  // no driver runs in it
    knt_test::ScopedEnv language{"LC_ALL", "en_US.UTF-8"};
};

TEST_F(SkyrunAlone, TheHelpComesInTheUsersLanguage) {
    knt_test::Process english(skyrun(), {"--help"});
    EXPECT_EQ(english.wait(), 0);
    EXPECT_EQ(english.stdout_text().rfind("Usage: skyrun\nFly through", 0), 0u)
        << english.stdout_text();

    knt_test::ScopedEnv german{"LC_ALL", "de_DE.UTF-8"};
    knt_test::Process help(skyrun(), {"--help"});
    EXPECT_EQ(help.wait(), 0);
    EXPECT_EQ(help.stdout_text().rfind("Usage: skyrun\nFlug durch", 0), 0u) << help.stdout_text();
}

TEST_F(SkyrunAlone, WithoutAControllerItEndsAtOnceAndNoWindowIsEverMade) {
    knt_test::Xvfb display;
    ASSERT_TRUE(display.ok());
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    // Every window made on the display is reported to this client.
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);

    knt_test::Process run(skyrun(), {});
    EXPECT_EQ(run.wait(), 1);
    EXPECT_EQ(run.stdout_text(), "");
    EXPECT_EQ(run.stderr_text(), "");
    XSync(x, False);
    int windows = 0;
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == CreateNotify || event.type == MapNotify) ++windows;
    }
    XCloseDisplay(x);
    EXPECT_EQ(windows, 0);
}

}  // namespace
