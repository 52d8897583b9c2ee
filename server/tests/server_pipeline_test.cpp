// The event pipeline end to end: the device simulator, the real device layers, and recording
// transport and user-interface layers. Without a display there is no foreground window, so the
// application holds an exclusive grab to own the device.
#include <gtest/gtest.h>

#include <filesystem>

#include "devsim/runner.h"
#include "knt_test/server_fixture.h"

namespace {

struct Pipeline : server_test::ServingTest {
    std::unique_ptr<devsim::Runner> sim;

    void start(const std::vector<std::string>& args) {
        sim = std::make_unique<devsim::Runner>(env.root(), "1400L");
        ASSERT_TRUE(sim->ready());
        server.add_real_device_layers();
        // Orientation events too (bit 7), beside the standard set.
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\nmask=246\n");
        server.add_test_layer("Velmo", "test_ui", "ui.so");
        process = server.start(args);
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();
        ASSERT_NO_FATAL_FAILURE(connect_application());
        // Without a foreground window arbitration keeps the current application for five
        // rounds; every event sent through the service table is one round.
        ASSERT_TRUE(knt_test::wait_until([&] {
            server.command(10, "send 6 0 0 0 0 0 0 0");
            return server.record_count("ui.so VelmoSetAppHdl probe") == 1;
        }));
        mark = server.record().size();
    }

    bool wait_received(std::size_t count) const {
        return knt_test::wait_until([&] { return received_lines().size() >= count; });
    }
};

std::string motion(int type, std::vector<int> axes, int period) {
    std::string text = "type " + std::to_string(type) + " buttons 0 0 0 0 axes";
    for (int axis : axes) text += " " + std::to_string(axis);
    return text + " period " + std::to_string(period);
}

TEST_F(Pipeline, DeviceEventsReachTheApplicationInOrder) {
    ASSERT_NO_FATAL_FAILURE(start({"-log", "-com", "1"}));
    sim->play(
        "motion 10 20 30 40 50 -60 25\n"
        "motion 1 0 0 0 0 0 0\n"  // a period of 0 is repaired to 50
        "zero 16\n"
        "buttons 1\n"
        "buttons\n"
        "orientation right\n"
        "powerup hello\n");
    ASSERT_TRUE(wait_received(7)) << ::testing::PrintToString(received_lines());
    auto events = received_lines();
    ASSERT_EQ(events.size(), 7u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], motion(2, {10, 20, 30, 40, 50, -60}, 25));
    EXPECT_EQ(events[1], motion(2, {1, 0, 0, 0, 0, 0}, 50));
    EXPECT_EQ(events[2], motion(4, {0, 0, 0, 0, 0, 0}, 16));
    EXPECT_TRUE(events[3].starts_with("type 1 buttons 0 ")) << events[3];
    EXPECT_TRUE(events[4].starts_with("type 1 buttons ")) << events[4];
    EXPECT_TRUE(events[4].find(" 0 axes") != std::string::npos) << events[4];  // all released
    EXPECT_EQ(events[5], "type 7 orientation 1");
    EXPECT_EQ(events[6], "type 5 data @hello\r");

    auto log = server.log_lines();
    auto at =
        std::find(log.begin(), log.end(), "UdCtl: Motion event from Dev layer has a zero period:");
    ASSERT_NE(at, log.end());
    ASSERT_GE(log.end() - at, 9);
    EXPECT_EQ(at[1], "       event type: Motion Event");
    EXPECT_EQ(at[6], "       event Tx:      1 Ty:      0 Tz:      0");
    EXPECT_EQ(at[8], "       event period:      0");
    stop();
    // Shutdown closes the application and tells every transport and the UI layer.
    EXPECT_EQ(server.record_count("trans10.so UdTransCloseHdl probe"), 1u);
    EXPECT_EQ(server.record_count("ui.so VelmoCloseAppHdl probe"), 1u);
    EXPECT_EQ(server.log_lines().back(), "UdCtl: Shutdown successful.");
}

