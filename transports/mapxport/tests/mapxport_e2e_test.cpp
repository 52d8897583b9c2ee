// The shared-memory protocol end to end: motiond with the real device layers, mapxport and a
// test user-interface layer, the device simulator, and kntmon or requests made here through
// the client library's request channel. Without a display arbitration gives the events to
// kntmon once its grab holds (after five rounds without a foreground window).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>

#include <unistd.h>

#include "fake_services.h"
#include "knt_test/mapxport_suite.h"
#include "knt_test/scoped_env.h"
#include "mapx/ring_reader.h"
#include "mxappdll.h"
#include "plat/library.h"
#include "plat/message.h"
#include "plat/window.h"

namespace {

using mapxport_test::lines_of;

struct SharedMemorySuite : mapxport_test::SuiteFixture {
    // Removes DISPLAY for the length of each test in this suite.
    knt_test::ScopedEnv no_display{"DISPLAY", nullptr};
};

TEST_F(SharedMemorySuite, MonitorPrintsEventsInOrderAsTextAndAsJson) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto text = monitor();
    // mark is passed to after, so only the lines of the events played next are compared.
    const std::size_t mark = prime(*text);
    sim->play("motion 10 20 30 40 50 -60 25\nzero 16\nbuttons 1\nbuttons\n");
    auto lines = after(*text, mark, 4);
    ASSERT_EQ(lines.size(), 4u) << text->stdout_text();
    // Each simulator count gives 32 in the event: 10 gives 320, and -60 gives -1920.
    EXPECT_EQ(lines[0], "motion tx=320 ty=640 tz=960 rx=1280 ry=1600 rz=-1920 period=25");
    EXPECT_EQ(lines[1], "zero period=16");
    EXPECT_TRUE(lines[2].starts_with("button pressed=")) << lines[2];
    // "button pressed=" is 15 characters long, so the substring is the pressed list, and the line
    // must end with the same list as its buttons.
    EXPECT_TRUE(lines[2].ends_with(" released=- buttons=" +
                                   lines[2].substr(15, lines[2].find(' ', 15) - 15)))
        << lines[2];
    EXPECT_TRUE(lines[3].starts_with("button pressed=- released=")) << lines[3];
    EXPECT_TRUE(lines[3].ends_with(" buttons=-")) << lines[3];

    // A second monitor takes over once the first is gone, and stops after its count.
    text->kill(15);
    text->wait();
    // Asks for JSON and an exit after two events. The motion is replayed until the first object
    // appears, because the new monitor gets events only once its grab holds.
    auto json = monitor({"--json", "--count", "2"});
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 0 0 1 0 0 0 30\n");
        return !lines_of(*json).empty();
    }));
    sim->play("zero 20\n");
    EXPECT_EQ(json->wait(), 0) << json->stderr_text();
    auto objects = lines_of(*json);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0],
              R"({"type":"motion","tx":0,"ty":0,"tz":32,"rx":0,"ry":0,"rz":0,"period":30})");
    // The second object may be another copy of the motion, since the loop can play it more than
    // once before the first line shows.
    EXPECT_TRUE(objects[1] == R"({"type":"zero","period":20})" || objects[1] == objects[0])
        << objects[1];
}

