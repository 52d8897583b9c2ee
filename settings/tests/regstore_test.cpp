/*
 * A GoogleTest suite that drives the exported C entry points and checks what they return. It also
 * checks what they leave behind, both through direct plat registry calls and through the raw text
 * of the machine and user settings files. The RegStore fixture resets the base key suffix to empty
 * before and after each test, so one test's suffix never carries into the next. put_machine and
 * key_exists reach the machine root directly, which lets tests plant malformed values and probe
 * for deleted keys. Separate tests compare the export map's ordinals with the built library and
 * run several writer processes at once.
 */
#include "regstore.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "knt/status.h"
#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "plat/registry.h"

namespace {

// This must equal the store's default base key; the tests build every machine path from it.
constexpr const char* kBase = "software\\Norvik\\Kinetra";

class RegStore : public ::testing::Test {
  protected:
    // An empty suffix restores the default base key. ASSERT stops the test if even that fails.
    void SetUp() override { ASSERT_EQ(UdInitSetCurrentApp(""), UD_OK); }
    void TearDown() override { UdInitSetCurrentApp(""); }

    // Opens for read only. The owner closes the key when it goes out of scope, so probing leaves
    // nothing open.
    bool key_exists(plat::RegKey root, const std::string& path) {
        plat::UniqueRegKey key;
        return plat::reg_open_key(root, path, plat::RegAccess::read, key.out()) ==
               plat::RegStatus::ok;
    }
    // The raw file text lets tests check the stored format, such as quoting and section headers,
    // and not just the round trip.
    std::string machine_text() { return knt_test::read_file(env.machine_settings()); }
    std::string user_text() { return knt_test::read_file(env.user_settings()); }
    // Writes a raw text value into the machine root's base key (or a key below it).
    void put_machine(const std::string& key_path, const char* name, const char* text) {
        plat::UniqueRegKey key;
        ASSERT_EQ(plat::reg_create_key(plat::kRegLocalMachine, key_path, key.out()),
                  plat::RegStatus::ok);
        ASSERT_EQ(plat::reg_set_value(key.get(), name, text), plat::RegStatus::ok);
    }

