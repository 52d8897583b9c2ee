// novadev against the device simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>

#include "layer_harness.h"

namespace {

using layer_harness::log_count;

// Counts exact matches only, so "BCcA" does not count as "BCcC".
std::size_t count_of(const std::vector<std::string>& commands, const std::string& command) {
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

struct NovaFixture : layer_harness::DeviceTest {
    NovaFixture() : DeviceTest("novadev") {}

    // How the layer names the simulator's port while it runs: "COM1 (/dev/pts/3)".
    std::string com1() const {
        // Resolves the link that maps COM1 to the simulator's pseudo-terminal, matching how the
        // layer names the port in its log lines.
        return "COM1 (" + std::filesystem::read_symlink(env.ports_dir() + "/com1").string() + ")";
    }
};

TEST_F(NovaFixture, IdentifiesTheDeviceAndSetsItUpPerCommandLine) {
    struct Case {
        const char* command_line;
        std::vector<std::string> setup;
    };
    // Each command line yields its own set-up. The simulator records commands without their
    // carriage return.
    const Case cases[] = {
        {"motiond", {"M", "YC", "\""}},
        {"motiond -curve245 -norezero", {"M", "AD", "\""}},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(open_device("1400L", c.command_line));
        EXPECT_EQ(info.deviceType, 13);
        EXPECT_EQ(info.numButtons, 12);
        EXPECT_STREQ(info.deviceName, "Gyrovista 1400");
        EXPECT_EQ(info.orientation, 0);
        EXPECT_EQ(info.versionMajor, 3);
        EXPECT_EQ(info.versionMinor, 6);
        EXPECT_EQ(std::string(info.firmware).size(), 81u);
        EXPECT_EQ(std::string(info.firmware).substr(0, 20), "1 Gyrovista 1400 VXT");
        // The open fills in both handles, and the wait handle doubles as the overlapped event.
        EXPECT_NE(info.waitHandle, plat::kNoHandle);
        EXPECT_EQ(info.overlapped.event, info.waitHandle);
        EXPECT_NE(info.commHandle, plat::kNoHandle);

        // The open's identification query comes first, then the set-up, whose last command is a
        // second query. Waiting for two queries therefore ensures the whole set-up has arrived.
        std::vector<std::string> expected{"\""};
        expected.insert(expected.end(), c.setup.begin(), c.setup.end());
        ASSERT_TRUE(sim->wait_for_command("\"", 2));
        EXPECT_EQ(sim->commands(), expected) << c.command_line;
        EXPECT_EQ(log_count("UdDev: Opening Gyrovista 1400 device on serial port " + com1() + "\n"),
                  1u);
        EXPECT_EQ(log_count("UdDev: Gyrovista 1400 opened\n"), 1u);

        UdDeviceInfo again{};
        EXPECT_EQ(layer.open(&again), UD_OK);  // already open: the record stays untouched
        EXPECT_EQ(again.deviceType, 0);
        EXPECT_EQ(layer.close(), UD_OK);
        // A second close reports UD_NOT_OPEN, and the closing line is logged only once.
        EXPECT_EQ(layer.close(), UD_NOT_OPEN);
        EXPECT_EQ(log_count("UdDev: Closing Gyrovista 1400 on serial port " + com1() + "\n"), 1u);
    }
}

TEST_F(NovaFixture, ADeviceThatAnswersPartlyAtFirstIsFoundLater) {
    ASSERT_NO_FATAL_FAILURE(start_simulator("1400"));
    // The simulator first gives only part of the identification answer, so the layer must query
    // again. Orientation 1 is the right-hand model's value.
    sim->play("partial 50");
    ASSERT_EQ(layer.start(), UD_OK);
    ASSERT_EQ(layer.open_port("COM1:", info), UD_OK);
    EXPECT_EQ(info.orientation, 1);
    auto commands = sim->commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "\"");
    EXPECT_EQ(commands[1], "\"");  // the second query, not yet a set-up command
    layer.close();
}

TEST_F(NovaFixture, MissingPortFailsAndAGoodOneOpensAfterwards) {
    // A device runs on COM2, while COM7 links to a path that does not exist.
    devsim::Runner on_com2(env.root(), "1400", {}, 2);
    ASSERT_TRUE(on_com2.ready());
    ASSERT_EQ(::symlink((env.root() + "/unplugged").c_str(), (env.ports_dir() + "/com7").c_str()),
              0);
    ASSERT_EQ(layer.start(), UD_OK);
    // The failed open leaves no wait handle. Every call after it reports UD_NOT_OPEN until COM2
    // opens normally.
    EXPECT_EQ(layer.open_port("COM7:", info), UD_NOT_OPEN);
    EXPECT_EQ(info.waitHandle, plat::kNoHandle);
    KntEvent event{};
    EXPECT_EQ(layer.parse(&event), UD_NOT_OPEN);
    EXPECT_EQ(layer.beep("C"), UD_NOT_OPEN);
    EXPECT_EQ(layer.close(), UD_NOT_OPEN);
    EXPECT_EQ(layer.current_info(&info), UD_NOT_OPEN);
    EXPECT_EQ(layer.open_port("COM2:", info), UD_OK);
    layer.close();
}

TEST_F(NovaFixture, SilentDeviceIsNotDetectedAndItsPortIsReleased) {
    ASSERT_NO_FATAL_FAILURE(start_simulator("1400"));
    sim->play("silent on");
    ASSERT_EQ(layer.start(), UD_OK);
    EXPECT_EQ(layer.open_port("COM1:", info), UD_NOT_OPEN);
    EXPECT_EQ(log_count("UdDev: Failed to get 1400 firmware version - no device detected\n"), 1u);
    // Eight identification queries go unanswered and the failure is logged once. The port is
    // released, so the next open on COM1 succeeds once the device answers.
    EXPECT_EQ(sim->commands(), std::vector<std::string>(8, "\""));
    sim->play("silent off");
    EXPECT_EQ(layer.open_port("COM1:", info), UD_OK);
    layer.close();
}

TEST_F(NovaFixture, DeliversEveryPacketType) {
    ASSERT_NO_FATAL_FAILURE(open_device("1400L"));
    ASSERT_TRUE(sim->wait_for_command("\"", 2));

    sim->play(
        "motion 13 -1 4883 24158 32767 -32768 40\n"  // bytes that travel escaped
        "zero\nzero\nzero\n"
        "motion 0 0 1 0 0 0\n"
        "buttons 1 8\n"
        "orientation right\n"
        "buttons 7 11 12\n"
        "raw \"garbage\\r.\\x61\\x40\\r\"\n"  // two packets in one piece
        "raw \"D\\x80\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x01\\r\"\n"
        "powerup 1 Gyrovista 1400 VXT ready\n");
    // The three zero packets give one zero event and the garbage gives none, so nine events are
    // expected.
    auto events = layer.events(info, 9);
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].type, MX_MOTION_EVENT);
    EXPECT_EQ(events[0].tx, 13);
    EXPECT_EQ(events[0].ty, -1);
    EXPECT_EQ(events[0].tz, 4883);
    EXPECT_EQ(events[0].rx, 24158);
    EXPECT_EQ(events[0].rz, -32768);
    EXPECT_EQ(events[0].period, 40);
    EXPECT_EQ(events[1].type, MX_ZERO_EVENT);  // one zero event for three zero packets
    EXPECT_EQ(events[2].type, MX_MOTION_EVENT);
    EXPECT_EQ(events[3].type, MX_BUTTON_EVENT);
    EXPECT_EQ(events[3].buttonCurrent, 0x102u);  // the grip is still left: no change
    EXPECT_EQ(events[4].type, MX_ORIENTATION_EVENT);
    EXPECT_EQ(knt_event_orientation(events[4]), 1);
    EXPECT_EQ(events[5].type, MX_BUTTON_EVENT);
    EXPECT_EQ(events[5].buttonCurrent, 0xC0000080u);
    EXPECT_EQ(events[6].type, MX_BUTTON_EVENT);
    // b1 0x61 sets the right-hand bit, which now matches the record, and its bits 0–2 give 1 << 8.
    // b2 0x40 is the dropped bit, so the word is 0x100.
    EXPECT_EQ(events[6].buttonCurrent, 0x100u);
    // The raw 'D' packet's period exceeds the limit and comes back as 60.
    EXPECT_EQ(events[7].period, 60);
    EXPECT_EQ(events[8].type, MX_EXCEPTION_EVENT);
    EXPECT_STREQ(reinterpret_cast<const char*>(knt_event_data(events[8]).data()),
                 "@1 Gyrovista 1400 VXT ready\r");
    EXPECT_EQ(log_count("UdDev: Got a power up packet\n"), 1u);
    // The unknown text is logged together with the bytes that followed it in the piece.
    EXPECT_EQ(layer_harness::log_prefix_count("UdDev: Unknown packetgarbage\r.a@\r"), 1u);
    // The set-up follows the power-up report after a pause that the parse did not sleep
    // through: it goes out on a later wake-up of the port's handle, with no input in between.
    EXPECT_EQ(count_of(sim->commands(), "M"), 1u);
    ASSERT_TRUE(plat::wait_for_handle(info.waitHandle, 20000));
    // The wait handle signals after the pause, yet the set-up is not sent until the layer is
    // called again.
    EXPECT_EQ(count_of(sim->commands(), "M"), 1u);
    ASSERT_TRUE(layer.pump_until([&] { return count_of(sim->commands(), "M") == 2; }, info));

    // The identification lines answering the set-up's query update the record.
    ASSERT_TRUE(knt_test::wait_until([&] {
        layer.events(info, 1, std::chrono::milliseconds(50));
        UdDeviceInfo current{};
        return layer.current_info(&current) == UD_OK &&
               std::string(current.firmware).find("\"2 Grip R") != std::string::npos;
    }));
    layer.close();
}

