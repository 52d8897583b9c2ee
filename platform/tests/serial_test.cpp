/*
 * Tests the serial layer against pseudo-terminals. Each test opens its port by COM name through
 * the isolated port map and plays the device on the pty master. A port comes from serial_open and
 * is set up with serial_configure. Input is watched through the waitable handle from
 * serial_input_handle, which serial_arm, serial_read, serial_wake_after and serial_want_output
 * signal and reset. The tests cover name resolution, open failures, raw transfer with the terminal
 * settings restored at close, the handle's signalling rules, non-blocking writes and hang-up.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "knt_test/isolated_env.h"
#include "plat/serial.h"
#include "plat/wait.h"

namespace {

// A pseudo-terminal linked into the isolated port map as com<n>; the test plays the device on
// its master side.
class PtyPort {
  public:
    // If openpty fails, master_ stays -1, ok() is false, and no link is made. The slave descriptor
    // is closed at once; only its path is kept, for the com<number> link that serial_open follows.
    PtyPort(const knt_test::IsolatedEnv& env, int number) {
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
        slave_path_ = ::ttyname(slave);
        ::close(slave);
        link_ = env.ports_dir() + "/com" + std::to_string(number);
        ::symlink(slave_path_.c_str(), link_.c_str());
    }
    // Closes the master before removing the link, so a port still open sees a hang-up.
    ~PtyPort() {
        hang_up();
        ::unlink(link_.c_str());
    }
    bool ok() const { return master_ >= 0; }
    const std::string& slave_path() const { return slave_path_; }
    // The ASSERT leaves only this function on a short write; the calling test goes on with the
    // failure recorded.
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until read returns 0 or -1. On a blocking master this waits forever once the data runs
    // out, so every test sets O_NONBLOCK on the master before calling it.
    std::string receive() {
        std::string text;
        std::array<char, 256> chunk;
        ssize_t n;
        while ((n = ::read(master_, chunk.data(), chunk.size())) > 0)
            text.append(chunk.data(), static_cast<std::size_t>(n));
        return text;
    }
    // Closing the master is what the slave side sees as a hang-up. Resetting master_ to -1 makes
    // later calls and the destructor skip the close.
    void hang_up() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    int master() const { return master_; }

  private:
    int master_ = -1;
    std::string slave_path_, link_;
};

// Reads until serial_read returns 0 (nothing waiting) or -1, so it collects only what has already
// arrived.
std::string read_all(plat::Handle port) {
    std::string text;
    std::array<unsigned char, 64> chunk;
    long n;
    while ((n = plat::serial_read(port, chunk)) > 0)
        text.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
    return text;
}

// COM1 on a pseudo-terminal, open and set up for the device, with its input handle. The tests
// close the port themselves: what the handles do after the close is part of what they check.
class OpenSerialPort : public ::testing::Test {
  protected:
    // The port uses default SerialSettings, and the input handle is fetched after configuring.
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        port = plat::serial_open("COM1");  // without the colon: both spellings open
        ASSERT_NE(port, plat::kNoHandle);
        ASSERT_TRUE(plat::serial_configure(port, plat::SerialSettings{}));
        input = plat::serial_input_handle(port);
        ASSERT_NE(input, plat::kNoHandle);
    }

    knt_test::IsolatedEnv env;
    // env is declared before pty, so the port map exists when the link is made, and pty is
    // destroyed before env.
    PtyPort pty{env, 1};
    plat::Handle port = plat::kNoHandle;
    plat::Handle input = plat::kNoHandle;
};

TEST(SerialPortPath, ResolvesComNamesThroughThePortMap) {
    knt_test::IsolatedEnv env;
    ASSERT_EQ(::symlink("/dev/null", (env.ports_dir() + "/com3").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
    };
    // Names from COM1 to COM255 with no map entry fall back to /dev/ttyS<n-1>, so COM12 gives
    // /dev/ttyS11. Out-of-range numbers, trailing characters, a missing number, relative paths and
    // non-COM names all give "". Absolute paths pass through as given.
    const Case cases[] = {
        {"COM3:", env.ports_dir() + "/com3"},
        {"com3", env.ports_dir() + "/com3"},
        {"COM1:", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"COM0:", ""},
        {"COM256:", ""},
        {"COM1x", ""},
        {"COM:", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"dev/ttyS0", ""},
        {"COM-1", ""},
        {"LPT1:", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::serial_port_path(c.name), c.path) << c.name;
    EXPECT_EQ(plat::serial_port_map_entry("COM3:"), env.ports_dir() + "/com3");
    // Only a link in the map counts as an entry.
    EXPECT_EQ(plat::serial_port_map_entry("COM1"), "");  // no entry, whatever /dev holds
    EXPECT_EQ(plat::serial_port_map_entry("LPT1"), "");
}

TEST(SerialPortPath, APortFoundInTheMapIsGoneWhenItsEntryGoes) {
    knt_test::IsolatedEnv env;
    const std::string link = env.ports_dir() + "/com4";
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    EXPECT_EQ(plat::serial_port_path("COM4:"), link);
    ASSERT_EQ(::unlink(link.c_str()), 0);
    // Not the machine's /dev/ttyS3: the user chose the mapped device, which is gone.
    EXPECT_EQ(plat::serial_port_path("COM4:"), "");
    EXPECT_FALSE(plat::serial_port_present("COM4:"));
    EXPECT_EQ(plat::serial_open("COM4:"), plat::kNoHandle);
    EXPECT_EQ(plat::last_error(), ENOENT);
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);  // plugged back in
    EXPECT_EQ(plat::serial_port_path("COM4:"), link);
    EXPECT_EQ(plat::serial_port_path("COM5:"), "/dev/ttyS4");  // never mapped
}

// A dangling link gives ENOENT and a non-COM name EINVAL. /dev/null opens but is not a terminal,
// so it gives ENOTTY.
TEST(SerialPort, OpenFailsForMissingBusyAndNonTerminalPorts) {
    knt_test::IsolatedEnv env;
    ASSERT_EQ(::symlink((env.root() + "/nothing").c_str(), (env.ports_dir() + "/com1").c_str()), 0);
    EXPECT_EQ(plat::serial_open("COM1:"), plat::kNoHandle);
    EXPECT_EQ(plat::last_error(), ENOENT);
    EXPECT_EQ(plat::serial_open("PRN"), plat::kNoHandle);
    EXPECT_EQ(plat::last_error(), EINVAL);
    ASSERT_EQ(::symlink("/dev/null", (env.ports_dir() + "/com2").c_str()), 0);
    EXPECT_EQ(plat::serial_open("COM2:"), plat::kNoHandle);
    EXPECT_EQ(plat::last_error(), ENOTTY);

    PtyPort pty(env, 3);
    ASSERT_TRUE(pty.ok());
    plat::Handle port = plat::serial_open("COM3:");
    ASSERT_NE(port, plat::kNoHandle);
    // A second open of a port already held fails with EBUSY, and the port opens again once closed.
    EXPECT_EQ(plat::serial_open("COM3:"), plat::kNoHandle);
    EXPECT_EQ(plat::last_error(), EBUSY);
    EXPECT_TRUE(plat::serial_close(port));
    plat::Handle again = plat::serial_open("COM3:");
    EXPECT_NE(again, plat::kNoHandle);
    plat::serial_close(again);
}

TEST(SerialPort, TransfersRawBytesAndRestoresTheSettingsFoundAtOpen) {
    knt_test::IsolatedEnv env;
    PtyPort pty(env, 1);
    ASSERT_TRUE(pty.ok());
    int slave = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before;
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    // The slave is set to canonical input with echo, CR mapping and XON/XOFF at 19200, then read
    // back, so before holds exactly what the driver kept.
    before.c_lflag |= ICANON | ECHO;
    before.c_iflag |= ICRNL | IXON;
    cfsetispeed(&before, B19200);
    cfsetospeed(&before, B19200);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(slave, &before), 0);

    plat::Handle port = plat::serial_open("COM1:");
    ASSERT_NE(port, plat::kNoHandle);
    ASSERT_TRUE(plat::serial_configure(port, plat::SerialSettings{}));
    EXPECT_TRUE(plat::serial_set_modem_lines(port, true, true));  // a pty has none

    termios during;
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    // SerialSettings{} gives 9600 baud, 8 data bits, no parity, one stop bit, no hardware flow
    // control, and no line editing or character mapping.
    EXPECT_EQ(cfgetispeed(&during), static_cast<speed_t>(B9600));
    EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(during.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);

    // Carriage returns, XON/XOFF and 8-bit bytes pass unchanged in both directions.
    const std::string bytes("D\r\x11\x13\xff^M\n", 8);
    pty.send(bytes);
    ASSERT_TRUE(plat::wait_for_handle(plat::serial_input_handle(port), 20000));
    EXPECT_EQ(read_all(port), bytes);
    const std::string command = "B\r\x11";
    EXPECT_EQ(
        plat::serial_write(port, std::span(reinterpret_cast<const unsigned char*>(command.data()),
                                           command.size())),
        3);
    ::fcntl(pty.master(), F_SETFL, O_NONBLOCK);
    std::string echoed;
    knt_test::wait_until([&] {
        echoed += pty.receive();
        return echoed.size() >= 3;
    });
    EXPECT_EQ(echoed, command);

    ASSERT_TRUE(plat::serial_close(port));
    termios after;
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    // Closing the port puts back the speed and flags found at open.
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    ::close(slave);
}

TEST_F(OpenSerialPort, InputHandleIsSignalledWhileInputWaits) {
    // With no input, arming stays pending, the handle is not signalled, and a read takes nothing.
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::pending);
    EXPECT_FALSE(plat::wait_for_handle(input, 0));
    std::array<unsigned char, 8> chunk;
    EXPECT_EQ(plat::serial_read(port, chunk), 0);

    pty.send("0123456789");
    ASSERT_TRUE(plat::wait_for_handle(input, 20000));
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::completed);
    EXPECT_TRUE(plat::wait_for_handle(input, 0));  // manual reset: still signalled
    // Ten bytes were sent, so the first 8-byte read leaves 2 behind, and the handle stays
    // signalled until they are read.
    EXPECT_EQ(plat::serial_read(port, chunk), 8);
    EXPECT_TRUE(plat::wait_for_handle(input, 0));  // two bytes left
    EXPECT_EQ(plat::serial_read(port, chunk), 2);
    EXPECT_FALSE(plat::wait_for_handle(input, 0));
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::pending);

    plat::serial_close(port);
    // After the port closes, the input handle is no longer signalled but stays open until
    // close_handle.
    EXPECT_FALSE(plat::wait_for_handle(input, 0));
    EXPECT_TRUE(plat::close_handle(input));
}

// The read right after a short one does not ask the device; what came meanwhile is not lost:
// it signals the wait, and the next read has it.
TEST_F(OpenSerialPort, InputArrivingAfterAShortReadSignalsTheWait) {
    std::array<unsigned char, 8> chunk;

    pty.send("abc");
    ASSERT_TRUE(plat::wait_for_handle(input, 20000));
    EXPECT_EQ(plat::serial_read(port, chunk), 3);
    pty.send("de");
    std::string later;
    // Stops once both bytes are in, on a read error, or when a wait after an empty read times out.
    for (long n; later.size() < 2 && (n = plat::serial_read(port, chunk)) >= 0;) {
        later.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
        if (n == 0 && !plat::wait_for_handle(input, 20000)) break;
    }
    EXPECT_EQ(later, "de");
    EXPECT_EQ(plat::serial_read(port, chunk), 0);
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::pending);

    plat::serial_close(port);
    EXPECT_TRUE(plat::close_handle(input));
}

TEST_F(OpenSerialPort, AWakeUpSignalsOnceAndGoesQuietAfterTheNextRead) {
    std::array<unsigned char, 8> chunk;

    // Asks for one wake-up after 20. It signals the handle even though no input came.
    ASSERT_TRUE(plat::serial_wake_after(port, 20));
    ASSERT_TRUE(plat::wait_for_handle(input, 20000));
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::completed);
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::completed);  // until the next read
    // The read that follows takes nothing but ends the wake-up, so arming is pending again.
    EXPECT_EQ(plat::serial_read(port, chunk), 0);
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::pending);
    EXPECT_FALSE(plat::wait_for_handle(input, 0));

    // A cancelled wake-up never fires; input still does.
    ASSERT_TRUE(plat::serial_wake_after(port, 20));
    // A delay of 0 cancels the wake-up set just before, so the 100 wait below sees nothing.
    ASSERT_TRUE(plat::serial_wake_after(port, 0));
    EXPECT_FALSE(plat::wait_for_handle(input, 100));
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::pending);
    pty.send("x");
    ASSERT_TRUE(plat::wait_for_handle(input, 20000));
    EXPECT_EQ(plat::serial_read(port, chunk), 1);
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::pending);

    plat::serial_close(port);
    EXPECT_TRUE(plat::close_handle(input));
}

TEST_F(OpenSerialPort, WritesNeverWaitAndTheHandleSaysWhenThePortTakesOutputAgain) {
    // The device reads nothing: the transmit queue fills, and then a write takes nothing.
    const std::vector<unsigned char> chunk(4096, 'B');
    long taken = 0;
    // Writes 4096-byte chunks, at most 4096 times, until the device side's queue is full and a
    // write takes 0 bytes.
    for (int i = 0; i < 4096 && (taken = plat::serial_write(port, chunk)) > 0; ++i) {
    }
    EXPECT_EQ(taken, 0);
    // A full queue is reported as EAGAIN, not as a lost port.
    EXPECT_EQ(plat::last_error(), EAGAIN);
    EXPECT_FALSE(plat::serial_lost(port));

    // Once output is wanted, room in the queue also signals the input handle.
    ASSERT_TRUE(plat::serial_want_output(port, true));
    ::fcntl(pty.master(), F_SETFL, O_NONBLOCK);
    pty.receive();  // the device reads: the queue has room again
    ASSERT_TRUE(plat::wait_for_handle(input, 20000));
    EXPECT_GT(plat::serial_write(port, chunk), 0);
    pty.receive();
    ASSERT_TRUE(plat::serial_want_output(port, false));
    EXPECT_FALSE(plat::wait_for_handle(input, 0));  // room alone no longer signals

    plat::serial_close(port);
    // Asking for output on a closed port fails.
    EXPECT_FALSE(plat::serial_want_output(port, true));
    EXPECT_TRUE(plat::close_handle(input));
}

TEST_F(OpenSerialPort, HangUpTurnsThePortLostAndSilencesItsHandles) {
    pty.send("tail\r");
    ASSERT_TRUE(plat::wait_for_handle(input, 20000));
    pty.hang_up();
    // The port is not marked lost until a read meets the hang-up. Arming completes so that the
    // reader looks.
    EXPECT_FALSE(plat::serial_lost(port));
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::completed);  // the reader must look
    std::array<unsigned char, 8> chunk;
    // The bytes sent before the hang-up are still unread, yet this read returns -1 and marks the
    // port lost.
    EXPECT_EQ(plat::serial_read(port, chunk), -1);
    EXPECT_TRUE(plat::serial_lost(port));
    EXPECT_EQ(plat::serial_arm(port), plat::SerialArm::lost);
    // A lost port signals neither handle, and writes fail with -1.
    EXPECT_FALSE(plat::wait_for_handle(input, 0));
    EXPECT_FALSE(plat::wait_for_handle(port, 0));
    EXPECT_EQ(plat::serial_write(port, chunk), -1);

    EXPECT_TRUE(plat::serial_close(port));
    EXPECT_TRUE(plat::close_handle(input));
    // The lost state can still be queried after the close.
    EXPECT_TRUE(plat::serial_lost(port));
}

}  // namespace
