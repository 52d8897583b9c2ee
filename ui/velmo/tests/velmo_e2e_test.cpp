// The layer in the real server, end to end: the device simulator, the real device layers, a
// recording transport standing for the application, and the layer's own profiles. Without a
// display the layer runs headless and the application holds a grab to own the device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devsim/runner.h"
#include "knt_test/server_fixture.h"
#include "velmo_server_dir.h"

namespace {

namespace fs = std::filesystem;

struct Received {
    int type = 0;
    unsigned pressed = 0;
    int axes[6] = {};
};

// "type T buttons L C P R axes X Y Z R U V period N" as the test transport records it.
Received parse(const std::string& line) {
    Received r;
    std::istringstream in(line);
    std::string word;
    unsigned last = 0, current = 0, released = 0;
    in >> word >> r.type;
    if (in >> word && word == "buttons") {
        in >> last >> current >> r.pressed >> released >> word;
        for (int& axis : r.axes) in >> axis;
    }
    return r;
}

struct VelmoEndToEnd : server_test::ServingTest {
    std::unique_ptr<devsim::Runner> sim;

    void SetUp() override {
        // A locale folder of the test's own, so that the shipped profiles do not take part.
        velmo_test::add_velmo(
            server, {{"any.scg", velmo_test::kAnyProfile},
                     {"shaped.scg",
                      knt_test::read_file(std::string(KNT_VELMO_TEST_DATA) + "/shaped.scg")}});

        sim = std::make_unique<devsim::Runner>(env.root(), "1400");
        ASSERT_TRUE(sim->ready());
        server.add_real_device_layers();
        // Keystroke events too (bit 8), beside the standard set.
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\nmask=502\n");
        process = server.start({"-log", "-com", "1"});
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Kinetra  UI v1.0) initialized."))
            << server.log();
        ASSERT_NO_FATAL_FAILURE(connect_application());
        ASSERT_TRUE(knt_test::wait_until([&] {
            server.command(10, "send 6 0 0 0 0 0 0 0");
            return server.log().find(
                       "Velmo->VelmoSetAppHdl: VELMO_E2E_TEST uses profile "
                       "shaped.scg") != std::string::npos;
        })) << server.log();
        mark = server.record().size();
    }

    std::vector<Received> received() const {
        std::vector<Received> out;
        for (const std::string& line : received_lines()) out.push_back(parse(line));
        return out;
    }

    // Plays `script` and returns the first event of `type` that arrives after it.
    Received next(const std::string& script, int type) {
        mark = server.record().size();
        sim->play(script);
        Received found;
        EXPECT_TRUE(knt_test::wait_until([&] {
            for (const Received& r : received())
                if (r.type == type) {
                    found = r;
                    return true;
                }
            return false;
        })) << "no event of type "
            << type << " after " << script;
        return found;
    }
};

TEST_F(VelmoEndToEnd, TheApplicationsProfileShapesMotionAndMapsButtons) {
    // The axis map sends the device's X to the application's Y; the dead zone swallows small
    // pushes.
    const Received push = next("motion 2500 0 0 0 0 0\n", 2);
    EXPECT_EQ(push.axes[0], 0);
    EXPECT_GT(push.axes[1], 0);
    const Received small = next("zero\nmotion 250 0 0 0 0 0\n", 2);
    for (int axis : small.axes) EXPECT_EQ(axis, 0);

    // Button 1 is the application's button 1; button 2 types a key sequence instead.
    EXPECT_EQ(next("zero\nbuttons 1\n", 1).pressed, 1u << 1);
    next("buttons\n", 1);
    next("buttons 2\n", 8);
    sim->play("buttons\n");

    // A sensitivity step up makes the same push larger.
    sim->play("buttons 3\n");
    ASSERT_TRUE(server.wait_for_log("UdDev: Beeping the device"));
    sim->play("buttons\n");
    const Received stronger = next("motion 2500 0 0 0 0 0\n", 2);
    EXPECT_GT(stronger.axes[1], push.axes[1]);

    // Translations off: the push is gone, a twist still arrives.
    sim->play("zero\nbuttons 4\nbuttons\n");
    const Received off = next("motion 2500 0 0 0 0 0\n", 2);
    for (int axis : off.axes) EXPECT_EQ(axis, 0);
    const Received twist = next("zero\nmotion 0 0 0 500 0 0\n", 2);
    EXPECT_NE(twist.axes[3], 0);

    // Shift: the next press of button 1 uses the shifted bank (the application's button 9).
    sim->play("zero\nbuttons 5\nbuttons\n");
    EXPECT_EQ(next("buttons 1\n", 1).pressed, 1u << 9);
    next("buttons\n", 1);
    EXPECT_EQ(next("buttons 1\n", 1).pressed, 1u << 1);

    // The sensitivity step is an unsaved change: the layer asks about it when the application
    // goes; nobody answers (the box's default is No) and nothing is written.
    const std::string window = std::to_string(app.id());
    EXPECT_EQ(server.command(10, "close " + window), UD_OK);
    ASSERT_TRUE(knt_test::wait_until([&] {
        return knt_test::read_file(env.msgbox_log()).find("question") != std::string::npos;
    })) << knt_test::read_file(env.msgbox_log());
    EXPECT_FALSE(fs::exists(env.user_profiles()));
    stop();
    EXPECT_NE(server.log().find("Velmo->TermDLL: TermDLL Complete"), std::string::npos);
}

// The executable's profile was found by its EXECUTABLES, not chosen: storing it would hide a
// profile the user adds for the program later. (A choice in the panel is stored: the window
// tests show it.)
TEST_F(VelmoEndToEnd, AProfileFoundForTheExecutableIsNotStoredAsItsChoice) {
    stop();
    const std::string settings = knt_test::read_file(env.user_settings());
    EXPECT_EQ(settings.find("shaped.scg"), std::string::npos) << settings;
}

// The layer learns from the driver when the device is lost and when it is back, also where
// the port itself never goes away, so that the tray can say so.
TEST_F(VelmoEndToEnd, TheLayerIsToldWhenTheDeviceIsLostAndBack) {
    sim->play("unplug 1500\n");
    const std::string lost = "Velmo->Device: The driver lost the device.";
    const std::string back = "Velmo->Device: The driver waits on the device again.";
    ASSERT_TRUE(knt_test::wait_until([&] {
        const std::string log = server.log();
        const auto at = log.find(lost);
        return at != std::string::npos && log.find(back, at) != std::string::npos;
    })) << server.log();
}

}  // namespace