TEST_F(SharedMemorySuite, TheLibraryTellsDriverAndDeviceAndDeliversEvents) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    server_test::OwnWindow window;
    ASSERT_EQ(MxInitialize(), MX_OK);
    MxOpenData open{};
    MxOpenWinInit(&open, window.id());
    // Opens with a window of this process, so events arrive as messages to it.
    const MxHandle handle = MxOpen("library", -1, 0, 1, &open);
    ASSERT_NE(handle, 0u) << KntErrorVal;
    EXPECT_EQ(MxSetUiMode(handle, -1), MX_OK);
    EXPECT_EQ(MxGrabDevice(handle, 1), MX_OK);

    MxDriverInfo driverInfo{};
    EXPECT_EQ(MxGetDriverInfo(&driverInfo), MX_OK);
    // The version the driver reports through the library.
    EXPECT_EQ(std::tuple(driverInfo.major, driverInfo.minor, driverInfo.build),
              std::tuple(9, 2, 21));
    EXPECT_STREQ(driverInfo.version, "Kinetra Driver");
    MxDeviceInfo device{};
    EXPECT_EQ(MxGetDeviceInfo(handle, &device), MX_OK);
    EXPECT_EQ(device.deviceType, KNT_DEVICE_NOVA);
    EXPECT_EQ(device.numButtons, 12);
    // A handle next to this one belongs to no connection of this process.
    EXPECT_EQ(MxGetDeviceInfo(handle + 1, &device), MX_BAD_HANDLE);  // not ours
    EXPECT_EQ(MxGetNumDevices(), 1);

    // Events reach the window; the library takes them from the ring in order.
    std::vector<std::int32_t> seen;
    MxMessageData data{};
    KntEvent event{};
    // Drains the message queue and hands each message to MxGetEvent, which reads the ring; only
    // the events' tx values are kept.
    const auto pump = [&] {
        plat::Message m;
        while (plat::peek_message(m)) {
            MxGetEventWinInit(&data, m.message, m.wparam, m.lparam);
            if (MxGetEvent(handle, 0, &data, &event) == MX_IS_EVENT) seen.push_back(event.tx);
        }
    };
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 1 0 0 0 0 0\n");
        pump();
        return !seen.empty();
    }));
    seen.clear();
    sim->play("motion 2 0 0 0 0 0\nmotion 3 0 0 0 0 0\nmotion 4 0 0 0 0 0\n");
    ASSERT_TRUE(knt_test::wait_until([&] {
        pump();
        // Motion 4 gives 4 * 32 = 128, the last of the three.
        return std::find(seen.begin(), seen.end(), 4 * 32) != seen.end();
    }));
    // Values of 32 come from motions of the waiting loop still in transit, so only 64, 96 and 128
    // are compared.
    std::erase(seen, 32);  // priming events still under way
    EXPECT_EQ(seen, (std::vector<std::int32_t>{64, 96, 128}));
    // The descriptor and the non-blocking take are for connections without a window.
    EXPECT_EQ(MxEventFd(handle), -1);
    EXPECT_EQ(MxNextEvent(handle, &event), MX_BAD_VALUE);
    EXPECT_EQ(MxClose(handle), MX_OK);
    EXPECT_TRUE(server.wait_for_log("UdCtl: Closed application library on protocol 30."));
    // After the close the library no longer knows the handle.
    EXPECT_EQ(MxNextEvent(handle, &event), MX_BAD_HANDLE);
    EXPECT_EQ(MxEventFd(handle), -1);
    EXPECT_EQ(KntErrorVal, MX_BAD_HANDLE);
    EXPECT_EQ(MxNextEvent(handle, nullptr), MX_BAD_VALUE);
    MxTerminate();
}

// Thirty-five motions go to a ring nobody reads: 33 fit, the 34th is stored as a zero event, and
// the 35th does not fit at all.
TEST_F(SharedMemorySuite, AnUnreadRingTakes33MotionsThenAZeroEventThenOverflows) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto channel = connect();
    ASSERT_TRUE(channel);
    server_test::OwnWindow window;
    const mapx::OpenReply opened = open(*channel, window.id());
    ASSERT_EQ(opened.status, UD_OK);
    const auto token = static_cast<std::int32_t>(opened.handle);
    // The grab is needed for this connection to receive the device's events once arbitration
    // allows.
    EXPECT_EQ(ask(*channel, mapx::kGrabDevice, words({token, 1})), (std::pair{1, 0}));
    auto map = plat::SharedMemory::open(mapx::connection_map_name(opened.index));
    ASSERT_TRUE(map);
    auto& ring = *static_cast<mapx::ConnectionMap*>(map->data());
    std::vector<plat::LParam> messages;
    const auto pump = [&] {
        plat::Message m;
        while (plat::peek_message(m))
            if (m.message == opened.message) messages.push_back(m.lparam);
    };
    // Past the rounds without a foreground window, and everything played so far read.
    KntEvent event{};
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 1 0 0 0 0 0\n");
        // Loops until arbitration gives this connection the events and a record can be read.
        return mapx::read_record(ring, event) == mapx::RingRead::event;
    }));
    sim->play("motion 5 0 0 0 0 0\n");
    std::uint16_t marker = 0;
    ASSERT_TRUE(knt_test::wait_until([&] {
        // marker receives the sequence number of the record with tx 5 * 32 = 160.
        return mapx::read_record(ring, event, &marker) == mapx::RingRead::event && event.tx == 160;
    }));
    // Its message too: every message before it belongs to what was read.
    ASSERT_TRUE(knt_test::wait_until([&] {
        pump();
        // Waits for that record's window message, whose lparam is 0x20000 plus the sequence; the
        // list is then cleared, so the next 35 messages start at index 0.
        return std::find(messages.begin(), messages.end(), 0x20000u + marker) != messages.end();
    }));
    messages.clear();

    std::string motions;
    for (int i = 0; i < 35; ++i) motions += "motion 2 0 0 0 0 0 20\n";
    sim->play(motions);
    ASSERT_TRUE(knt_test::wait_until([&] {
        pump();
        return messages.size() >= 35;
    })) << messages.size();
    ASSERT_EQ(messages.size(), 35u);
    const plat::LParam first = messages[0] & 0xFFFF;
    // With first = 100, messages 0 to 32 carry 0x20000 + 100 up to 0x20000 + 132.
    for (std::size_t i = 0; i < 33; ++i) EXPECT_EQ(messages[i], 0x20000 + first + i) << i;
    EXPECT_EQ(messages[33], 0x40000 + first + 33);  // written as a zero event
    EXPECT_EQ(messages[34], 0x40000 + first + 33);  // overflow: the previous sequence number
    for (int i = 0; i < 33; ++i) {
        ASSERT_EQ(mapx::read_record(ring, event), mapx::RingRead::event);
        EXPECT_EQ(std::tuple(event.type, event.tx, event.period),
                  std::tuple(MX_MOTION_EVENT, 64, 20));
    }
    // Only 33 motions are in the ring: the 34th became this zero record, and the 35th left
    // nothing.
    ASSERT_EQ(mapx::read_record(ring, event), mapx::RingRead::event);
    EXPECT_EQ(std::tuple(event.type, event.tx, event.period), std::tuple(MX_ZERO_EVENT, 0, 50));
    EXPECT_EQ(mapx::read_record(ring, event), mapx::RingRead::empty);
}

