// motiond run as a user runs it: single instance, "-shutdown", the log and its start-up lines.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "knt_test/other_user.h"
#include "knt_test/process.h"
#include "knt_test/scoped_env.h"
#include "knt_test/server_fixture.h"

namespace {

using server_test::ServerDir;

struct Startup : ::testing::Test {
    knt_test::IsolatedEnv env;
    ServerDir server{env};

    bool log_exists() const {
        struct stat info {};
        return ::stat(server.log_path().c_str(), &info) == 0;
    }
    std::string msgboxes() const { return knt_test::read_file(env.msgbox_log()); }
};

// A port of a group the user is not in: the box and the log name the group and the command
// that helps, not a device that is missing. No machine settings: the port map's COM1 is used.
TEST_F(Startup, APortTheUserMayNotOpenIsToldAsSuch) {
    server.add_test_layer("UdDev", "test_device", "d.so", "fail=open\n");
    const std::string device = env.dev_dir() + "/ttyUSB0";
    std::ofstream(device.c_str()).put('x');
    ASSERT_EQ(::symlink(device.c_str(), (env.ports_dir() + "/com1").c_str()), 0);
    knt_test::hand_to_ordinary_user(env.root());
    // The device stays the administrator's; without root, closed even to its owner.
    ASSERT_EQ(::geteuid() == 0 ? ::chown(device.c_str(), 0, 0) : ::chmod(device.c_str(), 0), 0);
    const auto command = knt_test::as_ordinary_user(server.dir() + "/motiond", {"-log"});
    if (!command) GTEST_SKIP() << "runs as root without setpriv to drop its rights";
    knt_test::Process process(command->front(), {command->begin() + 1, command->end()},
                              {"LC_ALL=en_US.UTF-8", "KNT_TEST_RECORD=" + env.root() + "/record"});
    EXPECT_EQ(process.wait(std::chrono::seconds(60)), 245);  // -11: no device

    struct stat info {};
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    const std::string group = ::getgrgid(info.st_gid)->gr_name;
    const std::string port = "COM1 (" + device + ")";
    const std::string advice = "sudo usermod -aG " + group + " $USER";
    const std::string box = msgboxes();
    EXPECT_NE(box.find("You may not open the serial port " + port + ": it belongs to the group " +
                       group + ", and you are not a member of it."),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("Run \"" + advice + "\" in a terminal"), std::string::npos) << box;
    auto lines = server.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "UdCtl: No permission to open " + port + ": it belongs to the group " +
                            group + ". Run \"" + advice + "\", then log in again."),
              lines.end())
        << server.log();
}

TEST_F(Startup, ShutdownWithoutARunningServerFailsQuietlyAndWritesNoLog) {
    server.add_standard_layers();
    EXPECT_EQ(server.run({"-shutdown", "-quiet"}), 255);  // -1
    EXPECT_FALSE(log_exists());
    EXPECT_EQ(msgboxes(), "");
    EXPECT_EQ(server.run({"-shutdown"}), 255);
    EXPECT_EQ(msgboxes(), "Kinetra Driver\tThe Kinetra driver is not running.\twarning\n");
    EXPECT_FALSE(log_exists());
}

// The server never waits for a box of its own: a desktop dialog nobody answers does not keep a
// start that failed (here: no server to stop) from ending.
TEST_F(Startup, AMessageBoxIsLeftOpenWithoutHoldingTheServer) {
    server.add_standard_layers();
    knt_test::TempDir dir;
    const std::string shown = dir.path() + "/shown";
    const std::string gate = dir.path() + "/gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    const std::string zenity = dir.path() + "/zenity";
    std::ofstream(zenity) << "#!/bin/sh\nprintf '%s' \"$3\" > '" << shown << "'\nread x < '" << gate
                          << "'\n";
    ::chmod(zenity.c_str(), 0755);
    EXPECT_EQ(server.run({"-shutdown"}, {"KINETRA_MSGBOX_LOG=", "DISPLAY=:97",
                                         "PATH=" + dir.path() + ":/usr/bin:/bin"}),
              255);
    EXPECT_TRUE(knt_test::wait_until([&] { return !knt_test::read_file(shown).empty(); }));
    EXPECT_EQ(knt_test::read_file(shown), "--text=The Kinetra driver is not running.");
    // The dialog ends (opened without blocking: a dialog that never started has no reader).
    const int end = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
    if (end >= 0) {
        EXPECT_EQ(::write(end, "\n", 1), 1);
        ::close(end);
    }
}

