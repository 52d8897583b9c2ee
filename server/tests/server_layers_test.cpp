// Layer loading as the server does it at start-up, with recording test layers.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "knt_test/server_fixture.h"

namespace {

using server_test::ServerDir;

// server is declared after env, so it is built from an environment that already exists.
struct Layers : ::testing::Test {
    knt_test::IsolatedEnv env;
    ServerDir server{env};

    // The file gets a library's name but holds text, so loading it as a shared library fails.
    void add_not_a_library(const std::string& subdir, const std::string& name) {
        std::ofstream(server.dir() + "/" + subdir + "/" + name) << "not a library\n";
    }
    // Whether `expected` appear in the log in this order (other lines may lie between).
    ::testing::AssertionResult log_has_in_order(const std::vector<std::string>& expected) {
        // The search goes on from the last match, so each expected line must come after the one
        // before it.
        auto lines = server.log_lines();
        auto at = lines.begin();
        for (const auto& line : expected) {
            at = std::find(at, lines.end(), line);
            if (at == lines.end())
                return ::testing::AssertionFailure() << "missing or out of order: " << line;
        }
        return ::testing::AssertionSuccess();
    }
    // Runs the server until it is up, then stops it through the test transport.
    void run_and_stop(const std::vector<std::string>& args, int protocol = 10) {
        // The process handle is kept so that its exit code can be checked after the shutdown
        // command.
        auto process = server.start(args);
        // The transport is commanded only after the UI is logged as initialized; on a timeout the
        // whole log is printed.
        ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();
        // Shutdown is sent through the transport of the given protocol, which must therefore be
        // enabled.
        EXPECT_EQ(server.command(protocol, "shutdown"), 0);
        EXPECT_EQ(process->wait(), 0);
    }
};

// Layers are tried in file-name order; the letters a to h fix that order.
TEST_F(Layers, FirstWorkingDeviceLayerIsTaken) {
    server.add_test_layer("UdDev", "test_device", "a_init_fails.so", "fail=init\n");
    server.add_test_layer("UdDev", "test_device", "b_open_fails.so", "fail=open\n");
    // Reports other supported types; the recorded calls show it never receives UdDevInit.
    server.add_test_layer("UdDev", "test_device", "c_other_types.so", "types=6\n");
    // Built without UdDevGetCurrentDeviceInfo, it is rejected for the missing function before any
    // init.
    server.add_test_layer("UdDev", "test_device_noinfo", "d_no_current_info.so");
    add_not_a_library("UdDev", "e_not_a_library.so");
    // Opens, but reports device type 1 instead of the 13 asked for with -dev, so it is closed
    // again.
    server.add_test_layer("UdDev", "test_device", "f_wrong_device.so", "type=1\n");
    server.add_test_layer("UdDev", "test_device", "g_good.so", "name=Good layer\n");
    // Once g_good.so is taken the search stops, so this layer's name never reaches the log.
    server.add_test_layer("UdDev", "test_device", "h_never.so");
    server.add_test_layer("UdTrans", "test_transport", "trans10.so");
    server.add_test_layer("Velmo", "test_ui", "ui.so");
    // -com 4 names the port, which the log shows as COM4 (/dev/ttyS3); -dev 13 names the device
    // type wanted.
    run_and_stop({"-log", "-com", "4", "-dev", "13"});

    const std::string dev = server.dir() + "/UdDev/";
    EXPECT_TRUE(log_has_in_order({
        "UdCtl: Attempting to open Gyrovista 1400 VXT (13) on COM4 (/dev/ttyS3).",
        "UdCtl: Attempting to load device DLL: " + dev + "a_init_fails.so",
        "UdCtl: Attempting to load device DLL: " + dev + "b_open_fails.so",
        "UdCtl: Attempting to load device DLL: " + dev + "c_other_types.so",
        "UdCtl: Attempting to load device DLL: " + dev + "d_no_current_info.so",
        "UdCtl: Unable to find function UdDevGetCurrentDeviceInfo in device DLL "
        "d_no_current_info.so.",
        "UdCtl: Attempting to load device DLL: " + dev + "e_not_a_library.so",
        "UdCtl: Could not load device DLL e_not_a_library.so",
        "UdCtl: Attempting to load device DLL: " + dev + "f_wrong_device.so",
        "UdCtl: Attempting to load device DLL: " + dev + "g_good.so",
        "UdCtl: Using device layer Good layer supporting 0x2006",
        "UdCtl: Device 0 (Gyrovista 1400 VXT(13) on COM4 (/dev/ttyS3)) -- enabled.",
        "       Device Type: 13",
        "       Num Buttons: 12",
        "       Num DOF: 6",
        "       CanBeep: 1",
        "       Device Name: Test device",
        "       Port Name: COM4:",
        "       Firmware: test firmware 1.2",
        "       Version 1.2",
        "       Orientation 1",
        "UdCtl: numWaitHdls: 0 numTransHdls: 0 numDevHdls: 0",
    }));
    EXPECT_EQ(server.log().find("h_never"), std::string::npos);

    // Every record line starts with the layer's file name, so the calls of all device layers stay
    // in the order they were made.
    std::vector<std::string> device_calls;
    for (const auto& line : server.record())
        if (line.find("UdDev") != std::string::npos) device_calls.push_back(line);
    // The layer records only the first command-line string; the expected text shows the whole
    // command line arriving there as one string after the version name.
    const std::string init =
        " UdDevInit Kinetra Driver " + server.dir() + "/motiond -log -com 4 -dev 13";
    // g_good.so is closed and terminated only because the test shuts the server down.
    EXPECT_EQ(
        device_calls,
        (std::vector<std::string>{
            "a_init_fails.so" + init, "a_init_fails.so UdDevTerm",  // a failed init is terminated
            "b_open_fails.so" + init, "b_open_fails.so UdDevOpen COM4:", "f_wrong_device.so" + init,
            "f_wrong_device.so UdDevOpen COM4:",
            "f_wrong_device.so UdDevClose",  // released, so that later candidates can open the port
            "g_good.so" + init, "g_good.so UdDevOpen COM4:", "g_good.so UdDevClose",
            "g_good.so UdDevTerm"}));
}

// A device layer whose parse fails is dropped like a lost device instead of being asked again
// and again: the server keeps serving its applications.
TEST_F(Layers, ADeviceLayerThatFailsItsParseIsNoLongerWaitedOn) {
    // Each status gets its own environment and directory, so logs and records of the two runs
    // never mix.
    for (const int status : {UD_ERROR, UD_INTERNAL_ERROR}) {
        SCOPED_TRACE(status);
        knt_test::IsolatedEnv own_env;
        ServerDir dir{own_env};
        // With parse set, the wait handle stays signalled and every parse fails. The server must
        // drop the layer rather than loop on it.
        dir.add_test_layer("UdDev", "test_device", "device.so",
                           "parse=" + std::to_string(status) + "\n");
        dir.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
        dir.add_test_layer("Velmo", "test_ui", "ui.so");
        auto process = dir.start({"-log"});
        const std::string line = "UdCtl: Device layer failed to parse (status " +
                                 std::to_string(status) + "), no longer waiting on the device.";
        ASSERT_TRUE(dir.wait_for_log(line)) << dir.log();
        // The transport still answers after the device is dropped.
        EXPECT_EQ(dir.command(10, "send 1 0 0 0 0 0 0 0"), UD_OK);
        EXPECT_EQ(dir.command(10, "shutdown"), 0);
        EXPECT_EQ(process->wait(), 0);
        auto log = dir.log_lines();
        // The line appears exactly once, so the failing parse was not retried.
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1);
    }
}