// Whether the monitor still prints what the device sends after the test's requests.
void expect_still_served(mapxport_test::SuiteFixture& suite, const knt_test::Process& victim) {
    // Counts the lines printed so far, then plays a motion until one more appears.
    const std::size_t before = lines_of(victim).size();
    EXPECT_TRUE(knt_test::wait_until([&] {
        suite.sim->play("motion 3 3 3 3 3 3\n");
        return lines_of(victim).size() > before;
    })) << victim.stderr_text();
}

TEST_F(SharedMemorySuite, AnOpenNamingAnotherProcesssWindowTakesNothing) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto victim = monitor();
    prime(*victim);
    const plat::Window theirs = plat::find_window("Kinetra Monitor");
    ASSERT_NE(theirs, plat::kNoWindow);
    auto channel = connect();
    ASSERT_TRUE(channel);
    // In this process's name, and in the name of the window's owner: neither gets a connection.
    const std::uint32_t ours = static_cast<std::uint32_t>(::getpid());
    const std::uint32_t owner = plat::window_process(theirs);
    // The first open names another process's window in this process's name; the second claims the
    // window's owner, which already holds the monitor's connection.
    for (std::uint32_t process : {ours, owner}) {
        const mapx::OpenReply opened = open(*channel, theirs, process);
        EXPECT_EQ(opened.handle, 0u);
        EXPECT_EQ(opened.index, -1);
        EXPECT_NE(opened.status, UD_OK);
    }
    // Builds the log line expected for each refusal.
    const auto refused = [&](const std::string& why, std::uint32_t process) {
        return "mapxport: Open refused: " + why + " (window " + std::to_string(theirs) +
               ", process " + std::to_string(process) + ")";
    };
    EXPECT_TRUE(
        server.wait_for_log(refused("the window is not the requesting process's own", ours)))
        << server.log();
    EXPECT_TRUE(server.wait_for_log(refused("the process already has a connection", owner)));
    expect_still_served(*this, *victim);
}

TEST_F(SharedMemorySuite, OpensNamingTheDriversWindowLeaveRoomForClients) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    const plat::Window drivers = plat::find_window("Kinetra Driver Class");
    ASSERT_NE(drivers, plat::kNoWindow);
    auto channel = connect();
    ASSERT_TRUE(channel);
    // 200 opens name the driver's own window, half claiming process 0 and half the driver's
    // process.
    int served = 0;
    for (int i = 0; i < 100; ++i)
        for (std::uint32_t process : {0u, plat::window_process(drivers)})
            served += open(*channel, drivers, process).handle != 0 ? 1 : 0;
    EXPECT_LE(served, 1);  // the driver's process has one record, and it serves one connection
    // A real client can still connect after all those opens.
    auto client = monitor();
    prime(*client);
}