TEST_F(Pipeline, RateLimiterRepeatsHeldMotionAndSendsOneZero) {
    ASSERT_NO_FATAL_FAILURE(start({"-log", "-eps", "20", "-com", "1"}));
    sim->play("motion 100 0 -40 0 0 8 25\n");
    // A held motion of period 25 goes out at every 50 ms tick, rescaled to the tick.
    ASSERT_TRUE(wait_received(3));
    sim->play("buttons 2\n");  // buttons pass at once, between ticks
    ASSERT_TRUE(knt_test::wait_until([&] {
        auto events = received_lines();
        return std::any_of(events.begin(), events.end(),
                           [](const std::string& e) { return e.starts_with("type 1 "); });
    }));
    // All-zero motion becomes one zero event; the ticks of the pause issue nothing more.
    sim->play("zero 30\npause 400\nmotion 10 0 0 0 0 0 100\n");
    const std::string resumed = motion(2, {5, 0, 0, 0, 0, 0}, 50);
    ASSERT_TRUE(knt_test::wait_until([&] {
        auto events = received_lines();
        return std::find(events.begin(), events.end(), resumed) != events.end();
    })) << ::testing::PrintToString(received_lines());

    auto events = received_lines();
    const std::string held = motion(2, {200, 0, -80, 0, 0, 16}, 50);
    const std::string zero = motion(4, {0, 0, 0, 0, 0, 0}, 50);
    std::size_t buttons = 0, zeros = 0;
    std::size_t i = 0;
    for (; i < events.size() && events[i] != zero; ++i) {
        if (events[i].starts_with("type 1 "))
            ++buttons;
        else
            EXPECT_EQ(events[i], held);
    }
    EXPECT_EQ(buttons, 1u);
    for (; i < events.size() && events[i] != resumed; ++i) {
        EXPECT_EQ(events[i], zero);
        ++zeros;
    }
    EXPECT_EQ(zeros, 1u);
    for (; i < events.size(); ++i) EXPECT_EQ(events[i], resumed);
    stop();
}

TEST_F(Pipeline, LostDeviceIsLoggedOnceAndApplicationsAreStillServed) {
    ASSERT_NO_FATAL_FAILURE(start({"-log", "-com", "1"}));
    sim->stop();
    const std::string lost = "UdCtl: Device connection lost, no longer waiting on the device.";
    ASSERT_TRUE(server.wait_for_log(lost));
    EXPECT_EQ(server.command(10, "send 1 0 0 0 0 0 0 0"), UD_OK);
    ASSERT_TRUE(wait_received(1));
    EXPECT_TRUE(process->running());
    stop();
    auto log = server.log_lines();
    EXPECT_EQ(std::count(log.begin(), log.end(), lost), 1);
}

// A USB adapter pulled and plugged back: the line hangs up, its device goes away, and a new
// line appears under the same port-map link. The driver finds the device again by itself and the
// connected application receives its events as before.
TEST_F(Pipeline, AnUnpluggedDeviceIsOpenedAgainWhenPluggedBack) {
    std::error_code ignored;  // no link while unplugged
    ASSERT_NO_FATAL_FAILURE(start({"-log", "-com", "1"}));
    sim->play("motion 1 2 3 4 5 6 20\n");
    ASSERT_TRUE(wait_received(1));
    sim->play("unplug 1500\n");
    ASSERT_TRUE(
        server.wait_for_log("UdCtl: Device connection lost, no longer waiting on the device."));
    // Named with the line it is on now, which the map's link leads to.
    auto back = [&] {
        const std::string line = std::filesystem::read_symlink(env.ports_dir() + "/com1", ignored);
        return "UdCtl: Device Gyrovista 1400 VXT (13) on COM1 (" + line +
               ") is back, waiting on it again.";
    };
    ASSERT_TRUE(knt_test::wait_until([&] {
        const auto log = server.log_lines();
        return std::find(log.begin(), log.end(), back()) != log.end();
    })) << server.log();
    sim->play("motion 7 0 0 0 0 -7 20\n");
    ASSERT_TRUE(wait_received(2)) << server.log();
    auto events = received_lines();
    EXPECT_EQ(events[0], motion(2, {1, 2, 3, 4, 5, 6}, 20));
    EXPECT_EQ(events[1], motion(2, {7, 0, 0, 0, 0, -7}, 20));
    EXPECT_TRUE(process->running());
    stop();
    auto log = server.log_lines();
    EXPECT_EQ(std::count(log.begin(), log.end(), back()), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "UdDev: Gyrovista 1400 opened"), 2);
}

}  // namespace
