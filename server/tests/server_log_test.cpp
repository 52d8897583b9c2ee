#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "knt/records.h"
#include "knt_test/isolated_env.h"
#include "server_log.h"
#include "startup_report.h"

namespace {

class ServerLogTest : public ::testing::Test {
protected:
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

TEST_F(ServerLogTest, UncreatableFileTurnsLoggingOffQuietly) {
    motiond::ServerLog log;
    log.configure(dir.path() + "/missing/dir", true);
    log.write("x\n");
    EXPECT_FALSE(log.enabled());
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
    motiond::log_event(log, &keys);
    KntEvent turn{};
    turn.type = MX_ORIENTATION_EVENT;
    knt_set_event_orientation(turn, 0);
    motiond::log_event(log, &turn);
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