TEST_F(SharedMemorySuite, ATokenOfAnotherClientActsOnNothing) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto victim = monitor();
    prime(*victim);
    auto channel = connect();
    ASSERT_TRUE(channel);
    server_test::OwnWindow own;
    const mapx::OpenReply opened = open(*channel, own.id());
    ASSERT_NE(opened.handle, 0u);
    // Neighbours of this client's token, as a client that counts would try them.
    for (std::int32_t step = -3; step <= 3; ++step) {
        if (step == 0) continue;
        // The step is added in unsigned arithmetic, so tokens near 0 or near the top wrap instead
        // of overflowing.
        const auto guess =
            static_cast<std::int32_t>(opened.handle + static_cast<std::uint32_t>(step));
        // Each guess gets {1, 2} and its close gets UD_OK, while the monitor's connection keeps
        // working.
        EXPECT_EQ(ask(*channel, mapx::kGrabDevice, words({guess, 1})), (std::pair{1, 2}));
        EXPECT_EQ(channel->call(mapx::kClose, words({guess}), nullptr), UD_OK);
    }
    expect_still_served(*this, *victim);
}

// The C example without a window: every event in order, then the end of the driver, whether it
// shut down or died, and the events of the next driver on the same connection.
struct PollingClient : mapxport_test::SuiteFixture, ::testing::WithParamInterface<bool> {};

TEST_P(PollingClient, GetsEveryEventAndFollowsTheDriverAcrossARestart) {
    // The parameter chooses a SIGKILL of the driver over a shutdown through the server; either way
    // the client must print "driver stopped" and "driver back" exactly once and keep running.
    const bool killed = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_driver());
    // The example client, which has no window.
    knt_test::Process client(server_test::test_dir() + "/poll_client", {});
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 1 0 0 0 0 0\n");
        return client.stdout_text().find("motion 32 ") != std::string::npos;
    })) << client.stdout_text()
        << client.stderr_text();
    sim->play("motion 2 0 0 0 0 0\nmotion 3 0 0 0 0 0\nmotion 4 0 0 0 0 0\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(knt_test::wait_until([&] {
        lines = lines_of(client);
        // Waits for the line of motion 4, 4 * 32 = 128.
        return !lines.empty() && lines.back().starts_with("motion 128 ");
    })) << client.stdout_text();
    // Drops status lines and the 32s from the waiting loop.
    std::erase_if(lines, [](const std::string& line) {
        return !line.starts_with("motion ") || line.starts_with("motion 32 ");
    });
    ASSERT_EQ(lines.size(), 3u) << client.stdout_text();
    // Only the first two are compared; the third is the 128 line waited for above.
    EXPECT_TRUE(lines[0].starts_with("motion 64 0 0 0 0 0 "));
    EXPECT_TRUE(lines[1].starts_with("motion 96 0 0 0 0 0 "));
    if (killed) {
        driver->kill(9);
    } else {
        // A clean shutdown through the server.
        EXPECT_EQ(server.run({"-shutdown"}), 0);
    }
    driver->wait();
    EXPECT_TRUE(knt_test::wait_until([&] { return lines_of(client).back() == "driver stopped"; }))
        << client.stdout_text();

    ASSERT_NO_FATAL_FAILURE(start_driver());
    ASSERT_TRUE(knt_test::wait_until([&] { return lines_of(client).back() == "driver back"; }))
        << client.stdout_text() << client.stderr_text();
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 5 0 0 0 0 0\n");
        // Motion 5 of the new driver gives 160.
        return lines_of(client).back().starts_with("motion 160 0 0 0 0 0 ");
    })) << client.stdout_text();
    EXPECT_TRUE(client.running());
    lines = lines_of(client);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "driver stopped"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "driver back"), 1);
    EXPECT_EQ(client.stderr_text(), "");
}
INSTANTIATE_TEST_SUITE_P(ShutDownOrKilled, PollingClient, ::testing::Bool());

