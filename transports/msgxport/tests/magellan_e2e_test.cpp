// The Magellan protocol end to end: the device simulator, the real device layer, the server
// with msgxport.so, and the C example client in a process of its own. Without a display there
// is no foreground window, so a test transport grabs the device for the client's process.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "devsim/runner.h"
#include "knt/layers.h"
#include "knt_test/scoped_env.h"
#include "knt_test/server_fixture.h"
#include "plat/library.h"

namespace {

using server_test::ServerDir;

struct MagellanEndToEnd : ::testing::Test {
    knt_test::ScopedEnv no_display{"DISPLAY", nullptr};
    knt_test::IsolatedEnv env;
    ServerDir server{env};
    std::unique_ptr<devsim::Runner> sim;
    std::unique_ptr<knt_test::Process> process;
    std::unique_ptr<knt_test::Process> client;
    std::string window;

    void SetUp() override {
        sim = std::make_unique<devsim::Runner>(env.root(), "1400");
        ASSERT_TRUE(sim->ready());
        server.add_real_device_layers();
        std::filesystem::create_symlink(knt_test::suite_dir() + "/UdTrans/msgxport.so",
                                        server.dir() + "/UdTrans/msgxport.so");
        // Takes no events itself: it only grabs the device for the client.
        server.add_test_layer("UdTrans", "test_transport", "trans30.so", "protocol=30\nmask=0\n");
        server.add_test_layer("Velmo", "test_ui", "ui.so", "edges=1\n");
        process = server.start({"-log", "-com", "1"});
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();

        client = std::make_unique<knt_test::Process>(server_test::test_dir() + "/magellan_example",
                                                     std::vector<std::string>{"-beep"});
        ASSERT_TRUE(knt_test::wait_until([&] { return !lines().empty(); }))
            << client->stderr_text();
        std::istringstream ready(lines().front());
        std::string word;
        ready >> word >> window;
        ASSERT_EQ(word, "ready");
        ASSERT_TRUE(knt_test::wait_until([&] {
            return server.log().find(
                       "UdCtl: Open accepted on protocol 10 for application: "
                       "Magellan Example(") != std::string::npos;
        })) << server.log();
        // The same process through the test transport: joins the application, then grabs.
        ASSERT_EQ(server.command(30, "open " + window + " 1 example"), UD_OK);
        ASSERT_EQ(server.command(30, "grab " + window + " 1"), UD_OK);
    }
    void TearDown() override {
        if (process) {
            EXPECT_EQ(server.command(30, "shutdown"), UD_OK);
            EXPECT_EQ(process->wait(), 0);
        }
    }

    std::vector<std::string> lines() const { return server_test::lines_of(client->stdout_text()); }
};

TEST_F(MagellanEndToEnd, ClientReceivesPackedMotionZeroAndButtons) {
    const struct {
        const char* script;
        std::vector<std::string> expected;
    } cases[] = {
        {"motion 100 -3000 1 0 0 0 10", {"motion 80 -1024 0 0 0 0"}},
        {"motion 0 0 -700 100 -100 700 10", {"motion 0 0 511 94 -94 -512"}},
        {"motion -1 3000 700 1090 -1 -545 10", {"motion 0 1023 -512 1023 0 511"}},
        {"zero 10", {"motion 0 0 0 0 0 0"}},
        {"buttons 1 3", {"press 1", "press 3"}},  // both presses of one report arrive
        {"buttons 3", {"release 1"}},
        {"buttons", {"release 3"}},
    };
    std::size_t seen = lines().size();
    for (const auto& c : cases) {
        sim->play(c.script);
        ASSERT_TRUE(knt_test::wait_until([&] {
            return lines().size() >= seen + c.expected.size();
        })) << c.script
            << "\n"
            << client->stdout_text();
        auto got = lines();
        EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(seen), got.end()),
                  c.expected)
            << c.script;
        seen = got.size();
    }
    // The client's other commands reached the driver too.
    const std::string log = server.log();
    EXPECT_NE(log.find("msgxportlog - AppStarts Event Called \n"), std::string::npos);
    EXPECT_NE(log.find("msgxportlog - App requested beep \n"), std::string::npos);
    EXPECT_EQ(log.find("msgxportlog - UdCtlBeep failed"), std::string::npos);
}

extern "C" void ignore_line(const char*) {}

TEST_F(MagellanEndToEnd, SecondDriverCannotStartTheTransport) {
    // Another driver process: the hidden window of the running one keeps its layer out.
    plat::Library second = plat::Library::load(knt_test::suite_dir() + "/UdTrans/msgxport.so");
    auto init = second.function<UdTransInitFn>("UdTransInit");
    ASSERT_NE(init, nullptr);
    UdCtlTable services{};
    services.UdCtlLog = ignore_line;
    const UdDriverVersion version = knt_driver_version();
    std::int32_t failed = 0;
    EXPECT_EQ(init(&services, &version, nullptr, nullptr, &failed), 0u);
    EXPECT_NE(failed, 0);
    second.function<UdTransTermFn>("UdTransTerm")();
    // The running driver still serves its client.
    sim->play("buttons 2");
    EXPECT_TRUE(knt_test::wait_until([&] { return lines().back() == "press 2"; }))
        << client->stdout_text();
}

}  // namespace
