// motiond looking for its lost 1400 VXT again: a device that is back on the port but does not
// answer is identified while the driver goes on serving everyone else.
#include <gtest/gtest.h>

#include <algorithm>

#include "devsim/runner.h"
#include "knt_test/server_fixture.h"
#include "plat/message.h"

namespace {

struct Reopen : server_test::ServingTest {
    std::unique_ptr<devsim::Runner> sim;

    void SetUp() override {
        sim = std::make_unique<devsim::Runner>(env.root(), "1400");
        ASSERT_TRUE(sim->ready());
        server.add_real_device_layers();
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        server.add_test_layer("Velmo", "test_ui", "ui.so");
        process = server.start({"-log", "-com", "1"});
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();
    }

    // Lines naming COM1 with whichever line the simulator has now: it gets a new one when
    // plugged back.
    std::size_t log_count(const std::string& before, const std::string& after = "") const {
        auto lines = server.log_lines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](auto& line) {
            return line.starts_with(before + "COM1 (") && line.ends_with(")" + after);
        }));
    }
};

TEST_F(Reopen, ASilentDeviceBeingIdentifiedHoldsUpNoRequest) {
    const std::string opening = "UdDev: Opening Gyrovista 1400 device on serial port ";
    const std::string device = "UdCtl: Device Gyrovista 1400 VXT (13) on ";
    const std::string back = " is back, waiting on it again.";
    sim->play("silent on\nunplug 300\n");
    ASSERT_TRUE(
        server.wait_for_log("UdCtl: Device connection lost, no longer waiting on the device."));
    ASSERT_TRUE(knt_test::wait_until([&] { return log_count(opening) == 2; })) << server.log();

    // The layer waits seconds for an answer that does not come; a request is served at once.
    const plat::Window transport =
        plat::find_window("Kinetra Test Transport", std::string("test transport 10"));
    ASSERT_NE(transport, plat::kNoWindow);
    const std::string open = "open " + std::to_string(app.id()) + " 1 probe";
    auto answer = plat::send_copy_data(transport, plat::kNoWindow, 0,
                                       std::as_bytes(std::span(open.data(), open.size())), 3000);
    ASSERT_TRUE(answer.has_value()) << "the request waited for the identification";
    EXPECT_EQ(*answer, UD_OK);
    EXPECT_EQ(log_count(device, back), 0u);

    // The device answers again: it is found and its events flow.
    ASSERT_EQ(server.command(10, "grab " + std::to_string(app.id()) + " 1"), UD_OK);
    sim->play("silent off\n");
    ASSERT_TRUE(knt_test::wait_until([&] { return log_count(device, back) == 1; })) << server.log();
    mark = server.record().size();
    sim->play("motion 7 0 0 0 0 -7 20\n");
    ASSERT_TRUE(knt_test::wait_until([&] { return !received_lines().empty(); }));
    EXPECT_EQ(received_lines()[0], "type 2 buttons 0 0 0 0 axes 7 0 0 0 0 -7 period 20");
    stop();
}

TEST_F(Reopen, ShutdownEndsAnIdentificationThatWaitsForASilentDevice) {
    sim->play("silent on\nunplug 300\n");
    ASSERT_TRUE(knt_test::wait_until(
        [&] { return log_count("UdDev: Opening Gyrovista 1400 device on serial port ") == 2; }));
    stop();
    EXPECT_EQ(log_count("UdDev: Failed to get 1400 firmware version - no device detected"), 0u);
}

}  // namespace