// kntmon says when the driver stops and when one serves again, and goes on printing; with
// --no-wait it ends instead.
TEST_F(SharedMemorySuite, MonitorWaitsForTheNextDriverAndGoesOn) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto events = monitor();
    prime(*events);
    auto ending = monitor({"--no-wait"});
    // Both monitors have connected once the open line appears twice in the server log, that is,
    // once its first and last occurrences differ.
    ASSERT_TRUE(knt_test::wait_until([&] {
        const std::string log = server.log();
        const std::string opened = "application: kntmon(";
        return log.find(opened) != log.rfind(opened);
    })) << server.log();
    EXPECT_EQ(server.run({"-shutdown"}), 0);
    driver->wait();
    // The monitor started with --no-wait ends with status 3.
    EXPECT_EQ(ending->wait(), 3);
    EXPECT_EQ(ending->stderr_text(), "kntmon: the driver stopped\n");
    EXPECT_TRUE(knt_test::wait_until([&] {
        return events->stderr_text() == "kntmon: driver stopped, waiting for it\n";
    })) << events->stderr_text();

    // The monitor that waits announces the new driver and then prints its events.
    ASSERT_NO_FATAL_FAILURE(start_driver());
    EXPECT_TRUE(knt_test::wait_until([&] {
        return events->stderr_text() ==
               "kntmon: driver stopped, waiting for it\nkntmon: driver back\n";
    })) << events->stderr_text();
    EXPECT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 0 0 0 0 0 1 20\n");
        // rz 1 gives 32.
        return lines_of(*events).back() == "motion tx=0 ty=0 tz=0 rx=0 ry=0 rz=32 period=20";
    })) << events->stdout_text();
}

// The Python module from the source tree on the library of the build tree: misuse is told,
// events print as kntmon prints them, and the driver's end is seen.
TEST_F(SharedMemorySuite, ThePythonModuleGetsEventsTellsMisuseAndSeesTheDriversEnd) {
    // The module comes from the source tree and its library from the build tree.
    knt_test::ScopedEnv path{"PYTHONPATH", KNT_PYTHON_DIR};
    knt_test::ScopedEnv library{"LD_LIBRARY_PATH", knt_test::suite_dir()};
    ASSERT_NO_FATAL_FAILURE(start_driver());
    knt_test::Process closed("/usr/bin/python3", {KNT_PYTHON_DIR "/tests/closed_connection.py"});
    EXPECT_EQ(closed.wait(), 0) << closed.stderr_text();
    const std::string badHandle = "2 Invalid Kinetra handle.\n";
    // Each of the script's three misuses prints this line before done.
    EXPECT_EQ(closed.stdout_text(), badHandle + badHandle + badHandle + "done\n");

    knt_test::Process events("/usr/bin/python3", {"-m", "kinetra"});
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 1 0 0 0 0 0\n");
        return events.stdout_text().find("motion tx=32 ") != std::string::npos;
    })) << events.stderr_text();
    sim->play("motion 2 0 0 0 0 0\nmotion 3 0 0 0 0 0\n");
    ASSERT_TRUE(knt_test::wait_until([&] {
        // Reaching tx=96 means motion 2 was printed as well.
        return events.stdout_text().find("motion tx=96 ") != std::string::npos;
    })) << events.stdout_text();
    EXPECT_NE(events.stdout_text().find("motion tx=64 ty=0 tz=0 rx=0 ry=0 rz=0 period="),
              std::string::npos);
    EXPECT_EQ(server.run({"-shutdown"}), 0);
    driver->wait();
    // The shutdown ends the module's event printer with status 3.
    EXPECT_EQ(events.wait(), 3);
    EXPECT_EQ(events.stderr_text(), "kinetra: the driver shut down\n");
}

// A Python program keeps its connection across a driver's restart: the end is raised once,
// then the next driver's events arrive.
TEST_F(SharedMemorySuite, APythonConnectionFollowsTheDriverAcrossARestart) {
    knt_test::ScopedEnv path{"PYTHONPATH", KNT_PYTHON_DIR};
    knt_test::ScopedEnv library{"LD_LIBRARY_PATH", knt_test::suite_dir()};
    ASSERT_NO_FATAL_FAILURE(start_driver());
    knt_test::Process follower("/usr/bin/python3", {KNT_PYTHON_DIR "/tests/follow_driver.py"});
    // The last line printed, or an empty string before the first.
    const auto last = [&] {
        const auto lines = lines_of(follower);
        return lines.empty() ? std::string() : lines.back();
    };
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 1 0 0 0 0 0\n");
        return last() == "32";
    })) << follower.stdout_text()
        << follower.stderr_text();
    EXPECT_EQ(server.run({"-shutdown"}), 0);
    driver->wait();
    EXPECT_TRUE(knt_test::wait_until([&] { return last() == "stopped"; }))
        << follower.stdout_text();
    ASSERT_NO_FATAL_FAILURE(start_driver());
    EXPECT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 2 0 0 0 0 0\n");
        return last() == "64";
    })) << follower.stdout_text()
        << follower.stderr_text();
    const auto lines = lines_of(follower);
    // "stopped" appears once for the one shutdown.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "stopped"), 1);
    EXPECT_EQ(follower.stderr_text(), "");
}

