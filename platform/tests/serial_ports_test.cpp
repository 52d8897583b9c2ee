/*
 * Tests how COM names resolve through two folders of symbolic links, how serial device nodes are
 * listed and labelled, and how an access check reports a device the user cannot open. A per-user
 * map is consulted before the machine map, and set_user_port writes only the per-user one. Tests
 * that touch files use an IsolatedEnv whose ports_dir, user_ports_dir and dev_dir the calls
 * resolve to. The map-folder test clears the override variables instead, to see the default
 * locations.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/other_user.h"
#include "knt_test/scoped_env.h"
#include "plat/handle.h"
#include "plat/serial.h"
#include "plat/serial_ports.h"

namespace {

namespace fs = std::filesystem;

// Writes one byte, enough to give an existing regular file at that path.
void touch(const std::string& path) {
    std::ofstream(path.c_str()).put('x');
}

TEST(PortMaps, TheUsersMapComesBeforeTheMachinesAndIsWrittenWithoutRoot) {
    knt_test::IsolatedEnv env;
    ASSERT_EQ(::symlink("/dev/null", (env.ports_dir() + "/com2").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (env.ports_dir() + "/com3").c_str()), 0);
    // A label is the upper-case COM name followed by the device its link points to.
    EXPECT_EQ(plat::serial_port_label("COM2:"), "COM2 (/dev/null)");

    // Creates the user map folder with mode 0700 and a com2 link in it. No root rights are needed,
    // since the machine map is left alone.
    ASSERT_TRUE(plat::set_user_port(2, "/dev/zero"));
    struct stat info {};
    ASSERT_EQ(::stat(env.user_ports_dir().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(plat::serial_port_map_entry("COM2"), env.user_ports_dir() + "/com2");
    EXPECT_EQ(plat::serial_port_path("COM2:"), env.user_ports_dir() + "/com2");
    EXPECT_EQ(plat::serial_port_label("COM2:"), "COM2 (/dev/zero)");
    EXPECT_EQ(plat::serial_port_label("com3"), "COM3 (/dev/null)");   // the machine's, still
    // COM7 has no entry in either map, so it falls back to /dev/ttyS<n-1>, here /dev/ttyS6.
    EXPECT_EQ(plat::serial_port_label("COM7"), "COM7 (/dev/ttyS6)");  // neither map names it
    EXPECT_EQ(plat::serial_port_label("LPT1"), "LPT1");

    // Setting the same port again replaces the user link. The machine link is untouched.
    ASSERT_TRUE(plat::set_user_port(2, "/dev/full"));  // replaced, never missing
    EXPECT_EQ(plat::serial_port_device("COM2"), "/dev/full");
    EXPECT_EQ(fs::read_symlink(env.ports_dir() + "/com2"), "/dev/null");  // untouched
    ASSERT_EQ(::symlink("../dev/ttyUSB0", (env.ports_dir() + "/com4").c_str()), 0);
    // A relative link target resolves against the folder holding the link:
    // ports_dir/../dev/ttyUSB0 becomes root/dev/ttyUSB0.
    EXPECT_EQ(plat::serial_port_device("COM4"), env.root() + "/dev/ttyUSB0");

    // Port numbers 0 and 256 and an empty device are refused, with EINVAL left for last_error.
    EXPECT_FALSE(plat::set_user_port(0, "/dev/zero"));
    EXPECT_FALSE(plat::set_user_port(256, "/dev/zero"));
    EXPECT_FALSE(plat::set_user_port(1, ""));
    EXPECT_EQ(plat::last_error(), EINVAL);
}

TEST(PortMaps, TheUsersMapFollowsXdgConfigHome) {
    knt_test::ScopedEnv unset("KINETRA_USER_PORTS", nullptr);
    knt_test::ScopedEnv unset_machine("KINETRA_PORTS", nullptr);
    {
        knt_test::ScopedEnv config("XDG_CONFIG_HOME", "/somewhere");
        EXPECT_EQ(plat::user_port_map_dir(), "/somewhere/kinetra/ports");
    }
    knt_test::ScopedEnv relative("XDG_CONFIG_HOME", "relative");  // to be ignored
    knt_test::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(plat::user_port_map_dir(), "/home/someone/.config/kinetra/ports");
    EXPECT_EQ(plat::machine_port_map_dir(), "/etc/kinetra/ports");
}

// dev_dir holds numbered and unnumbered tty nodes and a console node. There are also two by-id
// links, one to ttyUSB1 and one to a ttyUSB9 that does not exist.
TEST(SerialDevices, ByIdLinksFirstThenTheNodesByGroupAndNumber) {
    knt_test::IsolatedEnv env;
    const std::string dev = env.dev_dir();
    for (const char* node :
         {"ttyS10", "ttyS2", "ttyACM0", "ttyUSB1", "ttyUSB0", "ttyUSBx", "tty", "ttyS", "console"})
        touch(dev + "/" + node);
    fs::create_directories(dev + "/serial/by-id");
    fs::create_symlink("../../ttyUSB1",
                       dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
    fs::create_symlink("../../ttyUSB9", dev + "/serial/by-id/usb-Gone_Adapter-if00-port0");

    std::vector<std::string> listed;
    for (const plat::SerialDevice& device : plat::list_serial_devices())
        listed.push_back(device.path + " = " + device.label);
    // By-id links come first, labelled by by_id_label, and the dangling one is dropped. The nodes
    // follow grouped as ttyUSB, ttyACM, then ttyS, each group sorted by number (S2 before S10).
    // ttyUSB1, already reached by a link, is not listed again, and unnumbered names and console
    // are skipped.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0 = "
                                "FTDI FT232R USB UART A1B2",
                          dev + "/ttyUSB0 = ttyUSB0",
                          dev + "/ttyACM0 = ttyACM0",
                          dev + "/ttyS2 = ttyS2",
                          dev + "/ttyS10 = ttyS10",
                      }));
}

TEST(SerialDevices, ReadableNamesOfByIdLinks) {
    const std::pair<const char*, const char*> cases[] = {
        {"usb-FTDI_FT232R_USB_UART_A1B2-if00-port0", "FTDI FT232R USB UART A1B2"},
        {"usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
         "Prolific Technology Inc. USB-Serial Controller"},
        {"pci-Moxa_1-if01", "Moxa 1"},
        {"usb-Acme_Serial", "Acme Serial"},
        {"plain", "plain"},
    };
    // The expected labels drop the bus prefix before the first '-' and any "-if" suffix with what
    // follows. Underscores become spaces, while hyphens inside the name stay.
    for (const auto& [name, label] : cases) EXPECT_EQ(plat::by_id_label(name), label) << name;
}

// A device of a group the user is not in: the check names the group and the command.
TEST(SerialAccess, NamesTheGroupOfADeviceTheUserMayNotOpen) {
    knt_test::IsolatedEnv env;
    EXPECT_EQ(plat::check_serial_access(env.root() + "/none").access, plat::SerialAccess::missing);
    const std::string device = env.dev_dir() + "/ttyUSB0";
    touch(device);
    EXPECT_EQ(plat::check_serial_access(device).access, plat::SerialAccess::ok);
    // The advice the check gives is a usermod command adding the user to the named group.
    EXPECT_EQ(plat::join_group_command("dialout"), "sudo usermod -aG dialout $USER");

    struct stat info {};
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    // The expected group is whatever group owns the device file.
    const group* owner = ::getgrgid(info.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string expected = owner->gr_name;
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    // With another user available, the folders are opened for traversal, and the check runs as
    // that user against mode 0660.
    if (knt_test::other_uid()) {
        ::chmod(env.root().c_str(), 0755);
        ::chmod(env.dev_dir().c_str(), 0755);
        const int result = knt_test::run_as_other_user([&] {
            const plat::SerialAccessCheck check = plat::check_serial_access(device);
            return check.access == plat::SerialAccess::no_permission && check.group == expected ? 0
                                                                                                : 1;
        });
        EXPECT_EQ(result, 0);
    } else {
        // Otherwise mode 0 denies the device to the current user as well.
        ASSERT_EQ(::chmod(device.c_str(), 0), 0);  // not even its owner may open it now
        const plat::SerialAccessCheck check = plat::check_serial_access(device);
        EXPECT_EQ(check.access, plat::SerialAccess::no_permission);
        EXPECT_EQ(check.group, expected);
    }
}

}  // namespace
