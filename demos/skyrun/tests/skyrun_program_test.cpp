// The skyrun program's own ends: its command line, no display, and no controller, where it
// ends at once with status 1 before any window exists.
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

TEST_F(SkyrunAlone, HelpAndVersionAndABadOption) {
    knt_test::Process help(skyrun(), {"--help"});
    EXPECT_EQ(help.wait(), 0);
    EXPECT_EQ(help.stdout_text().rfind("Usage: skyrun [--help] [--version]\n", 0), 0u)
        << help.stdout_text();

    knt_test::Process version(skyrun(), {"--version"});
    EXPECT_EQ(version.wait(), 0);
    EXPECT_EQ(version.stdout_text(), "skyrun (Kinetra) 9.2.21\n");

    knt_test::Process bad(skyrun(), {"--fly"});
    EXPECT_EQ(bad.wait(), 2);
    EXPECT_EQ(bad.stderr_text(), "skyrun: unknown option '--fly' (skyrun --help lists them)\n");
}

TEST_F(SkyrunAlone, TheHelpComesInTheUsersLanguage) {
    knt_test::ScopedEnv german{"LC_ALL", "de_DE.UTF-8"};
    knt_test::Process help(skyrun(), {"--help"});
    EXPECT_EQ(help.wait(), 0);
    EXPECT_EQ(help.stdout_text().rfind("Aufruf: skyrun", 0), 0u) << help.stdout_text();
}

TEST_F(SkyrunAlone, WithoutADisplayItSaysSo) {
    knt_test::ScopedEnv display{"DISPLAY", nullptr};
    knt_test::ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    knt_test::ScopedEnv platform{"QT_QPA_PLATFORM", nullptr};
    knt_test::Process run(skyrun(), {});
    EXPECT_EQ(run.wait(), 1);
    EXPECT_EQ(run.stderr_text(), "skyrun: no display to show the flythrough on\n");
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