// What `cmake --install --component mxappdll` alone gives a program outside the suite: a C
// program built with pkg-config and the Python module each get every event of the device in
// order, and both, connected side by side, learn that the driver shut down. The driver gives the
// device to one application at a time: first the Python program alone, then the C program
// while the Python program is connected too (and gets nothing).
TEST_F(SharedMemorySuite, ClientsBuiltFromTheInstalledKitGetEveryEventAndTheDriversEnd) {
    // The component is installed into a prefix, and the example is compiled against that prefix's
    // pkg-config file, so neither client uses the build tree.
    const std::string prefix = env.root() + "/prefix";
    ASSERT_EQ(std::system(("cmake --install " KNT_BUILD_DIR " --prefix " + prefix +
                           " --component mxappdll >/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("cc -std=c99 -D_POSIX_C_SOURCE=200809L -o " + prefix +
                           "/poll_client " KNT_EXAMPLES_DIR "/poll_client.c $(PKG_CONFIG_PATH=" +
                           prefix + "/lib/pkgconfig pkg-config --cflags --libs mxappdll)")
                              .c_str()),
              0);
    knt_test::ScopedEnv path{"PYTHONPATH", prefix + "/lib/python3/dist-packages"};
    ASSERT_NO_FATAL_FAILURE(start_driver());
    const auto seen = [](const knt_test::Process& p, const std::string& text) {
        return p.stdout_text().find(text) != std::string::npos;
    };
    // What follows the first line starting with `marker`.
    const auto after_marker = [](std::vector<std::string> lines, const std::string& marker) {
        auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.starts_with(marker); });
        return std::vector<std::string>(at == lines.end() ? at : at + 1, lines.end());
    };
    const std::string events =
        "motion 9 0 0 0 0 0 10\nmotion 0 2 0 0 0 0 20\nbuttons 1\nbuttons\nzero 15\n"
        "motion 0 0 0 0 0 -3 30\n";
    {
        knt_test::Process python("/usr/bin/python3", {"-m", "kinetra"});
        ASSERT_TRUE(knt_test::wait_until([&] {
            sim->play("motion 1 0 0 0 0 0 10\n");
            return seen(python, "motion tx=32 ");
        })) << python.stderr_text();
        sim->play(events);
        ASSERT_TRUE(knt_test::wait_until([&] { return seen(python, "rz=-96 period=30"); }))
            << python.stdout_text();
        // Motion 9 gives 288; the five events after it are compared.
        const auto lines = after_marker(lines_of(python), "motion tx=288 ");
        ASSERT_EQ(lines.size(), 5u) << python.stdout_text();
        EXPECT_EQ(lines[0], "motion tx=0 ty=64 tz=0 rx=0 ry=0 rz=0 period=20");
        EXPECT_TRUE(lines[1].starts_with("button pressed=")) << lines[1];
        EXPECT_TRUE(lines[2].starts_with("button pressed=- released=")) << lines[2];
        EXPECT_EQ(lines[3], "zero period=15");
        EXPECT_EQ(lines[4], "motion tx=0 ty=0 tz=0 rx=0 ry=0 rz=-96 period=30");
        python.kill(SIGINT);  // it closes its connection and ends
        EXPECT_EQ(python.wait(), 0);
    }
    // With the Python program gone, the C example connects and gets the events.
    knt_test::Process c(prefix + "/poll_client", {});
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 1 0 0 0 0 0 10\n");
        return seen(c, "motion 32 0 0 0 0 0 10\n");
    })) << c.stdout_text()
        << c.stderr_text();
    knt_test::Process python("/usr/bin/python3", {"-m", "kinetra"});
    // Counts the server's log lines for applications of that name. The first Python program's line
    // counts too, so 2 means the second one has connected.
    const auto pythonOpens = [&] {
        const std::string log = server.log();
        std::size_t count = 0;
        for (auto at = log.find("application: python3"); at != std::string::npos;
             at = log.find("application: python3", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(knt_test::wait_until([&] { return pythonOpens() == 2; })) << server.log();
    sim->play(events);
    ASSERT_TRUE(knt_test::wait_until([&] { return seen(c, "motion 0 0 0 0 0 -96 30\n"); }))
        << c.stdout_text();
    const auto lines = after_marker(lines_of(c), "motion 288 ");
    ASSERT_EQ(lines.size(), 5u) << c.stdout_text();
    EXPECT_EQ(lines[0], "motion 0 64 0 0 0 0 20");
    // The C example prints button lines as hex values.
    EXPECT_TRUE(lines[1].starts_with("button 0x") && lines[1].ends_with(" 0x0")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("button 0x0 0x0 0x")) << lines[2];
    EXPECT_EQ(lines[3], "zero 15");
    EXPECT_EQ(lines[4], "motion 0 0 0 0 0 -96 30");

    EXPECT_EQ(server.run({"-shutdown"}), 0);
    driver->wait();
    // The Python program printed no events, since the device went to the C program, and it ends
    // with status 3 at the shutdown.
    EXPECT_EQ(python.wait(), 3);
    EXPECT_EQ(python.stdout_text(), "");
    EXPECT_EQ(python.stderr_text(), "kinetra: the driver shut down\n");
    EXPECT_TRUE(knt_test::wait_until([&] { return lines_of(c).back() == "driver stopped"; }))
        << c.stdout_text();
}

TEST_F(SharedMemorySuite, MonitorWithoutDriverSaysSoAndFails) {
    auto alone = monitor();
    // Without a driver the monitor ends with status 2.
    EXPECT_EQ(alone->wait(), 2);
    EXPECT_EQ(alone->stderr_text(), "kntmon: no Kinetra driver is running (start motiond first)\n");
}

TEST_F(SharedMemorySuite, RequestsAreAnsweredAndRefusedAsTheProtocolSays) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto channel = connect();
    ASSERT_TRUE(channel);
    using Expect = std::pair<std::int32_t, std::int32_t>;
    // Each pair checks what ask returns for one request: a matching version, a newer major
    // version, a version one word short, an unknown code, and a data-mode request.
    EXPECT_EQ(ask(*channel, mapx::kVersionCheck, words({1, 0})), (Expect{1, 0}));
    EXPECT_EQ(ask(*channel, mapx::kVersionCheck, words({2, 0})), (Expect{1, -1}));
    EXPECT_EQ(ask(*channel, mapx::kVersionCheck, words({1})), (Expect{-13, 0}));
    EXPECT_EQ(ask(*channel, 77, {}), (Expect{-14, 0}));
    EXPECT_EQ(ask(*channel, mapx::kSetDataMode, words({0})), (Expect{-16, 0}));
    EXPECT_TRUE(server.wait_for_log("mapxport: Memory map underflow error"));
}

TEST_F(SharedMemorySuite, ShutdownTellsEveryConnectedWindowAndClearsTheStamp) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto channel = connect();
    ASSERT_TRUE(channel);
    auto area = plat::SharedMemory::open(mapx::kRequestAreaName);
    ASSERT_TRUE(area);
    // A reference into this process's mapping, so it reads the stamp live after the driver ends.
    const auto& stamp = static_cast<const mapx::RequestArea*>(area->data())->stamp;
    EXPECT_NE(mapx::load(stamp), 0u);
    // A connection of this process and one of kntmon's.
    server_test::OwnWindow own;
    const mapx::OpenReply opened = open(*channel, own.id());
    ASSERT_EQ(opened.status, UD_OK);
    // --no-wait makes the monitor end at the shutdown.
    auto events = monitor({"--no-wait"});
    prime(*events);
    EXPECT_EQ(server.run({"-shutdown"}), 0);
    EXPECT_EQ(driver->wait(), 0);
    const plat::MessageId message = plat::register_message(mapx::kMessageName);
    std::vector<std::pair<plat::Window, plat::WParam>> told;
    plat::Message m;
    // Collects shutdown messages from this process's queue until at least one has arrived.
    knt_test::wait_until([&] {
        while (plat::peek_message(m))
            if (m.message == message && m.lparam == mapx::kShutdownLParam)
                told.emplace_back(m.window, m.wparam);
        return !told.empty();
    });
    told.erase(std::unique(told.begin(), told.end()), told.end());  // told once or twice
    // Only this process's window is expected, with its connection index as wparam.
    EXPECT_EQ(told, (std::vector<std::pair<plat::Window, plat::WParam>>{
                        {own.id(), static_cast<plat::WParam>(opened.index)}}));
    EXPECT_EQ(events->wait(), 3);
    EXPECT_EQ(events->stderr_text(), "kntmon: the driver stopped\n");
    EXPECT_EQ(mapx::load(stamp), 0u);
    // A zero stamp makes the library answer that there is no driver.
    EXPECT_EQ(channel->call(mapx::kGetNumDevices, {}, nullptr), UD_NO_DRIVER);
}

