/*
 * Tests the server log kept under the fixture's fresh temporary folder. It covers when the log
 * file is created, how the first write truncates an old log, and how text is written verbatim. It
 * also covers the move to XDG_STATE_HOME/kinetra when the configured folder cannot be written, the
 * escaping of control bytes, and the cutting of floods of one line kind. The formatted settings
 * and event dumps are checked byte for byte.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "knt/records.h"
#include "knt_test/isolated_env.h"
#include "knt_test/scoped_env.h"
#include "server_log.h"
#include "startup_report.h"

namespace {

// Splits on line feeds, and a trailing piece without one is dropped, so "a\nb" gives {"a"} and
// empty text gives no lines.
std::vector<std::string> server_test_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class ServerLogTest : public ::testing::Test {
  protected:
    // DEBUG_KINETRA is cleared before and after each test because its mere presence, even with an
    // empty value, turns logging on and would leak between tests.
    void SetUp() override { ::unsetenv("DEBUG_KINETRA"); }
    void TearDown() override { ::unsetenv("DEBUG_KINETRA"); }
    std::string file() const { return dir.path() + "/kinetra.log"; }
    bool exists() const {
        struct stat info {};
        return ::stat(file().c_str(), &info) == 0;
    }
    knt_test::TempDir dir;
};

TEST_F(ServerLogTest, NothingIsCreatedUnlessAsked) {
    motiond::ServerLog log;
    log.configure(dir.path(), false);
    log.write("line\n");
    EXPECT_FALSE(exists());
}

// The old content must vanish, and "%s %n" must come out literally, showing the text is never used
// as a printf format.
TEST_F(ServerLogTest, FirstLineTruncatesOldLogAndTextIsNotAFormat) {
    std::FILE* old = std::fopen(file().c_str(), "w");
    std::fputs("old run\n", old);
    std::fclose(old);
    motiond::ServerLog log;
    log.configure(dir.path(), true);
    log.write("100% %s %n\n");
    log.write("second\n");
    EXPECT_EQ(knt_test::read_file(file()), "100% %s %n\nsecond\n");
}

TEST_F(ServerLogTest, EnvironmentVariableTurnsLoggingOn) {
    ::setenv("DEBUG_KINETRA", "", 1);
    motiond::ServerLog log;
    log.configure(dir.path(), false);
    log.write("x\n");
    EXPECT_EQ(knt_test::read_file(file()), "x\n");
}

// An installed suite's folder cannot be written: the log goes where users look, and standard
// error says where once. With no place at all, logging is off.
TEST_F(ServerLogTest, UnwritableFolderMovesTheLogToTheStateFolder) {
    const std::string state = dir.path() + "/state";
    knt_test::ScopedEnv xdg("XDG_STATE_HOME", state);
    motiond::ServerLog log;
    // "missing/dir" is never created, so the first write falls back to the state folder.
    log.configure(dir.path() + "/missing/dir", true);
    ::testing::internal::CaptureStderr();
    log.write("x\n");
    log.write("y\n");
    // Two writes produce a single notice on standard error, so the move is reported once, not per
    // line.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.enabled());
    EXPECT_EQ(log.path(), state + "/kinetra/kinetra.log");
    EXPECT_EQ(knt_test::read_file(state + "/kinetra/kinetra.log"), "x\ny\n");
    EXPECT_EQ(said, "motiond: " + dir.path() +
                        "/missing/dir/kinetra.log cannot be written; the log is " + state +
                        "/kinetra/kinetra.log\n");
    struct stat info {};
    ASSERT_EQ(::stat((state + "/kinetra").c_str(), &info), 0);
    // The fallback folder is created private to the user, mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // XDG_STATE_HOME now points below a regular file and HOME is unset, so no fallback folder can
    // be made and logging turns off.
    knt_test::ScopedEnv no_state("XDG_STATE_HOME", (dir.path() + "/file/state").c_str());
    knt_test::ScopedEnv home("HOME", nullptr);
    std::FILE* blocker = std::fopen((dir.path() + "/file").c_str(), "w");
    std::fclose(blocker);
    motiond::ServerLog nowhere;
    nowhere.configure(dir.path() + "/missing/dir", true);
    nowhere.write("x\n");
    EXPECT_FALSE(nowhere.enabled());
}

// Device garbage can neither forge lines nor flood the disk.
TEST_F(ServerLogTest, ControlBytesAreEscapedAndFloodsOfOneKindAreCut) {
    motiond::ServerLog log;
    log.configure(dir.path(), true);
    // A frozen clock puts every write in the same instant, so the flood counter never resets until
    // the clock is moved on.
    auto now = motiond::ServerLog::Clock::now();
    log.set_clock([&] { return now; });
    log.write("UdDev: Unknown packet\x1b[2J\rforged\x7f\tok\n");
    // The escaped first line plus these 1000 make 1001 UdDev lines; kBurst of them are kept and
    // 1001 - kBurst are counted as left out.
    for (int i = 0; i < 1000; ++i) log.write("UdDev: Unknown packet " + std::to_string(i) + "\n");
    // A different kind passes even mid-flood; it is written at index kBurst.
    log.write("UdCtl: another kind\n");
    now += std::chrono::seconds(1);
    // One second later the next UdDev line first emits the summary of what was cut, then itself.
    log.write("UdDev: Unknown packet last\n");
    const auto lines = server_test_lines(knt_test::read_file(file()));
    ASSERT_GE(lines.size(), 4u);
    // ESC, CR and DEL become \xNN escapes, while the tab is kept as it is.
    EXPECT_EQ(lines[0], "UdDev: Unknown packet\\x1B[2J\\x0Dforged\\x7F\tok");
    const auto burst = static_cast<std::size_t>(motiond::ServerLog::kBurst);
    EXPECT_EQ(lines.size(), burst + 3);
    EXPECT_EQ(lines[burst], "UdCtl: another kind");
    EXPECT_EQ(lines[burst + 1],
              "UdCtl: " + std::to_string(1001 - burst) + " similar lines left out (too many).");
    EXPECT_EQ(lines[burst + 2], "UdDev: Unknown packet last");
}

TEST_F(ServerLogTest, SettingsLines) {
    motiond::ServerLog log;
    log.configure(dir.path(), true);
    motiond::Options options;
    options.protocolCount = 2;
    options.protocols[0] = 10;
    options.protocols[1] = 30;
    options.comPort = 2;
    options.eventsPerSecond = 2000;
    options.log = true;
    // The lookup given here has no value for any number; with a COM port set, the -dev line
    // reports autodetection.
    motiond::log_settings(log, options, [](int) { return std::nullopt; });
    EXPECT_EQ(knt_test::read_file(file()),
              "-quiet -- disabled\n"
              "-shutdown -- disabled\n"
              "-protocol -- 2 protocol(s) enabled: 10 30 \n"
              "-com -- Using com port 2.\n"
              "-dev -- Attempting to autodetect device type.\n"
              "-eps enabled 2000 events per second\n"
              "-log enabled\n");
}

TEST_F(ServerLogTest, EventDump) {
    motiond::ServerLog log;
    log.configure(dir.path(), true);
    KntEvent event{};
    event.type = MX_MOTION_EVENT;
    event.tx = -12;
    event.rz = 345;
    event.period = 16;
    motiond::log_event(log, &event);
    KntEvent keys{};
    keys.type = MX_KEYSTROKE_EVENT;
    // A keystroke event prints only its type line, with an empty type name.
    motiond::log_event(log, &keys);
    KntEvent turn{};
    turn.type = MX_ORIENTATION_EVENT;
    // Orientation value 0 is dumped as left handed.
    knt_set_event_orientation(turn, 0);
    motiond::log_event(log, &turn);
    // A null event logs a single complaint line instead of a dump.
    motiond::log_event(log, nullptr);
    EXPECT_EQ(knt_test::read_file(file()),
              "       event type: Motion Event\n"
              "       event button last: 0x0\n"
              "       event button current: 0x0\n"
              "       event button pressed: 0x0\n"
              "       event button released: 0x0\n"
              "       event Tx:    -12 Ty:      0 Tz:      0\n"
              "       event Rx:      0 Ry:      0 Rz:    345\n"
              "       event period:     16\n"
              "       event type: \n"
              "       event type: Orientation Event\n"
              "       event orientation is now Left handed.\n"
              "UdLogKntEvent: No event given.\n");
}

}  // namespace