// A stop waits while the UI layer asks the user about unsaved changes, and the server serves
// on meanwhile; "-shutdown" waits with it.
TEST_F(Startup, AShutdownWaitsForTheAnswersOfTheUiLayer) {
    server.add_standard_layers();
    const std::string asking = server.dir() + "/Velmo/ui.so.asking";
    std::ofstream(asking).flush();
    auto first = server.start({"-log"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized."));
    auto stopper = server.start({"-shutdown", "-quiet"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: Waiting for the answers of the UI layer to shut down."))
        << server.log();
    EXPECT_TRUE(server.command(10, "send 6 1 0 0 0 0 0 16").has_value());  // served
    EXPECT_TRUE(first->running());
    std::remove(asking.c_str());  // answered
    // A real layer's answer comes through its toolkit, which wakes the server; this one's
    // file does not, so requests do (the first may be served in a round that asked already).
    EXPECT_TRUE(knt_test::wait_until([&] {
        if (!first->running()) return true;
        server.command(10, "send 6 1 0 0 0 0 0 16");
        return server.log().find("UdCtl: The UI layer's questions are answered.") !=
               std::string::npos;
    })) << server.log();
    EXPECT_EQ(stopper->wait(), 0);
    EXPECT_EQ(first->wait(), 0);
    const std::string log = server.log();
    EXPECT_NE(log.find("UdCtl: The UI layer's questions are answered."), std::string::npos) << log;
    EXPECT_NE(log.find("UdCtl: Shutdown successful."), std::string::npos) << log;
}

// A runtime folder that is open to others, or planted by another user, keeps the driver from
// starting; the message box says why and what to do.
TEST_F(Startup, AnUnusableRuntimeFolderIsExplainedInAMessageBox) {
    server.add_standard_layers();
    const std::string folder = env.root() + "/foreign";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    knt_test::ScopedEnv runtime("KINETRA_RUNTIME_DIR", folder);
    struct Case {
        mode_t mode;
        bool foreign_owner;
        std::string why;
    };
    for (const auto& c :
         {Case{0755, false, "open to other users"}, Case{0700, true, "owned by another user"}}) {
        SCOPED_TRACE(c.why);
        if (c.foreign_owner && !knt_test::other_uid()) continue;  // needs root to give it away
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.foreign_owner) {
            ASSERT_EQ(::chown(folder.c_str(), *knt_test::other_uid(), static_cast<gid_t>(-1)), 0);
        }
        std::remove(env.msgbox_log().c_str());
        EXPECT_EQ(server.run({}), 254);  // -2
        const std::string boxes = msgboxes();
        EXPECT_NE(boxes.find(folder + ": " + c.why), std::string::npos) << boxes;
        EXPECT_NE(boxes.find("KINETRA_RUNTIME_DIR"), std::string::npos) << boxes;
        EXPECT_NE(boxes.find("\terror\n"), std::string::npos) << boxes;
        // A quiet stop leaves the case to the server, which logs it.
        std::remove(env.msgbox_log().c_str());
        EXPECT_EQ(server.run({"-shutdown", "-quiet", "-log"}), 254);
        EXPECT_EQ(msgboxes(), "");
        const auto log = server.log_lines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(
            log.back().rfind("UdCtl: Cannot use the runtime folder: " + folder + ": " + c.why, 0),
            0u)
            << log.back();
    }
}

// A cleaner empties the runtime folder under a running server: instead of running on where no
// application can reach it, the server notices, shuts down in order, and a new one can start.
TEST_F(Startup, AServerWhoseRuntimeFolderIsEmptiedShutsDownInOrder) {
    server.add_standard_layers();
    auto first = server.start({"-log"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized."));
    // The server removes its own files once it notices, which races with this removal.
    ASSERT_TRUE(knt_test::wait_until([&] {
        std::error_code ignored;
        std::filesystem::remove_all(env.runtime_dir(), ignored);
        return !std::filesystem::exists(env.runtime_dir(), ignored);
    }));
    ASSERT_EQ(first->wait(), 0);
    auto log = server.log_lines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "UdCtl: The server window is gone from the runtime folder, shutting down."),
              log.end());
    EXPECT_EQ(log.back(), "UdCtl: Shutdown successful.");
    EXPECT_EQ(server.record_count("device.so UdDevTerm"), 1u);

    auto second = server.start({"-log"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized."));
    EXPECT_EQ(server.command(10, "shutdown"), 0);
    EXPECT_EQ(second->wait(), 0);
}

TEST_F(Startup, SecondServerLeavesTheFirstRunningAndShutdownStopsIt) {
    server.add_standard_layers();
    auto first = server.start({"-log"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized."));

    EXPECT_EQ(server.run({}), 0);
    EXPECT_EQ(msgboxes(), "Kinetra Driver\tThe Kinetra driver is already running.\twarning\n");
    EXPECT_TRUE(first->running());

    EXPECT_EQ(server.run({"-shutdown"}), 0);
    EXPECT_EQ(first->wait(), 0);
    EXPECT_EQ(server_test::lines_of(msgboxes()).back(),
              "Kinetra Driver\tThe Kinetra driver has been stopped.\twarning");

    auto lines = server.log_lines();
    auto at =
        std::find(lines.begin(), lines.end(), "UdCtl: Shutdown message received, shutting down.");
    ASSERT_NE(at, lines.end());
    std::vector<std::string> tail(at + 1, lines.end());
    // The UI layer is terminated on the message, and its step of the sequence finds it gone.
    ASSERT_EQ(tail.size(), 9u) << ::testing::PrintToString(tail);
    EXPECT_EQ(tail[0], "UdCtl: UI layer termination completed.");
    EXPECT_TRUE(std::regex_match(
        tail[1], std::regex(R"(UdCtl: Shutting down on \d+/\d+/\d+ at \d+:\d+:\d+\.)")));
    const std::vector<std::string> expected = {
        "UdCtl: UI layer termination completed.",
        "UdCtl: Transport layer termination completed.",
        "UdCtl: Device layer termination completed.",
        // Destroying the server window reaches its own procedure.
        "UdCtl: Received WM_DESTROY, shutting down.",
        "UdCtl: UI layer termination completed.",
        "UdCtl: Termination successful.",
        "UdCtl: Shutdown successful.",
    };
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 2, tail.end()), expected);
    // The layers were terminated in the documented order, the open device closed first.
    auto record = server.record();
    std::vector<std::string> ends;
    for (const auto& line : record)
        if (line.find("Term") != std::string::npos || line.find("Close") != std::string::npos)
            ends.push_back(line);
    EXPECT_EQ(ends, (std::vector<std::string>{"ui.so VelmoTerm", "trans10.so UdTransTerm 10",
                                              "device.so UdDevClose", "device.so UdDevTerm"}));
}

// A quiet stop (the configuration program's and the uninstaller's) shows nothing.
TEST_F(Startup, AQuietShutdownStopsTheServerSilently) {
    server.add_standard_layers();
    auto first = server.start({"-log"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: UI (Test UI) initialized."));

    EXPECT_EQ(server.run({"-quiet", "-shutdown"}), 0);
    EXPECT_EQ(first->wait(), 0);
    EXPECT_EQ(server.log_lines().back(), "UdCtl: Shutdown successful.");
    EXPECT_EQ(server.run({"-shutdown", "-quiet"}), 255);  // -1: none is running
    EXPECT_EQ(msgboxes(), "");
}

// The start-up lines are compared byte for byte; the date line by pattern. No device layer is
// present, so each run ends right after them with -11 (and, with no port chosen, says so).
TEST_F(Startup, LogBeginsWithTheStartupLines) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::vector<std::string> settings;
        std::string opening;
    };
    const std::string closing = "-log enabled\n";
    const Case cases[] = {
        {{"-log"},
         {},
         {"-quiet -- disabled", "-shutdown -- disabled",
          "-protocol -- none given. All protocols enabled.",
          "-com -- Disabled, using kinetra.ini file settings.",
          "-dev -- Disabled, using kinetra.ini settings.", "-eps disabled sending each event.",
          "-log enabled"},
         "UdCtl: Attempting to open Automatic detection (-1) on no port."},
        {{"-log", "-protocol", "10", "-protocol", "50", "-protocol"},
         {},
         {"-quiet -- disabled", "-shutdown -- disabled",
          "-protocol -- 2 protocol(s) enabled: 10 50 ",
          "-com -- Disabled, using kinetra.ini file settings.",
          "-dev -- Disabled, using kinetra.ini settings.", "-eps disabled sending each event.",
          "-log enabled"},
         "UdCtl: Attempting to open Automatic detection (-1) on no port."},
        {{"-eps", "2000", "-quiet", "-log", "-protocol"},
         {},
         {"-quiet -- enabled", "-shutdown -- disabled",
          "-protocol -- none given. All protocols enabled.",
          "-com -- Disabled, using kinetra.ini file settings.",
          "-dev -- Disabled, using kinetra.ini settings.", "-eps enabled 2000 events per second",
          "-log enabled"},
         "UdCtl: Attempting to open Automatic detection (-1) on no port."},
        {{"-com", "2", "-log"},
         {},
         {"-quiet -- disabled", "-shutdown -- disabled",
          "-protocol -- none given. All protocols enabled.", "-com -- Using com port 2.",
          "-dev -- Attempting to autodetect device type.", "-eps disabled sending each event.",
          "-log enabled"},
         "UdCtl: Attempting to open Automatic detection (-1) on COM2 (/dev/ttyS1)."},
        {{"-dev", "13", "-log", "-eps", "x"},
         {},
         {"-quiet -- disabled", "-shutdown -- disabled",
          "-protocol -- none given. All protocols enabled.",
          "-com -- Disabled, using kinetra.ini file settings.",
          "-dev -- Enabled (13, Gyrovista 1400 VXT)", "-eps disabled sending each event.",
          "-log enabled"},
         "UdCtl: Attempting to open Gyrovista 1400 VXT (13) on no port."},
        {{"-protocol", "x", "-com", "3", "-dev", "1"},
         {"DEBUG_KINETRA="},
         {"-quiet -- disabled", "-shutdown -- disabled", "-protocol -- 1 protocol(s) enabled: 0 ",
          "-com -- Using com port 3.", "-dev -- Enabled (1, Gyrovista 1210)",
          "-eps disabled sending each event.", "-log disabled"},
         "UdCtl: Attempting to open Gyrovista 1210 (1) on COM3 (/dev/ttyS2)."},
    };
    const std::regex date(
        R"(Kinetra driver startup: \d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{1,2}:\d{1,2})");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(server.run(c.args, c.env), 245);  // -11: no device layer
        auto lines = server.log_lines();
        ASSERT_GE(lines.size(), 14u);
        EXPECT_TRUE(std::regex_match(lines[0], date)) << lines[0];
        std::vector<std::string> expected{"Kinetra Driver build 21 : Sept 4, 2000"};
        expected.insert(expected.end(), c.settings.begin(), c.settings.end());
        expected.push_back("UdCtl: Attempting to find 'English' locale in EN_US");
        expected.push_back("UdCtl: Found resource DLL in " + server.dir() + "/en_us/motiond.so");
        expected.push_back("UdCtl: initialization successful.");
        expected.push_back(c.opening);
        expected.push_back("UdCtl: Unable to open " + c.opening.substr(26));
        if (c.opening.ends_with("on no port."))
            expected.push_back(
                "UdCtl: No device port has been chosen; run the configuration program.");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
        // Every line ends with exactly one line feed, nothing else is in between.
        std::string joined;
        for (const auto& line : lines) joined += line + "\n";
        EXPECT_EQ(server.log(), joined);
    }
}

TEST_F(Startup, WithoutLogRequestNoLogIsCreatedOrTouched) {
    EXPECT_EQ(server.run({"-quiet"}), 245);
    EXPECT_FALSE(log_exists());
    // An old log stays as it was.
    { std::ofstream(server.log_path()) << "old\n"; }
    EXPECT_EQ(server.run({"-quiet"}), 245);
    EXPECT_EQ(server.log(), "old\n");
}

TEST_F(Startup, LocaleFolderOfTheUserOrOfTheSameLanguageOrEnglish) {
    struct Case {
        std::vector<std::string> env;
        std::string line;
    };
    const Case cases[] = {
        {{"LC_ALL=de_DE.UTF-8"}, "/de_de/motiond.so"},
        {{"LC_ALL=fr_CA.UTF-8"}, "/fr_fr/motiond.so"},
        {{"LC_ALL=ja_JP.UTF-8"}, "/en_us/motiond.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env[0]);
        EXPECT_EQ(server.run({"-log", "-quiet"}, c.env), 245);
        auto lines = server.log_lines();
        ASSERT_GE(lines.size(), 11u);
        EXPECT_EQ(lines[10], "UdCtl: Found resource DLL in " + server.dir() + c.line);
    }
}

}  // namespace