TEST_F(NovaFixture, SendsBeepRezeroResetAndOutOfBandCommands) {
    ASSERT_NO_FATAL_FAILURE(open_device("1400"));
    EXPECT_EQ(layer.beep("CcC"), UD_OK);
    EXPECT_EQ(layer.beep("Cc\r\r"), UD_OK);
    EXPECT_EQ(layer.beep(nullptr), UD_OK);
    EXPECT_EQ(layer.rezero(), UD_OK);
    char out_of_band[64] = {};
    std::strcpy(out_of_band + 5, "P@r@r");
    EXPECT_EQ(layer.out_of_band(out_of_band), UD_OK);
    ASSERT_TRUE(sim->wait_for_command("P@r@r"));
    auto commands = sim->commands();
    std::vector<std::string> tail(commands.end() - 5, commands.end());
    // "Cc\r\r" loses its control characters and gains a closing 'A', and a null pattern becomes a
    // bare "B". Rezero sends "Z", and the out-of-band text at offset 5 goes out as given.
    EXPECT_EQ(tail, (std::vector<std::string>{"BCcC", "BCcA", "B", "Z", "P@r@r"}));
    EXPECT_EQ(log_count("UdDev: Beeping the device\n"), 3u);
    EXPECT_EQ(log_count("UdDev: Rezeroing the device\n"), 1u);
    EXPECT_EQ(log_count("UdDev: Sending out of band message\n"), 1u);

    // A reset returns at once; the set-up goes out when the restart pause is over.
    EXPECT_EQ(layer.reset(), UD_OK);
    ASSERT_TRUE(sim->wait_for_command("@"));
    // When the reset's "@" arrives, only the open's set-up has been seen; the second set-up needs
    // the layer to be pumped.
    EXPECT_EQ(count_of(sim->commands(), "M"), 1u);
    ASSERT_TRUE(layer.pump_until([&] { return count_of(sim->commands(), "M") == 2; }, info));
    layer.close();
}

