// Which application receives events, under a private X server with windows of other processes.
// The test plays the window manager: it names the active window on the root window itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "knt_test/server_fixture.h"
#include "plat/message.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/Xlib.h>

namespace {

using server_test::TestApp;

struct Arbitration : server_test::DisplayServerTest {
    void SetUp() override {
        DisplayServerTest::SetUp();
        if (HasFatalFailure()) return;
        server.add_test_layer("UdDev", "test_device", "device.so");
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        // Keystrokes only, in the same group: attached to every application.
        server.add_test_layer("UdTrans", "test_transport", "trans50.so", "protocol=50\nmask=256\n");
        server.add_test_layer("Velmo", "test_ui", "ui.so");
        process = server.start({"-log"});
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();
    }

    void open(const TestApp& app, int raw_motion) {
        ASSERT_TRUE(app.ok());
        ASSERT_EQ(server.command(10, "open " + app.window() + " " + std::to_string(raw_motion) +
                                         " " + app.name()),
                  UD_OK);
    }
    // Sends an event through the service table; what each application received meanwhile.
    std::vector<std::string> send(const std::string& event) {
        std::size_t mark = server.record().size();
        EXPECT_EQ(server.command(10, "send " + event), UD_OK);
        auto lines = server.record();
        std::vector<std::string> out;
        for (std::size_t i = mark; i < lines.size(); ++i)
            if (lines[i].starts_with("trans10.so send ")) out.push_back(lines[i].substr(16));
        return out;
    }
};

using Lines = std::vector<std::string>;
const std::string kMotion = "2 1 2 3 4 5 6 10";
const std::string kButton = "1 0 0 0 0 0 0 0";
std::string motion_of(const std::string& app, const std::string& axes, int period = 10) {
    return app + " type 2 buttons 0 0 0 0 axes " + axes + " period " + std::to_string(period);
}
std::string zero_of(const std::string& app) {
    return app + " type 4 buttons 0 0 0 0 axes 0 0 0 0 0 0 period 50";
}
const std::string kButtonTail = " type 1 buttons 0 0 0 0 axes 0 0 0 0 0 0 period 0";

TEST_F(Arbitration, ForegroundApplicationReceivesAndTheOneLeftWhileMovingGetsZero) {
    TestApp a("a"), b("b"), other("other");
    ASSERT_TRUE(other.ok());
    ASSERT_NO_FATAL_FAILURE(open(a, 1));
    ASSERT_NO_FATAL_FAILURE(open(b, 0));
    EXPECT_EQ(server.log_lines().back().rfind(
                  "UdCtl: Open accepted on protocol 10 for application: b(motiond_test_app)", 0),
              0u);
    EXPECT_EQ(server.record_count("device.so UdDevBeep CcCcC"), 2u);

    activate(a.x_window());
    EXPECT_EQ(send(kMotion), (Lines{motion_of("a", "1 2 3 4 5 6")}));
    activate(b.x_window());  // a loses the device while moving; b's motion is scaled by 32
    EXPECT_EQ(send(kMotion), (Lines{zero_of("a"), motion_of("b", "32 64 96 128 160 192")}));

    // An unconnected program in front: nobody receives, b is told to stop at every round (the
    // wake-up for the request is one, its dispatch another).
    activate(other.x_window());
    for (int round = 0; round < 2; ++round) {
        Lines received = send(kButton);
        EXPECT_GE(received.size(), 1u);
        EXPECT_EQ(received, Lines(received.size(), zero_of("b")));
    }

    // With the driver's own panel in front, events keep going where they went.
    activate(a.x_window());
    EXPECT_EQ(send(kMotion), (Lines{zero_of("b"), motion_of("a", "1 2 3 4 5 6")}));
    std::ofstream(server.dir() + "/Velmo/ui.so.foreground").put('\n');
    activate(b.x_window());
    EXPECT_EQ(send(kButton), (Lines{"a" + kButtonTail}));
    EXPECT_EQ(server.record_count("ui.so VelmoSetAppHdl b"), 1u);
    EXPECT_EQ(server.record_count("ui.so VelmoSetAppHdl a"), 2u);
}

TEST_F(Arbitration, GrabsDecideOverTheForeground) {
    TestApp a("a"), b("b"), other("other");
    ASSERT_TRUE(other.ok());
    ASSERT_NO_FATAL_FAILURE(open(a, 1));
    ASSERT_NO_FATAL_FAILURE(open(b, 1));
    activate(b.x_window());

    // Exclusive: the holder receives everything, whatever is in front.
    EXPECT_EQ(server.command(10, "grab " + a.window() + " 1"), UD_OK);
    EXPECT_EQ(server.command(10, "grab " + a.window() + " 1"), UD_ERROR);
    EXPECT_EQ(server.command(10, "release " + b.window()), UD_ERROR);
    EXPECT_EQ(send(kButton), (Lines{"a" + kButtonTail}));
    activate(other.x_window());
    EXPECT_EQ(send(kButton), (Lines{"a" + kButtonTail}));
    EXPECT_EQ(server.command(10, "release " + a.window()), UD_OK);

    // Non-exclusive: the holder receives only while no connected application is in front.
    EXPECT_EQ(server.command(10, "grab " + a.window() + " 0"), UD_OK);
    EXPECT_EQ(send(kButton), (Lines{"a" + kButtonTail}));
    activate(b.x_window());
    EXPECT_EQ(send(kButton), (Lines{"b" + kButtonTail}));
    EXPECT_EQ(server.command(10, "grab " + b.window() + " 0"), UD_ERROR);
}

TEST_F(Arbitration, ApplicationWhoseWindowIsDestroyedIsClosedWithoutAnEvent) {
    TestApp a("a"), b("b");
    ASSERT_NO_FATAL_FAILURE(open(a, 1));
    ASSERT_NO_FATAL_FAILURE(open(b, 1));
    auto log = server.log_lines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "UdCtl: App transport list: 50 10 "), 2);
    activate(a.x_window());
    EXPECT_EQ(send(kButton), (Lines{"a" + kButtonTail}));

    a.close_window();
    // Nothing else happens: the window's file leaving the folder wakes the driver.
    ASSERT_TRUE(server.wait_for_log("UdCtl: Closed application a on protocol 0."));
    ASSERT_TRUE(server.wait_for_record("trans10.so UdTransCloseHdl a"));
    EXPECT_TRUE(server.wait_for_record("trans50.so UdTransCloseHdl a"));
    EXPECT_EQ(server.record_count("ui.so VelmoCloseAppHdl a"), 1u);
    EXPECT_TRUE(server.wait_for_log("UdCtl: Closed application a on protocol 50."));
    EXPECT_EQ(server.record_count("device.so UdDevBeep CcC"), 1u);
    EXPECT_EQ(server.command(10, "grab " + a.window() + " 1"), UD_BAD_HANDLE);
    EXPECT_EQ(server.record_count("trans10.so UdTransCloseHdl b"), 0u);
}

// A killed application leaves its window's file behind; its connection's hang-up wakes the
// driver, which releases it without waiting for an event.
TEST_F(Arbitration, ApplicationWhoseProcessDiesIsClosedWithoutAnEvent) {
    TestApp a("a"), b("b");
    ASSERT_NO_FATAL_FAILURE(open(a, 1));
    ASSERT_NO_FATAL_FAILURE(open(b, 1));
    b.kill();
    ASSERT_TRUE(server.wait_for_log("UdCtl: Closed application b on protocol 0."));
    EXPECT_TRUE(server.wait_for_record("trans10.so UdTransCloseHdl b"));
    EXPECT_EQ(server.record_count("trans10.so UdTransCloseHdl a"), 0u);
    EXPECT_EQ(server.command(10, "grab " + b.window() + " 1"), UD_BAD_HANDLE);
}

}  // namespace