TEST_F(SharedMemorySuite, ASecondDriversLayerIsNotEnabled) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    // Clears what earlier loads logged, so log.back() is the last line of this start.
    mapxport_test::fake() = {};
    plat::Library second = plat::Library::load(knt_test::suite_dir() + "/UdTrans/mapxport.so");
    auto init = second.function<UdTransInitFn>("UdTransInit");
    ASSERT_NE(init, nullptr);
    UdCtlTable table = mapxport_test::fake_table();
    std::int32_t failed = 0;
    // The serving lock held by the running driver makes the second layer stop before any core is
    // made.
    EXPECT_EQ(init(&table, nullptr, nullptr, nullptr, &failed), plat::kNoHandle);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(mapxport_test::fake().log.back(),
              "mapxport: Could not get a Kinetra 8.0 wait handle\n");
    auto channel = connect();  // the first driver still serves
    ASSERT_TRUE(channel);
    EXPECT_EQ(ask(*channel, mapx::kGetNumDevices, {}), (std::pair{1, 1}));
}

TEST_F(SharedMemorySuite, AClientKilledInTheMiddleOfARequestBlocksNobody) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto channel = connect();
    ASSERT_TRUE(channel);
    for (const char* mode : {"hold", "pending"}) {
        SCOPED_TRACE(mode);
        // hold leaves the client lock taken with half a request; pending also pokes the driver
        // with a request that wants a reply.
        knt_test::Process stuck(server_test::test_dir() + "/mapxport_stuck_client", {mode});
        ASSERT_TRUE(knt_test::wait_until([&] { return stuck.stdout_text() == "stuck\n"; }))
            << stuck.stderr_text();
        // SIGKILL, so the client never releases anything itself.
        stuck.kill(9);
        stuck.wait();
        // The answer is this request's own, not the one the dead client asked for.
        EXPECT_EQ(ask(*channel, mapx::kGetNumDevices, {}), (std::pair{1, 1}));
        EXPECT_EQ(ask(*channel, mapx::kTransportParameters, {}), (std::pair{1, 512}));
    }
    auto events = monitor();
    prime(*events);
}