TEST_F(NovaFixture, CommandsForADeviceThatDoesNotReadNeitherBlockNorPileUp) {
    ASSERT_NO_FATAL_FAILURE(open_device("1400"));
    ASSERT_TRUE(sim->wait_for_command("\"", 2));
    sim->play("deaf on");

    // On a thread of its own, so that a layer that blocks fails the bound instead of hanging.
    char out_of_band[64] = {};
    std::strcpy(out_of_band + 5, "P@r@r");
    auto flood = std::async(std::launch::async, [&] {
        for (int i = 0; i < 15000; ++i) layer.beep("CcC");
        for (int i = 0; i < 2000; ++i) layer.out_of_band(out_of_band);
    });
    // Fifteen thousand beeps and two thousand out-of-band messages must finish within 60 seconds
    // while the device reads nothing.
    ASSERT_EQ(flood.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const std::string dropping =
        "UdDev: The device does not take commands; dropping them until it does\n";
    // One line per stretch of dropping: the line's own buffering may give room for a moment.
    const std::size_t stretches = log_count(dropping);
    EXPECT_GE(stretches, 1u);
    EXPECT_LE(stretches, 10u);

    // The device reads again: what was queued goes out from the loop, and new commands follow.
    sim->play("deaf off");
    // Once the device reads again, the queued commands go out from the pump loop.
    ASSERT_TRUE(layer.pump_until([&] { return count_of(sim->commands(), "P@r@r") > 0; }, info));
    ASSERT_TRUE(layer.pump_until(
        [&] {
            // Rezero is issued on every pass until a "Z" reaches the device, which shows that new
            // commands get through again.
            layer.rezero();
            return count_of(sim->commands(), "Z") > 0;
        },
        info));
    const std::size_t beeps = count_of(sim->commands(), "BCcC");
    EXPECT_GT(beeps, 0u);
    EXPECT_LT(beeps, 15000u);  // a burst the device could not take is merged
    EXPECT_LT(count_of(sim->commands(), "P@r@r"), 2000u);
    // No new dropping line appears once the device reads again.
    EXPECT_EQ(log_count(dropping), stretches);
    layer.close();
}

TEST_F(NovaFixture, HungUpLineIsReportedOnceAndItsHandleFallsSilent) {
    ASSERT_NO_FATAL_FAILURE(open_device("1400"));
    const std::string port = com1();
    // Stopping the simulator hangs up the line.
    sim->stop();

    ASSERT_TRUE(plat::wait_for_handle(info.waitHandle, 20000));  // the hang-up wakes the loop
    KntEvent event{};
    std::int32_t status;
    // Parse skips until it notices the loss, then reports UD_NOT_OPEN.
    while ((status = layer.parse(&event)) == UD_SKIP_EVENT) {
    }
    EXPECT_EQ(status, UD_NOT_OPEN);
    EXPECT_EQ(layer.parse(&event), UD_NOT_OPEN);
    EXPECT_EQ(layer.beep("C"), UD_NOT_OPEN);
    // The port reports itself lost. The wait handle no longer signals, but it stays valid until
    // close.
    EXPECT_EQ(plat::serial_arm(info.commHandle), plat::SerialArm::lost);
    EXPECT_FALSE(plat::wait_for_handle(info.waitHandle, 0));
    EXPECT_TRUE(plat::is_valid_handle(info.waitHandle));  // still safe to wait on
    EXPECT_EQ(log_count("UdDev: Lost Gyrovista 1400 on serial port " + port + "\n"), 1u);
    // Close after a loss succeeds, unlike close after a failed open, and it invalidates the wait
    // handle.
    EXPECT_EQ(layer.close(), UD_OK);
    EXPECT_FALSE(plat::is_valid_handle(info.waitHandle));
}

}  // namespace
