// The configuration program's logic without a display: command line, locale choice, port
// table, device layer loading and what it writes to the settings store.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "command_line.h"
#include "device_layers.h"
#include "knt_test/isolated_env.h"
#include "locale_choice.h"
#include "plat/registry.h"
#include "ports.h"
#include "regstore.h"
#include "settings.h"

namespace fs = std::filesystem;
using namespace config;

namespace {

TEST(ConfigCommandLine, FindsInstallAndTheStrongestLocaleTag) {
    struct Case {
        const char* arguments;
        bool install;
        std::optional<std::string> locale;
    };
    const Case cases[] = {
        {"", false, std::nullopt},
        {"-install", true, std::nullopt},
        {"en_us", false, "en_us"},
        {"-install de_de", true, "de_de"},
        {"en_us de_de", false, "de_de"},
        {"de_de fr_fr en_us", false, "fr_fr"},
        {"xfr_fr.bak -x", false, "fr_fr.bak"},  // the word from the match on, up to a blank
        {"EN_US", false, std::nullopt},         // the tags are matched as written
    };
    for (const Case& c : cases) {
        CommandLine line = parse_command_line(c.arguments);
        EXPECT_EQ(line.install, c.install) << c.arguments;
        EXPECT_EQ(line.locale, c.locale) << c.arguments;
    }
}

TEST(ConfigLocale, InstalledLocalesCarryUpperCaseTagsOnce) {
    std::vector<InstalledLocale> locales = installed_locales();
    struct Case {
        const char* tag;
        std::uint32_t number;
    };
    for (Case c : {Case{"en_us", 1033}, Case{"DE_DE", 1031}, Case{"fr_FR", 1036}}) {
        const InstalledLocale* found = find_installed(locales, c.tag);
        ASSERT_NE(found, nullptr) << c.tag;
        EXPECT_EQ(found->number, c.number);
    }
    for (const InstalledLocale& locale : locales) {
        EXPECT_EQ(locale.tag.size(), 5u);
        EXPECT_EQ(&locale, find_installed(locales, locale.tag)) << locale.tag;
    }
}

TEST(ConfigLocale, DecidesBetweenStoringAndAsking) {
    const std::vector<InstalledLocale> locales = installed_locales();
    struct Case {
        const char* what;
        LocaleStart start;
        std::string tag;
        bool store;
    };
    const Case cases[] = {
        {"command line wins and is stored", {"de_de", true, "FR_FR", "EN_US"}, "de_de", true},
        {"unknown command line tag", {"xx_yy", false, std::nullopt, "DE_DE"}, "en_us", true},
        {"install asks in English", {std::nullopt, true, "DE_DE", "DE_DE"}, "en_us", false},
        {"install in an English desktop",
         {std::nullopt, true, std::nullopt, "EN_US"},
         "en_us",
         true},
        {"stored tag of the user", {std::nullopt, false, "DE_DE", "DE_DE"}, "DE_DE", true},
        {"stored tag of another", {std::nullopt, false, "FR_FR", "DE_DE"}, "FR_FR", false},
        {"nothing stored", {std::nullopt, false, std::nullopt, "DE_DE"}, "en_us", false},
    };
    for (const Case& c : cases) {
        LocaleDecision decision = decide_locale(c.start, locales);
        EXPECT_EQ(decision.tag, c.tag) << c.what;
        EXPECT_EQ(decision.store_at_once, c.store) << c.what;
    }
}

TEST(ConfigLocale, LanguageEntriesAreTheLocaleFoldersByName) {
    knt_test::TempDir dir;
    for (const char* name : {"fr_fr", "en_us", "xx_yy", "test_app_2", "UdDev"})
        fs::create_directory(dir.path() + "/" + name);
    std::ofstream(dir.path() + "/de_de");  // listed as the platform lists it: any entry
    std::vector<LanguageEntry> entries = language_entries(dir.path(), installed_locales());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].folder, "de_de");
    EXPECT_EQ(entries[0].label, "Deutsch");
    EXPECT_EQ(entries[1].folder, "en_us");
    EXPECT_EQ(entries[2].label, "Français");
    EXPECT_EQ(entries[3].label, "xx_yy");  // no installed locale: its own name
}

// A terminal line that stands for a serial port nobody answers on.
class SilentPort {
  public:
    SilentPort(const knt_test::IsolatedEnv& env, int number) {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        ::close(slave_);
        slave_ = -1;
        fs::create_symlink(name, env.ports_dir() + "/com" + std::to_string(number));
    }
    ~SilentPort() {
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return master_ >= 0; }