// SIGTERM, SIGINT and SIGHUP end the server as its shutdown message does: every layer is
// terminated (the device closed, which gives its port back) and the log says why.
TEST_F(Layers, TerminationSignalsRunTheOrderlyShutdown) {
    for (const auto& [number, name] :
         std::vector<std::pair<int, std::string>>{{15, "SIGTERM"}, {2, "SIGINT"}, {1, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        knt_test::IsolatedEnv own_env;
        ServerDir dir{own_env};
        dir.add_standard_layers();
        auto process = dir.start({"-log"});
        // Waits for the handle-count line, so the signal arrives after start-up and every layer is
        // there to be terminated.
        ASSERT_TRUE(dir.wait_for_log("UdCtl: numWaitHdls: 0 numTransHdls: 0 numDevHdls: 0"))
            << dir.log();
        process->kill(number);
        // A signal still ends the server with code 0, as the shutdown message does.
        EXPECT_EQ(process->wait(), 0);
        auto log = dir.log_lines();
        EXPECT_NE(std::find(log.begin(), log.end(), "UdCtl: Received " + name + ", shutting down."),
                  log.end());
        EXPECT_EQ(log.back(), "UdCtl: Shutdown successful.");
        // Each termination call appears exactly once.
        for (const char* call : {"device.so UdDevClose", "device.so UdDevTerm",
                                 "trans10.so UdTransTerm 10", "ui.so VelmoTerm"})
            EXPECT_EQ(dir.record_count(call), 1u) << call;
    }
}

// One event a second repeats a motion of period 1 scaled up a thousandfold: the axes saturate
// instead of overflowing into the opposite direction.
TEST_F(Layers, RateLimitedTicksSaturateTheirRescaledAxes) {
    // Every axis is 2000000000 over period 1. At -eps 1 a tick lasts 1000 ms, and 2000000000 *
    // 1000 is far beyond 2147483647, so the axes must stop at that maximum.
    server.add_test_layer("UdDev", "test_device", "device.so", "motion=2000000000\n");
    server.add_test_layer("UdTrans", "test_transport", "trans10.so", "protocol=10\n");
    server.add_test_layer("Velmo", "test_ui", "ui.so");
    server_test::OwnWindow app;
    auto process = server.start({"-log", "-eps", "1"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized.")) << server.log();
    const std::string window = std::to_string(app.id());
    // Opens the window with raw motion 1 under the name probe, which the record lines then carry.
    ASSERT_EQ(server.command(10, "open " + window + " 1 probe"), UD_OK);
    // An exclusive grab makes probe receive the events whatever window is in front.
    ASSERT_EQ(server.command(10, "grab " + window + " 1"), UD_OK);
    const std::string top = " 2147483647";
    std::string axes = "axes";
    for (int i = 0; i < 6; ++i) axes += top;
    // Polls the record until a motion sent to probe has all six axes at 2147483647 and period
    // 1000. On a timeout, the record and the log are printed.
    ASSERT_TRUE(knt_test::wait_until([&] {
        for (const auto& line : server.record())
            if (line.starts_with("trans10.so send probe type 2 ") &&
                line.find(axes + " period 1000") != std::string::npos)
                return true;
        return false;
    })) << ::testing::PrintToString(server.record())
        << server.log();
    EXPECT_EQ(server.command(10, "shutdown"), 0);
    EXPECT_EQ(process->wait(), 0);
}

TEST_F(Layers, TransportsLoadUpToTenAndRejectedOnesAreLogged) {
    server.add_standard_layers();
    // handle=1 gives t00 a signalled wait handle, so the server serves it and counts one wait
    // handle.
    server.add_test_layer("UdTrans", "test_transport", "t00.so",
                          "protocol=11\nhandle=1\nname=Waiting\n");
    // Repeats protocol 11 and is disabled as a duplicate before any init.
    server.add_test_layer("UdTrans", "test_transport", "t01.so", "protocol=11\n");
    // Built without UdTransCloseHdl.
    server.add_test_layer("UdTrans", "test_transport_noclose", "t02.so", "protocol=12\n");
    add_not_a_library("UdTrans", "t03.so");
    // Loads, but fails its init.
    server.add_test_layer("UdTrans", "test_transport", "t04.so", "protocol=13\nfail=init\n");
    // Nine more enabled transports, t05 to t13, make ten with t00. The two-digit names keep
    // file-name order.
    for (int i = 5; i <= 13; ++i)  // protocols 31 to 38; trans10.so sorts after them
        server.add_test_layer("UdTrans", "test_transport",
                              "t" + std::to_string(i / 10) + std::to_string(i % 10) + ".so",
                              "protocol=" + std::to_string(26 + i) + "\n");
    // Shutdown goes through protocol 11, t00's, because trans10.so is never initialized.
    run_and_stop({"-log"}, 11);

    const std::string dir = server.dir() + "/UdTrans/";
    EXPECT_TRUE(log_has_in_order({
        "UdCtl: Attempting to load transport DLL " + dir + "t00.so.",
        "UdCtl: Transport DLL: t00.so -- enabled",
        "       Name: Waiting",
        "       Protocol ID: 11",
        "       Event Mask: 0x76",
        "UdCtl: Transport DLL: t01.so -- disabled (duplicate protocol 11)",
        "UdCtl: Could not find UdTransCloseHdl in transport DLL: t02.so.",
        "UdCtl: Could not load transport DLL: t03.so.",
        "UdCtl: Could not initialize transport layer t04.so.",
        "UdCtl: Transport DLL: t13.so -- enabled",
        "UdCtl: Attempting to load transport DLL " + dir + "trans10.so.",
        "UdCtl: Transport DLL: trans10.so -- disabled ((Max num transport layers)",
        "UdCtl: numWaitHdls: 1 numTransHdls: 1 numDevHdls: 0",
    }));
    EXPECT_EQ(server.record_count("t00.so UdTransServiceRequest"), 1u);  // its handle was served
    // Disabled at the limit of ten, so it is never initialized.
    EXPECT_EQ(server.record_count("trans10.so UdTransInit 10"), 0u);
    EXPECT_EQ(server.record_count("t01.so UdTransInit 11"), 0u);
    // Only the library that could not be loaded raises a message box, as a warning; the other
    // rejected transports raise none.
    EXPECT_EQ(knt_test::read_file(env.msgbox_log()),
              "Kinetra Driver\tThe transport library t03.so could not be loaded. Applications "
              "that use its protocol will not receive events.\twarning\n");
    // Every transport loaded is terminated, in load order.
    std::vector<std::string> terms;
    // The first three characters of each record line are the transport's short file name.
    for (const auto& line : server.record())
        if (line.find("UdTransTerm") != std::string::npos) terms.push_back(line.substr(0, 3));
    // t01 to t04 are missing: they were disabled, rejected or failed their init.
    EXPECT_EQ(terms, (std::vector<std::string>{"t00", "t05", "t06", "t07", "t08", "t09", "t10",
                                               "t11", "t12", "t13"}));
}

TEST_F(Layers, ProtocolsLeftOutOnTheCommandLineAreDisabled) {
    server.add_standard_layers();
    // Protocol 25 is not named by any -protocol option.
    server.add_test_layer("UdTrans", "test_transport", "trans25.so", "protocol=25\n");
    server.add_test_layer("UdTrans", "test_transport", "trans50.so", "protocol=50\nmask=256\n");
    // Only the protocols given with -protocol are enabled: 10 from the standard layers, and 50.
    run_and_stop({"-log", "-protocol", "10", "-protocol", "50"});
    EXPECT_TRUE(log_has_in_order({
        "UdCtl: Transport DLL: trans10.so -- enabled",
        "UdCtl: Transport DLL: trans25.so -- disabled (via command line)",
        "UdCtl: Transport DLL: trans50.so -- enabled",
        "       Event Mask: 0x100",
    }));
    // A transport left out by the command line is disabled before its init.
    EXPECT_EQ(server.record_count("trans25.so UdTransInit 25"), 0u);
}

// Without a usable layer of a kind the server ends with that kind's code and line.
TEST(LayerKinds, MissingKindEndsTheServer) {
    // lay_out fills the directory. The exit code and the log's last line must match, earlier_line
    // must appear somewhere in the log, and message must appear in the message-box log.
    struct Case {
        const char* what;
        std::function<void(ServerDir&)> lay_out;
        std::vector<std::string> args;
        int exit_code;
        std::string last_line;
        std::string earlier_line;
        std::string message;
    };
    const Case cases[] = {
        {"no device layer",
         [](ServerDir& s) { s.add_test_layer("UdDev", "test_device", "d.so", "fail=open\n"); },
         {"-log"},
         245,
         "UdCtl: No device port has been chosen; run the configuration program.",
         "UdCtl: Unable to open Automatic detection (-1) on no port.",
         "No device has been chosen for the Kinetra driver yet."},
        {"no device on the chosen port",
         [](ServerDir& s) { s.add_test_layer("UdDev", "test_device", "d.so", "fail=open\n"); },
         {"-log", "-com", "3"},
         245,
         "UdCtl: Unable to open Automatic detection (-1) on COM3 (/dev/ttyS2).",
         "UdCtl: Attempting to open Automatic detection (-1) on COM3 (/dev/ttyS2).",
         "No Automatic detection was found on COM3 (/dev/ttyS2)."},
        {"no transport",
         [](ServerDir& s) {
             s.add_test_layer("UdDev", "test_device", "d.so");
             // The only transport fails its init. The device layer that was already opened is
             // terminated before the server ends with 250.
             s.add_test_layer("UdTrans", "test_transport", "t.so", "fail=init\n");
         },
         {"-log"},
         250,
         "UdCtl: Failed to load any transport layers.",
         "UdCtl: Device layer termination completed.",
         "No transport library could be loaded"},
        {"every transport left out",
         [](ServerDir& s) {
             s.add_test_layer("UdDev", "test_device", "d.so");
             // t.so takes the default protocol 10, which -protocol 30 leaves out.
             s.add_test_layer("UdTrans", "test_transport", "t.so");
         },
         {"-log", "-protocol", "30"},
         250,
         "UdCtl: Failed to load any transport layers.",
         "UdCtl: Transport DLL: t.so -- disabled (via command line)",
         "No transport library could be loaded"},
        {"no user interface",
         [](ServerDir& s) {
             s.add_test_layer("UdDev", "test_device", "d.so");
             s.add_test_layer("UdTrans", "test_transport", "t.so");
             // a.so lacks VelmoOutOfBand and b.so fails its init, so neither user interface is
             // usable.
             s.add_test_layer("Velmo", "test_ui_nooob", "a.so");
             s.add_test_layer("Velmo", "test_ui", "b.so", "fail=init\n");
         },
         {"-log"},
         243,
         "UdCtl: Could not initialize UI.",
         "UdCtl: Could not find function VelmoOutOfBand in UI DLL a.so",
         "The Kinetra user interface could not be started."},
    };
    // Each case runs in a fresh environment, so one case's layers never reach another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        knt_test::IsolatedEnv env;
        ServerDir server(env);
        c.lay_out(server);
        // run lets the server end on its own and returns its exit code.
        EXPECT_EQ(server.run(c.args), c.exit_code);
        auto lines = server.log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.last_line);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.earlier_line), lines.end());
        // The message-box log must contain the case's message text.
        EXPECT_NE(knt_test::read_file(env.msgbox_log()).find(c.message), std::string::npos);
    }
}

}  // namespace
