// classicdev against the device simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include "layer_harness.h"

namespace {

using layer_harness::log_count;

struct ClassicFixture : layer_harness::DeviceTest {
    ClassicFixture() : DeviceTest("classicdev") {}
};

TEST_F(ClassicFixture, ClassifiesByMinorVersion) {
    struct Case {
        const char* model;
        const char* name;
        std::int32_t type, buttons, minor;
    };
    const Case cases[] = {
        {"1210C", "Gyrovista 1210C", 1, 8, 47},
        {"1310A", "Gyrovista 1310A", 2, 2, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_NO_FATAL_FAILURE(open_device(c.model, "motiond", "COM1"));  // as config names it
        EXPECT_STREQ(info.deviceName, c.name);
        EXPECT_EQ(info.deviceType, c.type);
        EXPECT_EQ(info.numButtons, c.buttons);
        EXPECT_EQ(info.numDof, 6);
        EXPECT_EQ(info.canBeep, 1);
        EXPECT_EQ(info.orientation, 0);
        EXPECT_EQ(info.versionMajor, 2);
        EXPECT_EQ(info.versionMinor, c.minor);
        EXPECT_EQ(std::string(info.firmware).size(), 46u);
        EXPECT_EQ(log_count(std::string("UdDev: ") + c.name + " opened\n"), 1u);
        // The newer device's query is followed by the firmware query, whose answer ends the
        // wait; the set-up goes out once the device has settled, from the caller's loop.
        ASSERT_TRUE(layer.pump_until([&] { return sim->commands().size() == 11; }, info));
        EXPECT_EQ(sim->commands(), (std::vector<std::string>{"hv", "\"", "hv", "", "CB", "FT?",
                                                             "FR?", "P@r@r", "MSSV", "Z", "hv"}));
        layer.close();
    }
}

TEST_F(ClassicFixture, DeliversPacketsAndFollowsAFirmwareReply) {
    ASSERT_NO_FATAL_FAILURE(open_device("1310A"));
    ASSERT_TRUE(layer.pump_until([&] { return sim->commands().size() == 11; }, info));

    sim->play(
        "buttons 1 2\n"
        "raw \"K\\x60\\x40\\r\"\n"  // the 1310's bit 0: no event
        "motion 5 0 0 0 0 -5 2047\n"
        "lfpowerup POWER ON\n"
        "firmware 2.60\n"
        "buttons 2\n");
    auto events = layer.events(info, 4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, MX_BUTTON_EVENT);
    EXPECT_EQ(events[0].buttonCurrent, 0x6u);
    EXPECT_EQ(events[1].type, MX_MOTION_EVENT);
    EXPECT_EQ(events[1].rz, -5);
    EXPECT_EQ(events[1].period, 2047);
    EXPECT_EQ(events[2].type, MX_EXCEPTION_EVENT);
    EXPECT_STREQ(reinterpret_cast<const char*>(knt_event_data(events[2]).data()), "@POWER ON\r");
    EXPECT_EQ(events[3].buttonCurrent, 0x4u);

    UdDeviceInfo current{};
    ASSERT_EQ(layer.current_info(&current), UD_OK);
    EXPECT_STREQ(current.deviceName, "Gyrovista 1310C");
    EXPECT_EQ(current.versionMinor, 60);
    EXPECT_EQ(sim->commands().size(), 11u);  // a line-feed report sets nothing up again

    EXPECT_EQ(layer.beep("CcC"), UD_OK);
    ASSERT_TRUE(sim->wait_for_command("BCcC"));
    layer.close();
}

TEST_F(ClassicFixture, RejectsTheNewerDeviceSilently) {
    ASSERT_NO_FATAL_FAILURE(start_simulator("1400"));  // it answers "hv" too
    ASSERT_EQ(layer.start(), UD_OK);
    EXPECT_EQ(layer.open_port("COM1:", info), UD_NOT_OPEN);
    EXPECT_STREQ(info.firmware, "");
    EXPECT_EQ(sim->commands(), (std::vector<std::string>{"hv", "\"", "hv"}));
    EXPECT_EQ(layer_harness::log_prefix_count("UdDev: Failed"), 0u);
    KntEvent event{};
    EXPECT_EQ(layer.parse(&event), UD_NOT_OPEN);

    // The port was given back: the newer layer's turn would find it free.
    plat::Handle port = plat::serial_open("COM1:");
    EXPECT_NE(port, plat::kNoHandle);
    plat::serial_close(port);
}

}  // namespace