  private:
    int master_ = -1, slave_ = -1;
};

TEST(ConfigPorts, OnlyMappedPortsThatOpenArePresent) {
    knt_test::IsolatedEnv env;
    SilentPort com2(env, 2), com12(env, 12);
    ASSERT_TRUE(com2.ok() && com12.ok());
    fs::create_symlink(env.root() + "/gone", env.ports_dir() + "/com3");  // unplugged adapter
    fs::create_symlink("/dev/null", env.ports_dir() + "/com4");           // no terminal
    // COM1 has no entry: /dev/ttyS0 is left alone even where it exists.
    PortTable ports = probe_ports();
    PortTable expected;
    expected[1] = "COM2";
    expected[11] = "COM12";
    EXPECT_EQ(ports, expected);
    EXPECT_TRUE(any_port(ports));
    EXPECT_FALSE(any_port(PortTable{}));
}

TEST(ConfigDeviceLayers, SkipsLibrariesThatDoNotLoadOrLackExports) {
    knt_test::TempDir dir;
    const std::string suite = knt_test::suite_dir();
    fs::create_directory(dir.path() + "/UdDev");
    fs::create_symlink(suite + "/UdDev/novadev.so", dir.path() + "/UdDev/b_novadev.so");
    fs::create_symlink(suite + "/regstore.so", dir.path() + "/UdDev/c_regstore.so");
    std::ofstream(dir.path() + "/UdDev/a_junk.so") << "not a library";
    std::ofstream(dir.path() + "/UdDev/notes.txt") << "not matched";
    DeviceLayers layers;
    std::vector<std::string> failed;
    layers.load(dir.path(), failed);
    EXPECT_EQ(failed, (std::vector<std::string>{"a_junk.so", "c_regstore.so"}));
    ASSERT_FALSE(layers.empty());
    EXPECT_STREQ(layers.layer(0).info.familyName, "Gyrovista 1400 series");
    EXPECT_EQ(layers.layer(0).info.supportedTypes, 0x2000u);
    EXPECT_THROW(layers.layer(1), std::out_of_range);

    knt_test::IsolatedEnv env;
    EXPECT_FALSE(layers.detect("COM5"));  // no such port: answers at once
}

std::string machine_value(const std::string& key_path, const std::string& name) {
    plat::RegKey key = plat::kNoRegKey;
    if (plat::reg_open_key(plat::kRegLocalMachine, key_path, plat::RegAccess::read, &key) !=
        plat::RegStatus::ok)
        return "<no key>";
    std::string value = "<no value>";
    plat::reg_get_value(key, name, &value);
    plat::reg_close_key(key);
    return value;
}

TEST(ConfigSettings, SavingMakesTheDeviceSlotOneAndKeepsOtherSlots) {
    knt_test::IsolatedEnv env;
    ASSERT_EQ(UdInitAddDevice(1, "old one", 1), 1);
    ASSERT_EQ(UdInitAddDevice(3, "old two", 2), 2);
    UdRegKey key = 0;
    ASSERT_EQ(UdInitOpenKntKey(UD_REG_LOCAL_MACHINE, &key, 0), 0);
    UdInitSetValue(key, "NumDevices", "9");
    plat::reg_close_key(key);

    ASSERT_TRUE(save_device("/opt/kinetra", 2, "Gyrovista 1400 series", 13));
    std::int32_t port = 0, type = 0;
    char text[80] = {};
    ASSERT_EQ(UdInitGetDevInfo(1, &port, text, sizeof text, &type), 0);
    EXPECT_EQ(port, 2);
    EXPECT_STREQ(text, "Gyrovista 1400 series");
    EXPECT_EQ(type, 13);
    EXPECT_EQ(UdInitGetNumDevices(), 1);
    ASSERT_EQ(UdInitGetDevInfo(2, &port, text, sizeof text, &type), 0);
    EXPECT_STREQ(text, "old two");
    EXPECT_EQ(home_directory(), "/opt/kinetra");

    const std::string base = "software\\Norvik\\Kinetra";
    for (Result result : {Result::cancelled, Result::failed, Result::started}) {
        write_result(result);
        EXPECT_EQ(machine_value(base, "ConfigRetVal"), std::to_string(static_cast<int>(result)));
    }
}

TEST(ConfigSettings, StoredLocaleIsReadBackAsItsTag) {
    knt_test::IsolatedEnv env;
    EXPECT_EQ(stored_locale_tag(), std::nullopt);
    store_locale(1036);
    EXPECT_EQ(stored_locale_tag(), "FR_FR");
}

}  // namespace