    // Supplies the root directory and the settings file paths that the tests read.
    knt_test::IsolatedEnv env;
};

// Every getter is run on a store that holds nothing. The test checks each getter's default output
// and return code, and then that none of the calls created a settings file.
TEST_F(RegStore, EmptyRootGivesTheDefaults) {
    char config[64] = "x";
    EXPECT_EQ(UdInitGetCurrentConfig(config, sizeof config), UD_OK);
    EXPECT_STREQ(config, "any.scg");

    UdLocaleInfo locale;
    // The fill makes any field the call forgets to set differ from its expected value.
    std::memset(&locale, 0x55, sizeof locale);
    EXPECT_EQ(UdInitGetCurrentLocale(&locale), UD_ERROR);
    EXPECT_STREQ(locale.tag, "en_us");
    EXPECT_STREQ(locale.name, "Unknown");
    EXPECT_EQ(locale.number, -1);

    char home[32] = "x", version[32] = "y";
    EXPECT_EQ(UdInitGetHomeDir(home, sizeof home, version, sizeof version), UD_ERROR);
    EXPECT_STREQ(home, "");
    EXPECT_STREQ(version, "");
    EXPECT_EQ(UdInitGetNumDevices(), 0);
    int32_t flag = 7, x = 7, y = 7;
    EXPECT_EQ(UdInitGetKeepOnTop(&flag), UD_ERROR);
    EXPECT_EQ(UdInitGetWndCoordinate(1, &x, &y), UD_ERROR);
    // 7 + 7 + 7 = 21 shows that none of the three outputs was written on failure.
    EXPECT_EQ(flag + x + y, 21);  // untouched
    char app[] = "a.exe";
    EXPECT_EQ(UdInitGetCurrentConfigEx(app, config, sizeof config), UD_ERROR);
    EXPECT_EQ(UdInitClean(), UD_OK);
    // No home directory is stored, so the uninstaller cannot find a server to stop.
    EXPECT_EQ(UninstInitialize(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(UninstUnInitialize(nullptr, nullptr, nullptr), UD_OK);
    EXPECT_FALSE(std::filesystem::exists(env.machine_settings()));
    EXPECT_FALSE(std::filesystem::exists(env.user_settings()));
}

TEST_F(RegStore, NullPointersAndBadSizesAreBadValues) {
    char buffer[16];
    int32_t n = 0;
    char app[] = "a";
    EXPECT_EQ(UdInitOpenKntKey(UD_REG_LOCAL_MACHINE, nullptr, 0), UD_BAD_VALUE);
    EXPECT_EQ(UdInitCreateKntKey(UD_REG_LOCAL_MACHINE, nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetValue(UD_REG_LOCAL_MACHINE, nullptr, "x"), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetHomeDir(nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetVersion(nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetHomeDir(buffer, 0, buffer, 16), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetHomeDir(buffer, 16, nullptr, 16), UD_BAD_VALUE);
    EXPECT_EQ(UdInitAddDevice(0, "x", 13), UD_BAD_VALUE);
    EXPECT_EQ(UdInitAddDevice(1, nullptr, 13), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetDevInfo(0, 1, "x", 13), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetDevInfo(1, 0, "x", 13), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetDevInfo(0, &n, buffer, 16, &n), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetDevInfo(1, nullptr, buffer, 16, &n), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetDevInfo(1, &n, buffer, 0, &n), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetCurrentLocale(nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetCurrentLocale(nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetCurrentConfig("a.scg", nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetCurrentConfig(buffer, -1), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetCurrentConfigEx(nullptr, "a.scg", "u"), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetCurrentConfigEx(app, "a.scg", nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetCurrentConfigEx(app, nullptr, 16), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetWndCoordinate(1, nullptr, &n), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetKeepOnTop(nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetCurrentUser(nullptr, 16), UD_BAD_VALUE);
    EXPECT_EQ(UdInitSetCurrentApp(nullptr), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetCurrentApp(buffer, 0), UD_BAD_VALUE);
    // Nothing was written by any of them.
    EXPECT_FALSE(std::filesystem::exists(env.machine_settings()));
    EXPECT_FALSE(std::filesystem::exists(env.user_settings()));
}

// The returned value is the slot number used, and the slot becomes the "Device N" key name.
TEST_F(RegStore, AddDeviceTakesTheFirstFreeSlot) {
    EXPECT_EQ(UdInitAddDevice(2, "Gyrovista 1400 VXT", 13), 1);
    int32_t port = -5, type = -5;
    char text[80];
    EXPECT_EQ(UdInitGetDevInfo(1, &port, text, sizeof text, &type), UD_OK);
    EXPECT_EQ(port, 2);
    EXPECT_EQ(type, 13);
    EXPECT_STREQ(text, "Gyrovista 1400 VXT");
    // The port is stored as "COM<n>:" and the type as decimal text, each quoted.
    EXPECT_NE(
        machine_text().find("[software\\Norvik\\Kinetra\\Device 1]\n\"Comm Port\"=\"COM2:\"\n"
                            "\"Device String\"=\"Gyrovista 1400 VXT\"\n\"Device Type\"=\"13\""),
        std::string::npos)
        << machine_text();

    EXPECT_EQ(UdInitAddDevice(1, "classic", -1), 2);
    EXPECT_EQ(UdInitAddDevice(3, "classic", 1), 3);
    EXPECT_EQ(UdInitGetNumDevices(), 3);
    EXPECT_EQ(UdInitAddDevice(4, "classic", 2), 4);
    // The fifth add is refused with -1 once four slots are taken.
    EXPECT_EQ(UdInitAddDevice(5, "classic", 2), -1);
    EXPECT_EQ(UdInitGetNumDevices(), 4);

    plat::UniqueRegKey base;
    ASSERT_EQ(plat::reg_open_key(plat::kRegLocalMachine, kBase, plat::RegAccess::full, base.out()),
              plat::RegStatus::ok);
    // Deleting Device 2 frees that slot, and the next add takes it. The test then expects
    // NumDevices to be 2, the new slot, not the number of device keys left.
    ASSERT_EQ(plat::reg_delete_key(base.get(), "Device 2"), plat::RegStatus::ok);
    EXPECT_EQ(UdInitAddDevice(6, "again", 13), 2);
    EXPECT_EQ(UdInitGetNumDevices(), 2);
    EXPECT_EQ(UdInitGetDevInfo(2, &port, text, sizeof text, &type), UD_OK);
    EXPECT_EQ(port, 6);
    EXPECT_EQ(type, 13);
}

TEST_F(RegStore, DeviceInfoReadsWhatItCanAndSaysSo) {
    const std::string device = std::string(kBase) + "\\Device 1";
    struct Case {
        const char *port, *text, *type;
        int32_t size;
        int32_t result, want_port, want_type;
        const char* want_text;
    };
    // The port is expected from "COM<n>" with or without a colon. Reading "COM", "COMx:" or
    // "COM0:" yields port 0 and UD_ERROR. A 4-byte buffer gets "Unk", the prefix of "Unknown", yet
    // port and type are still filled. A type that is not wholly a number, or is out of int32
    // range, yields 0.
    const Case cases[] = {
        {"COM7:", "dev", "2", 80, UD_OK, 7, 2, "dev"},
        {"COM12", "dev", "-1", 80, UD_OK, 12, -1, "dev"},
        {"COM7:", "a long description", "2", 4, UD_ERROR, 7, 2, "Unk"},
        {"COM", "dev", "2", 80, UD_ERROR, 0, 2, "dev"},
        {"COMx:", "dev", "2", 80, UD_ERROR, 0, 2, "dev"},
        {"COM0:", "dev", "2", 80, UD_ERROR, 0, 2, "dev"},
        {"COM3:", "dev", "13abc", 80, UD_ERROR, 3, 0, "dev"},
        {"COM3:", "dev", "99999999999", 80, UD_ERROR, 3, 0, "dev"},
    };
    // The same Device 1 key is overwritten on each pass, so no case depends on an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.text + " " + c.type);
        put_machine(device, "Comm Port", c.port);
        put_machine(device, "Device String", c.text);
        put_machine(device, "Device Type", c.type);
        int32_t port = -5, type = -5;
        char text[80];
        EXPECT_EQ(UdInitGetDevInfo(1, &port, text, c.size, &type), c.result);
        EXPECT_EQ(port, c.want_port);
        EXPECT_EQ(type, c.want_type);
        EXPECT_STREQ(text, c.want_text);
    }
    int32_t port = -5, type = -5;
    char text[80];
    EXPECT_EQ(UdInitGetDevInfo(2, &port, text, sizeof text, &type), UD_ERROR);
    // Both start at -5, so a sum of 0 shows that both were overwritten for the missing Device 2.
    EXPECT_EQ(port + type, 0);
    EXPECT_STREQ(text, "Unknown");

    // Setting info on slot 3, which has no key yet, is expected to succeed and to be readable
    // back.
    EXPECT_EQ(UdInitSetDevInfo(3, 9, "set", 13), UD_OK);
    EXPECT_EQ(UdInitGetDevInfo(3, &port, text, sizeof text, &type), UD_OK);
    EXPECT_EQ(port, 9);
}

TEST_F(RegStore, NumDevicesIsZeroUnlessItIsADecimalNumber) {
    // These cases follow parse_int: blanks and a leading '+' are accepted and a minus sign is
    // kept. Empty text, trailing characters, or a value beyond int32 read as 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"3", 3}, {" 2 ", 2}, {"+1", 1}, {"-4", -4},
        {"", 0},  {"3x", 0},  {"x", 0},  {"4294967297", 0},
    };
    for (const auto& [text, want] : cases) {
        put_machine(kBase, "NumDevices", text);
        EXPECT_EQ(UdInitGetNumDevices(), want) << '"' << text << '"';
    }
}

// Clean is expected to remove the device keys, the base key and its Norvik parent, and to leave
// unrelated keys alone. Running it a second time on an empty store still returns UD_OK.
TEST_F(RegStore, CleanRemovesTheDevicesTheBaseKeyAndItsParent) {
    ASSERT_EQ(UdInitSetHomeDir("/opt/kinetra"), UD_OK);
    for (int32_t port = 1; port <= 4; ++port) ASSERT_EQ(UdInitAddDevice(port, "d", 13), port);
    put_machine("software\\Elsewhere", "kept", "1");
    EXPECT_EQ(UdInitClean(), UD_OK);
    EXPECT_FALSE(key_exists(plat::kRegLocalMachine, kBase));
    EXPECT_FALSE(key_exists(plat::kRegLocalMachine, "software\\Norvik"));
    EXPECT_TRUE(key_exists(plat::kRegLocalMachine, "software\\Elsewhere"));
    EXPECT_EQ(UdInitClean(), UD_OK);  // nothing left to clean

    // A parent shared with another product stays, and says so.
    ASSERT_EQ(UdInitAddDevice(1, "d", 13), 1);
    put_machine("software\\Norvik\\Other", "kept", "1");
    // The base key goes, but a parent that still holds another product's key stays, and the call
    // reports UD_ERROR.
    EXPECT_EQ(UdInitClean(), UD_ERROR);
    EXPECT_FALSE(key_exists(plat::kRegLocalMachine, kBase));
    EXPECT_TRUE(key_exists(plat::kRegLocalMachine, "software\\Norvik\\Other"));

    // A device key with keys of its own cannot be deleted.
    put_machine(std::string(kBase) + "\\Device 1\\Inner", "v", "1");
    // The nested key makes Device 1 undeletable, so the base key survives as well.
    EXPECT_EQ(UdInitClean(), UD_ERROR);
    EXPECT_TRUE(key_exists(plat::kRegLocalMachine, kBase));
}

TEST_F(RegStore, WindowCoordinates) {
    const std::pair<int32_t, const char*> windows[] = {{1, "Tiny"}, {2, "Small"}, {3, "Large"}};
    for (const auto& [window, name] : windows) {
        // Negative x values check that signs survive storage as text, for example -30 for window
        // 3.
        EXPECT_EQ(UdInitSetWndCoordinate(window, -10 * window, 20 * window), UD_OK);
        EXPECT_NE(user_text().find("\"" + std::string(name) + " Window X\"=\"" +
                                   std::to_string(-10 * window) + "\""),
                  std::string::npos);
    }
    for (const auto& [window, name] : windows) {
        int32_t x = 0, y = 0;
        EXPECT_EQ(UdInitGetWndCoordinate(window, &x, &y), UD_OK) << name;
        EXPECT_EQ(x, -10 * window);
        EXPECT_EQ(y, 20 * window);
    }
    // Codes just outside 1 to 3 must be refused by both calls before anything is opened.
    for (int32_t window : {0, 4, -1}) {
        int32_t x = 0, y = 0;
        EXPECT_EQ(UdInitSetWndCoordinate(window, 1, 2), UD_BAD_VALUE) << window;
        EXPECT_EQ(UdInitGetWndCoordinate(window, &x, &y), UD_BAD_VALUE) << window;
    }
    // No "Window X" value equal to "1" may appear, which shows the refused set calls wrote
    // nothing.
    EXPECT_EQ(user_text().find("Window X\"=\"1\""), std::string::npos);
}

TEST_F(RegStore, ConfigPerApplicationUpperCasesTheNameInPlace) {
    char name[] = "myapp.exe";
    EXPECT_EQ(UdInitSetCurrentConfigEx(name, "cad.scg", "someone"), UD_OK);
    EXPECT_STREQ(name, "MYAPP.EXE");
    EXPECT_NE(
        user_text().find("[software\\Norvik\\Kinetra\\Applications]\n\"MYAPP.EXE\"=\"cad.scg\""),
        std::string::npos)
        << user_text();

    char lookup[] = "MyApp.exe";
    char config[260] = "";
    EXPECT_EQ(UdInitGetCurrentConfigEx(lookup, config, sizeof config), UD_OK);
    EXPECT_STREQ(lookup, "MYAPP.EXE");
    EXPECT_STREQ(config, "cad.scg");
    char small[4] = "abc";
    EXPECT_EQ(UdInitGetCurrentConfigEx(lookup, small, sizeof small), UD_ERROR);
    // A failed copy_out must leave the caller's buffer exactly as it was.
    EXPECT_STREQ(small, "abc");

    char utf8[] = "caf\xc3\xa9.exe";
    EXPECT_EQ(UdInitSetCurrentConfigEx(utf8, "x.scg", "u"), UD_OK);
    // The two UTF-8 bytes pass through upper_case unchanged; only the ASCII letters change.
    EXPECT_STREQ(utf8, "CAF\xc3\xa9.EXE");
}

TEST_F(RegStore, CurrentConfigAndKeepOnTop) {
    char config[16];
    // 5 is stored and read back as 1.
    ASSERT_EQ(UdInitSetKeepOnTop(5), UD_OK);
    int32_t flag = 0;
    EXPECT_EQ(UdInitGetKeepOnTop(&flag), UD_OK);
    EXPECT_EQ(flag, 1);
    // The key exists now, but holds no "Config": a failure, with the default in place.
    EXPECT_EQ(UdInitGetCurrentConfig(config, sizeof config), UD_ERROR);
    EXPECT_STREQ(config, "any.scg");

    EXPECT_EQ(UdInitSetCurrentConfig("cad.scg", "someone"), UD_OK);
    EXPECT_EQ(UdInitGetCurrentConfig(config, sizeof config), UD_OK);
    EXPECT_STREQ(config, "cad.scg");
    // Storing never checks the length. The read into a 16-byte buffer fails and leaves the default
    // written first.
    EXPECT_EQ(UdInitSetCurrentConfig("a-name-too-long-for-the-buffer.scg", "u"), UD_OK);
    EXPECT_EQ(UdInitGetCurrentConfig(config, sizeof config), UD_ERROR);
    EXPECT_STREQ(config, "any.scg");
    char tiny[4];
    EXPECT_EQ(UdInitGetCurrentConfig(tiny, sizeof tiny), UD_ERROR);
    // In a 4-byte buffer the default itself is truncated to "any".
    EXPECT_STREQ(tiny, "any");

    ASSERT_EQ(UdInitSetKeepOnTop(0), UD_OK);
    EXPECT_EQ(UdInitGetKeepOnTop(&flag), UD_OK);
    EXPECT_EQ(flag, 0);
}

TEST_F(RegStore, LocaleRoundTripsThroughTheLocaleTable) {
    struct Case {
        int32_t number;
        const char *tag, *name;
    };
    // Each number maps to a tag and a name. 1033 and 2057 share the name "English" but differ in
    // tag.
    for (const Case& c : {Case{1033, "EN_US", "English"}, Case{1031, "DE_DE", "Deutsch"},
                          Case{1036, "FR_FR",
                               "Fran\xc3\xa7"
                               "ais"},
                          Case{2057, "EN_GB", "English"}}) {
        UdLocaleInfo in{};
        in.number = c.number;
        ASSERT_EQ(UdInitSetCurrentLocale(&in), UD_OK);
        UdLocaleInfo out{};
        EXPECT_EQ(UdInitGetCurrentLocale(&out), UD_OK) << c.number;
        EXPECT_EQ(out.number, c.number);
        EXPECT_STREQ(out.tag, c.tag);
        EXPECT_STREQ(out.name, c.name);
    }
    EXPECT_NE(machine_text().find("\"CurrentLocale\"=\"2057\""), std::string::npos);
    // Unknown numbers, zero, negatives, non-numeric text and empty text are each expected to fail
    // with the en_us tag and number -1.
    for (const char* stored : {"9999", "0", "-3", "de_DE", ""}) {
        put_machine(kBase, "CurrentLocale", stored);
        UdLocaleInfo out{};
        EXPECT_EQ(UdInitGetCurrentLocale(&out), UD_ERROR) << stored;
        EXPECT_STREQ(out.tag, "en_us");
        EXPECT_EQ(out.number, -1);
    }
}

TEST_F(RegStore, HomeDirectoryAndVersion) {
    char home[64], version[8];
    ASSERT_EQ(UdInitSetHomeDir("/opt/kinetra"), UD_OK);
    // The home directory is filled even though the missing version makes the call fail.
    EXPECT_EQ(UdInitGetHomeDir(home, sizeof home, version, sizeof version), UD_ERROR);
    EXPECT_STREQ(home, "/opt/kinetra");
    EXPECT_STREQ(version, "");
    ASSERT_EQ(UdInitSetVersion("9.2.21"), UD_OK);
    EXPECT_EQ(UdInitGetHomeDir(home, sizeof home, version, sizeof version), UD_OK);
    EXPECT_STREQ(version, "9.2.21");
    // "10.20.300" is 9 characters and needs 10 bytes, more than the 8-byte buffer. The version
    // comes back empty with UD_ERROR.
    ASSERT_EQ(UdInitSetVersion("10.20.300"), UD_OK);
    EXPECT_EQ(UdInitGetHomeDir(home, sizeof home, version, sizeof version), UD_ERROR);
    EXPECT_STREQ(version, "");
}

TEST_F(RegStore, BaseKeySuffixIsLimitedAndUsedByEveryCall) {
    const std::string base(kBase);
    // kBase is 23 characters, so fits has 236 and the full path 259, exactly kMaxBaseKeyLength.
    // Swapping the first 'x' for a backslash keeps that length.
    const std::string fits(259 - base.size(), 'x');
    char path[300];
    EXPECT_EQ(UdInitSetCurrentApp(("\\" + fits.substr(1)).c_str()), UD_OK);
    EXPECT_EQ(UdInitGetCurrentApp(path, sizeof path), UD_OK);
    EXPECT_EQ(std::strlen(path), 259u);
    // One character more makes 260. The call is refused and the 259-character path stays in force.
    EXPECT_EQ(UdInitSetCurrentApp((fits + "y").c_str()), UD_BAD_VALUE);
    EXPECT_EQ(UdInitGetCurrentApp(path, sizeof path), UD_OK);
    EXPECT_EQ(std::strlen(path), 259u);
    char small[9];
    // Nine bytes hold "software" plus its zero, the truncated prefix left on failure.
    EXPECT_EQ(UdInitGetCurrentApp(small, sizeof small), UD_ERROR);
    EXPECT_STREQ(small, "software");

    ASSERT_EQ(UdInitSetCurrentApp("\\Test"), UD_OK);
    ASSERT_EQ(UdInitSetHomeDir("/srv/test"), UD_OK);
    // Calls made after the suffix change land under the extended key.
    EXPECT_TRUE(key_exists(plat::kRegLocalMachine, base + "\\Test"));
    ASSERT_EQ(UdInitSetCurrentApp("Two"), UD_OK);
    EXPECT_EQ(UdInitGetCurrentApp(path, sizeof path), UD_OK);
    // The suffix is appended with no separator added.
    EXPECT_STREQ(path, "software\\Norvik\\KinetraTwo");
}

TEST_F(RegStore, RawKeyAccessForTheInstallerResult) {
    UdRegKey key = 99;
    // With 0 as its third argument the open fails on a missing key and sets the key to 0.
    EXPECT_EQ(UdInitOpenKntKey(UD_REG_LOCAL_MACHINE, &key, 0), UD_ERROR);
    EXPECT_EQ(key, 0u);
    ASSERT_EQ(UdInitCreateKntKey(UD_REG_LOCAL_MACHINE, &key), UD_OK);
    EXPECT_EQ(UdInitSetValue(key, "ConfigRetVal", "-2"), UD_OK);
    plat::reg_close_key(key);
    ASSERT_EQ(UdInitOpenKntKey(UD_REG_LOCAL_MACHINE, &key, 1), UD_OK);
    // The test expects writes through a key opened with 1 to fail, so the stored "-2" survives.
    EXPECT_EQ(UdInitSetValue(key, "ConfigRetVal", "0"), UD_ERROR);
    std::string value;
    EXPECT_EQ(plat::reg_get_value(key, "ConfigRetVal", &value), plat::RegStatus::ok);
    EXPECT_EQ(value, "-2");
    plat::reg_close_key(key);
    // Nothing was created under the current user root, so opening there fails.
    EXPECT_EQ(UdInitOpenKntKey(UD_REG_CURRENT_USER, &key, 0), UD_ERROR);
}

TEST_F(RegStore, CurrentUserIsTheLoginName) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    char user[256];
    EXPECT_EQ(UdInitGetCurrentUser(user, sizeof user), UD_OK);
    EXPECT_STREQ(user, entry->pw_name);
    char tiny[2];
    EXPECT_EQ(UdInitGetCurrentUser(tiny, sizeof tiny), UD_ERROR);
    // A 2-byte buffer keeps only "n" from the preloaded "none".
    EXPECT_STREQ(tiny, "n");
}

TEST_F(RegStore, UninstallStopsTheServerAndRemovesTheSettings) {
    const std::string home = env.root() + "/home";
    std::filesystem::create_directory(home);
    const std::string server = home + "/motiond";
    std::ofstream(server) << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\n";
    ::chmod(server.c_str(), 0755);

    // A relative home directory is refused without running anything.
    ASSERT_EQ(UdInitSetHomeDir("relative/home"), UD_OK);
    EXPECT_EQ(UninstInitialize(nullptr, nullptr, nullptr), -1);
    // An absolute home without a motiond file is also refused.
    ASSERT_EQ(UdInitSetHomeDir(env.root().c_str()), UD_OK);  // no motiond there
    EXPECT_EQ(UninstInitialize(nullptr, nullptr, nullptr), -1);
    ASSERT_EQ(UdInitSetHomeDir(home.c_str()), UD_OK);
    EXPECT_EQ(UninstInitialize(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(knt_test::read_file(home + "/args"), "-shutdown -quiet\n");

    ASSERT_EQ(UdInitAddDevice(1, "d", 13), 1);
    ASSERT_EQ(UdInitAddDevice(2, "d", 13), 2);
    put_machine("software\\Norvik\\Other", "kept", "1");
    EXPECT_EQ(UninstUnInitialize(nullptr, nullptr, nullptr), UD_OK);
    EXPECT_FALSE(key_exists(plat::kRegLocalMachine, kBase));
    // Another product's key under the same parent must survive the uninstall.
    EXPECT_TRUE(key_exists(plat::kRegLocalMachine, "software\\Norvik\\Other"));

    ASSERT_EQ(UdInitAddDevice(1, "d", 13), 1);
    put_machine(std::string(kBase) + "\\Device 1\\Inner", "v", "1");  // cannot be deleted
    // An undeletable device key must neither stop the uninstall nor loop forever; the uninstall
    // still returns UD_OK.
    EXPECT_EQ(UninstUnInitialize(nullptr, nullptr, nullptr), UD_OK);  // and does not loop
    EXPECT_TRUE(key_exists(plat::kRegLocalMachine, std::string(kBase) + "\\Device 1"));
}

TEST(RegStoreLibrary, ExportsEveryEntryPointInOrdinalOrder) {
    const char* expected[] = {
        "UdInitAddDevice",          "UdInitGetHomeDir",
        "UdInitGetNumDevices",      "UdInitGetDevInfo",
        "UdInitGetCurrentLocale",   "UdInitSetHomeDir",
        "UdInitSetVersion",         "UdInitSetDevInfo",
        "UdInitSetCurrentLocale",   "UdInitClean",
        "UdInitGetCurrentUser",     "UdInitGetCurrentConfig",
        "UdInitSetCurrentConfig",   "UdInitGetWndCoordinate",
        "UdInitSetWndCoordinate",   "UdInitGetCurrentApp",
        "UdInitSetCurrentApp",      "UdInitGetCurrentConfigEx",
        "UdInitSetCurrentConfigEx", "UdInitOpenKntKey",
        "UdInitCreateKntKey",       "UdInitSetValue",
        "UdInitSetKeepOnTop",       "UdInitGetKeepOnTop",
        "UninstInitialize",         "UninstUnInitialize",
    };
    const std::string map = knt_test::read_file(REGSTORE_MAP_FILE);
    const std::regex entry(R"((\w+);\s*/\* (\d+) \*/)");
    std::vector<std::string> listed;
    int ordinal = 0;
    for (std::sregex_iterator it(map.begin(), map.end(), entry), end; it != end; ++it) {
        listed.push_back((*it)[1]);
        EXPECT_EQ(std::stoi((*it)[2]), ++ordinal) << (*it)[1];
    }
    EXPECT_EQ(listed, std::vector<std::string>(std::begin(expected), std::end(expected)));

    const std::string library = knt_test::suite_dir() + "/regstore.so";
    std::unique_ptr<void, int (*)(void*)> handle(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL),
                                                 ::dlclose);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    for (const char* name : expected) EXPECT_NE(::dlsym(handle.get(), name), nullptr) << name;
    // An internal regstore C++ symbol must not be exported.
    EXPECT_EQ(::dlsym(handle.get(), "_ZN8regstore8base_keyB5cxx11Ev"), nullptr);
}

TEST_F(RegStore, SeveralProcessesWritingAtOnceLoseNothing) {
    constexpr int kWriters = 6, kValues = 15;
    // The writer program is looked up next to the running test binary.
    const std::string writer =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "regstore_writer";
    std::vector<std::unique_ptr<knt_test::Process>> writers;
    for (int id = 0; id < kWriters; ++id)
        writers.push_back(std::make_unique<knt_test::Process>(
            writer, std::vector<std::string>{std::to_string(id), std::to_string(kValues)}));
    for (auto& process : writers) {
        // Each writer gets up to 60 seconds, and its stderr is shown if it exits nonzero.
        EXPECT_EQ(process->wait(std::chrono::seconds(60)), 0) << process->stderr_text();
    }
    plat::UniqueRegKey base;
    ASSERT_EQ(plat::reg_open_key(plat::kRegLocalMachine, kBase, plat::RegAccess::read, base.out()),
              plat::RegStatus::ok);
    // Every tag from every writer must be present, both as a base value "w<tag>" and as a
    // per-application config "cfg<tag>.scg". Any lost concurrent write shows up here.
    for (int id = 0; id < kWriters; ++id)
        for (int i = 0; i < kValues; ++i) {
            const std::string tag = std::to_string(id) + "_" + std::to_string(i);
            std::string value;
            EXPECT_EQ(plat::reg_get_value(base.get(), "w" + tag, &value), plat::RegStatus::ok);
            EXPECT_EQ(value, tag);
            std::string application = "app" + tag + ".exe";
            char config[64] = "";
            EXPECT_EQ(UdInitGetCurrentConfigEx(application.data(), config, sizeof config), UD_OK);
            EXPECT_EQ(config, "cfg" + tag + ".scg");
        }
}

}  // namespace
