// Profiles follow the application in front: two programs with profiles of their own, the real
// server and layer under a private X server. The test plays the window manager: it names the
// active window on the root window itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "knt_test/active_window.h"
#include "knt_test/server_fixture.h"
#include "velmo_server_dir.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;

std::string profile(const std::string& name, const std::string& exe) {
    return "[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
           "[IDENTIFICATION]\nAPPLICATION_NAME = \"" +
           name +
           "\"\nOWNER = CORILAN\nPLATFORM = XWINDOWS\nLEVEL = BEGINNER\n"
           "ORIENTATION = HORIZONTAL\n[CONFIGURATION]\nEXECUTABLES = { \"" +
           exe + "\" }\n";
}

// An application of its own process, run from a copy of the test application named `exe`, so
// that the server finds that executable name behind its window.
struct App : server_test::TestApp {
    App(const std::string& dir, const std::string& exe)
        : TestApp(exe, copy_of_test_app(dir, exe)) {}
    static std::string copy_of_test_app(const std::string& dir, const std::string& exe) {
        fs::copy_file(server_test::test_dir() + "/motiond_test_app", dir + "/" + exe);
        return dir + "/" + exe;
    }
};

struct Foreground : server_test::DisplayServerTest {
    void SetUp() override {
        DisplayServerTest::SetUp();
        if (HasFatalFailure()) return;
        velmo_test::add_velmo(
            server,
            {{"any.scg", profile("Any", "*.*")},
             {"alpha.scg", profile("Alpha", "appalpha") +
                               "[TUNING]\nBUTTON_NUMBERS = { { N_APP_1, \"Button 1\", 1 } }\n"
                               "[1400VXT]\nBUTTON_1_USER = { N_APP_1, HOLD }\n"},
             {"beta.scg", profile("Beta", "appbeta")}});
        server.add_test_layer("UdDev", "test_device", "device.so");
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        process = server.start({"-log"});
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Kinetra  UI v1.0) initialized."))
            << server.log();
    }
    // Sends events until the log says that `exe` got `file`.
    bool switched_to(const std::string& exe, const std::string& file) {
        const std::string line = "Velmo->VelmoSetAppHdl: " + exe + " uses profile " + file;
        return knt_test::wait_until([&] {
            server.command(10, "send 6 0 0 0 0 0 0 0");
            return server.log().find(line) != std::string::npos;
        });
    }
};

TEST_F(Foreground, APanelClickIsServedWhileTheServerWaits) {
    App alpha(env.root(), "appalpha");
    ASSERT_TRUE(alpha.ok());
    ASSERT_EQ(server.command(10, "open " + alpha.window() + " 1 alpha"), UD_OK);
    activate(alpha.x_window());
    ASSERT_TRUE(switched_to("APPALPHA", "alpha.scg")) << server.log();
    ASSERT_EQ(server.command(10, "mode " + alpha.window() + " -1"), UD_OK);  // the panels
    Window panel = 0;
    ASSERT_TRUE(knt_test::wait_until(
        [&] { return (panel = knt_test::find_shown_window(display, "Kinetra")) != 0; }));
    // Device button 1 sits in the second panel's top-left corner; the profile makes it the
    // application's button 1. The click reaches the layer only if Qt is served while the
    // server waits, and the layer's press and release reach the application.
    const std::size_t mark = server.record().size();
    int x = 0, y = 0;
    Window child = 0;
    ASSERT_TRUE(
        XTranslateCoordinates(display, panel, DefaultRootWindow(display), 28, 24, &x, &y, &child));
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    const std::string press = "trans10.so send alpha type 1 buttons 0 2 2 0 ";
    const std::string release = "trans10.so send alpha type 1 buttons 2 0 0 2 ";
    EXPECT_TRUE(knt_test::wait_until([&] {
        const auto lines = server.record();
        bool pressed = false;
        for (std::size_t i = mark; i < lines.size(); ++i) {
            if (lines[i].starts_with(press)) pressed = true;
            if (pressed && lines[i].starts_with(release)) return true;
        }
        return false;
    })) << ::testing::PrintToString(server.record());
}

// Without a window manager the panel that takes the focus keeps it: no application can come to
// the front. A panel in front keeps the device where it was, and where it was nowhere the panel
// holds nothing back, so an application connecting with a non-exclusive grab gets every event.
TEST_F(Foreground, AClientConnectingWhileAPanelHoldsTheFocusGetsTheDevice) {
    App other(env.root(), "appbeta"), client(env.root(), "appalpha");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(client.ok());
    ASSERT_EQ(server.command(10, "open " + other.window() + " 1 other"), UD_OK);
    ASSERT_EQ(server.command(10, "mode " + other.window() + " -1"), UD_OK);  // the panels
    Window panel = 0;
    ASSERT_TRUE(knt_test::wait_until([&] {
        panel = knt_test::find_shown_window(display, "Kinetra");
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return panel != 0 && focus == panel;
    })) << "the panel never took the focus";

    ASSERT_EQ(server.command(10, "open " + client.window() + " 1 client"), UD_OK);
    ASSERT_EQ(server.command(10, "grab " + client.window() + " 0"), UD_OK);
    const std::size_t mark = server.record().size();
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(server.command(10, "send 2 " + std::to_string(i) + " 0 0 0 0 0 16"), UD_OK);
    int received = 0;
    const auto lines = server.record();
    for (std::size_t i = mark; i < lines.size(); ++i)
        if (lines[i].starts_with("trans10.so send client type 2 ")) ++received;
    EXPECT_EQ(received, 10) << ::testing::PrintToString(server.record());
}

TEST_F(Foreground, EachApplicationInFrontGetsTheProfileOfItsExecutable) {
    App alpha(env.root(), "appalpha"), beta(env.root(), "appbeta");
    ASSERT_TRUE(alpha.ok());
    ASSERT_TRUE(beta.ok());
    ASSERT_EQ(server.command(10, "open " + alpha.window() + " 1 alpha"), UD_OK);
    ASSERT_EQ(server.command(10, "open " + beta.window() + " 1 beta"), UD_OK);
    activate(alpha.x_window());
    EXPECT_TRUE(switched_to("APPALPHA", "alpha.scg")) << server.log();
    activate(beta.x_window());
    EXPECT_TRUE(switched_to("APPBETA", "beta.scg")) << server.log();
    activate(alpha.x_window());
    const std::string again = "Velmo->VelmoSetAppHdl: APPALPHA uses profile alpha.scg";
    EXPECT_TRUE(knt_test::wait_until([&] {
        server.command(10, "send 6 0 0 0 0 0 0 0");
        const std::string log = server.log();
        return log.find(again) != log.rfind(again);  // a second time
    })) << server.log();
}

}  // namespace