TEST_F(SharedMemorySuite, ADriverKilledLeavesNothingThatStopsTheNext) {
    ASSERT_NO_FATAL_FAILURE(start_driver());
    auto old = connect();  // holds the request area, with the stamp, past the driver's death
    ASSERT_TRUE(old);
    auto events = monitor({"--no-wait"});
    prime(*events);
    driver->kill(9);
    driver->wait();
    // The dead driver's stamp is still in the area, yet nobody answers.
    EXPECT_EQ(old->call(mapx::kGetNumDevices, {}, nullptr), UD_NO_DRIVER);

    ASSERT_NO_FATAL_FAILURE(start_driver());
    // The new driver finds the stamp while no process holds the serving lock.
    EXPECT_TRUE(server.wait_for_log(
        "mapxport: Found the stamp of a driver that ended; serving in its place"));
    // The monitor of the dead driver notices, whether it asks before or after the new one came.
    EXPECT_EQ(events->wait(), 3);
    EXPECT_EQ(events->stderr_text(), "kntmon: the driver stopped\n");
    EXPECT_EQ(old->call(mapx::kGetNumDevices, {}, nullptr), UD_NO_DRIVER);  // a new stamp
    auto channel = connect();
    ASSERT_TRUE(channel);
    // A new channel talks to the new driver.
    EXPECT_EQ(ask(*channel, mapx::kVersionCheck, words({1, 0})), (std::pair{1, 0}));
    auto next = monitor();
    prime(*next);
}

}  // namespace
