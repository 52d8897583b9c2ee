// The configuration program without windows ("--port"), run by an ordinary user as they would:
// the choice needs no administrator, lands in the user's own port map, leaves the machine's
// folder (standing for /etc) as it was, and the next driver of that user opens the device.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "devsim/runner.h"
#include "knt_test/isolated_env.h"
#include "knt_test/other_user.h"
#include "knt_test/process.h"
#include "knt_test/scoped_env.h"
#include "knt_test/server_fixture.h"

namespace fs = std::filesystem;

namespace {

class OrdinaryUser : public ::testing::Test {
  protected:
    void SetUp() override {
        server.add_real_device_layers();
        server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        server.add_test_layer("Velmo", "test_ui", "ui.so");
        fs::copy_file(knt_test::suite_dir() + "/config", server.dir() + "/config");
        fs::create_directories(etc + "/ports");
    }

    // Gives the runtime to the ordinary user, all but the administrator's folder.
    void hand_over() {
        knt_test::hand_to_ordinary_user(env.root());
        if (knt_test::other_uid()) {
            ASSERT_EQ(::chown(etc.c_str(), 0, 0), 0);
            ASSERT_EQ(::chown((etc + "/ports").c_str(), 0, 0), 0);
        }
        ASSERT_EQ(::chmod(etc.c_str(), 0555), 0);
        ASSERT_EQ(::chmod((etc + "/ports").c_str(), 0555), 0);
    }

    // Starts a program of the server's folder as the ordinary user; nullptr when this process
    // cannot make itself one.
    std::unique_ptr<knt_test::Process> start(const std::string& program,
                                             const std::vector<std::string>& args) {
        const auto command = knt_test::as_ordinary_user(server.dir() + "/" + program, args);
        if (!command) return nullptr;
        return std::make_unique<knt_test::Process>(
            command->front(), std::vector<std::string>(command->begin() + 1, command->end()),
            std::vector<std::string>{"LC_ALL=en_US.UTF-8"});
    }

    void TearDown() override {
        ::chmod(etc.c_str(), 0755);
        ::chmod((etc + "/ports").c_str(), 0755);
    }

    knt_test::ScopedEnv no_display{"DISPLAY", nullptr};
    knt_test::IsolatedEnv env;
    server_test::ServerDir server{env};
    const std::string etc = env.root() + "/etc";
    knt_test::ScopedEnv machine_settings{"KINETRA_MACHINE_SETTINGS", etc + "/machine.reg"};
    knt_test::ScopedEnv machine_ports{"KINETRA_PORTS", etc + "/ports"};
};

TEST_F(OrdinaryUser, APortChosenWithoutRootIsUsedByTheNextDriver) {
    devsim::Runner sim(env.root(), "1400", {}, 9);
    ASSERT_TRUE(sim.ready());
    // The simulator's line as the machine names a USB adapter: by its id, open to the user.
    const std::string machine_link = etc + "/ports/com9";
    const fs::path line = fs::read_symlink(machine_link);
    fs::remove(machine_link);
    ASSERT_EQ(::chmod(line.c_str(), 0666), 0);
    fs::create_directories(env.dev_dir() + "/serial/by-id");
    const std::string by_id = env.dev_dir() + "/serial/by-id/usb-Norvik_Sim-if00-port0";
    fs::create_symlink(line, by_id);
    ASSERT_NO_FATAL_FAILURE(hand_over());

    auto config = start("config", {"--port", by_id});
    if (!config) GTEST_SKIP() << "runs as root without setpriv to drop its rights";
    EXPECT_EQ(config->wait(std::chrono::seconds(60)), 0) << config->stderr_text();
    EXPECT_EQ(config->stderr_text(), "config: Gyrovista 1400 series on COM1 (" + by_id +
                                         ") is the device of the Kinetra driver now.\n");
    EXPECT_EQ(fs::read_symlink(env.user_ports_dir() + "/com1"), by_id);
    EXPECT_TRUE(fs::is_empty(etc + "/ports"));
    EXPECT_FALSE(fs::exists(etc + "/machine.reg"));

    auto driver = start("motiond", {"-log"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: Device 0 (Gyrovista 1400 VXT(13) on COM1 (" + by_id +
                                    ")) -- enabled."))
        << server.log();
    EXPECT_EQ(start("motiond", {"-shutdown", "-quiet"})->wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(driver->wait(std::chrono::seconds(30)), 0);
}

TEST_F(OrdinaryUser, APortTheUserMayNotOpenIsToldAsSuch) {
    const std::string device = env.dev_dir() + "/ttyUSB0";
    std::ofstream(device.c_str()).put('x');
    ASSERT_NO_FATAL_FAILURE(hand_over());
    // The device stays the administrator's; without root, closed even to its owner.
    ASSERT_EQ(::geteuid() == 0 ? ::chown(device.c_str(), 0, 0) : ::chmod(device.c_str(), 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    const std::string group = ::getgrgid(info.st_gid)->gr_name;

    auto config = start("config", {"--port", device});
    if (!config) GTEST_SKIP() << "runs as root without setpriv to drop its rights";
    EXPECT_EQ(config->wait(std::chrono::seconds(60)), 1);
    EXPECT_EQ(config->stderr_text(),
              "config: You may not open USB serial adapter (" + device +
                  "): it belongs to the group " + group +
                  ", and you are not a member of it. Run \"sudo usermod -aG " + group +
                  " $USER\" in a terminal, log out and in again, then choose the port again.\n");
    EXPECT_FALSE(fs::exists(env.user_ports_dir() + "/com1"));
}

}  // namespace
