// The configuration program's logic without a display: command line, locale choice, port
// list and choice, device layer loading and what it writes to the settings store.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "administrator.h"
#include "command_line.h"
#include "command_modes.h"
#include "device_layers.h"
#include "knt_test/isolated_env.h"
#include "knt_test/other_user.h"
#include "knt_test/scoped_env.h"
#include "locale_choice.h"
#include "plat/registry.h"
#include "plat/serial_ports.h"
#include "port_choice.h"
#include "ports.h"
#include "regstore.h"
#include "resources.h"
#include "settings.h"

namespace fs = std::filesystem;
using namespace config;

namespace {

// When several tags appear, the expected one is neither the first nor the last: "en_us de_de"
// expects de_de and "de_de fr_fr en_us" expects fr_fr.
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
    // Streaming the arguments into each expectation names the failing case in the output.
    for (const Case& c : cases) {
        CommandLine line = parse_command_line(c.arguments);
        EXPECT_EQ(line.install, c.install) << c.arguments;
        EXPECT_EQ(line.locale, c.locale) << c.arguments;
    }
}

// Lookup ignores case: "en_us", "DE_DE" and "fr_FR" each find their locale.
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
        // Comparing addresses proves that each tag occurs once, because a later duplicate would be
        // found at its first occurrence and not at itself.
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
    // store_at_once is true for any command-line tag (an unknown one falls back to en_us), for an
    // install with an English last field, and for a stored tag equal to the last field. A tag
    // keeps the case it came in, so a stored tag stays upper case and a fallback is lower case.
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
    // A plain file counts like a folder, so de_de is still listed.
    std::ofstream(dir.path() + "/de_de");  // listed as the platform lists it: any entry
    std::vector<LanguageEntry> entries = language_entries(dir.path(), installed_locales());
    // Of the six entries, test_app_2 and UdDev are left out. The remaining four come in
    // folder-name order, with de_de first even though it was created last.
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
    // openpty makes a pseudo-terminal pair. The slave end is closed at once and only the master is
    // kept, so the slave path is a terminal on which nothing answers. The comN symlink in the
    // machine's port map makes it a mapped port.
    SilentPort(const knt_test::IsolatedEnv& env, int number) {
        char name[256] = {};
        // On failure master_ stays -1 and ok() reports false. The test asserts ok() before relying
        // on the path.
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        ::close(slave_);
        // Reset so the destructor and later code never see the already closed descriptor.
        slave_ = -1;
        path_ = name;
        fs::create_symlink(name, env.ports_dir() + "/com" + std::to_string(number));
    }
    ~SilentPort() {
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// Mapped ports first by number (the user's map before the machine's), then the machine's devices
// no map names, a node behind a by-id link only once.
TEST(ConfigPorts, MappedPortsFirstThenTheMachinesDevices) {
    knt_test::IsolatedEnv env;
    SilentPort com2(env, 2), com12(env, 12);
    ASSERT_TRUE(com2.ok() && com12.ok());
    const std::string dev = env.dev_dir();
    for (const char* node : {"ttyUSB0", "ttyUSB1", "ttyS0"}) std::ofstream(dev + "/" + node);
    fs::create_directories(dev + "/serial/by-id");
    const std::string by_id = dev + "/serial/by-id/usb-Acme_Serial-if00-port0";
    fs::create_symlink("../../ttyUSB1", by_id);
    fs::create_symlink(env.root() + "/gone", env.ports_dir() + "/com3");  // unplugged adapter
    ASSERT_TRUE(plat::set_user_port(4, dev + "/ttyUSB0"));
    fs::create_symlink("/dev/null", env.ports_dir() + "/com4");  // the user's entry wins

    const Resources english;  // the built-in texts
    std::vector<std::string> shown;
    for (const PortEntry& entry : list_ports())
        shown.push_back(port_text(english, entry) + " opens " + entry.port_name());
    // COM12 comes after COM4, so the mapped ports are ordered by number, not by text. ttyUSB0
    // appears only as COM4, and ttyUSB1 appears only through its by-id link, whose name
    // "usb-Acme_Serial-if00-port0" is shown as "Acme Serial". COM3 is missing because its link
    // points nowhere.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "COM2 (" + com2.path() + ") opens COM2",
                         "COM4 (" + dev + "/ttyUSB0) opens COM4",
                         "COM12 (" + com12.path() + ") opens COM12",
                         "Acme Serial (" + by_id + ") opens " + by_id,
                         "Serial port (" + dev + "/ttyS0) opens " + dev + "/ttyS0",
                     }));
}

TEST(ConfigDeviceLayers, SkipsLibrariesThatDoNotLoadOrLackExports) {
    knt_test::TempDir dir;
    const std::string suite = knt_test::suite_dir();
    fs::create_directory(dir.path() + "/UdDev");
    fs::create_symlink(suite + "/UdDev/novadev.so", dir.path() + "/UdDev/b_novadev.so");
    fs::create_symlink(suite + "/regstore.so", dir.path() + "/UdDev/c_regstore.so");
    std::ofstream(dir.path() + "/UdDev/a_junk.so") << "not a library";
    // The .txt file is not a candidate at all, so it is not reported as failed either.
    std::ofstream(dir.path() + "/UdDev/notes.txt") << "not matched";
    DeviceLayers layers;
    std::vector<std::string> failed;
    layers.load(dir.path(), failed);
    // a_junk.so does not load as a library, and regstore.so loads but is reported failed as well.
    // The list comes in file-name order.
    EXPECT_EQ(failed, (std::vector<std::string>{"a_junk.so", "c_regstore.so"}));
    ASSERT_FALSE(layers.empty());
    EXPECT_STREQ(layers.layer(0).info.familyName, "Gyrovista 1400 series");
    EXPECT_EQ(layers.layer(0).info.supportedTypes, 0x2000u);
    // Only one layer loaded, and layer() checks its index, so index 1 throws.
    EXPECT_THROW(layers.layer(1), std::out_of_range);

    knt_test::IsolatedEnv env;
    // The isolated environment is created only after loading, so detection looks up COM5 in an
    // empty port map.
    EXPECT_FALSE(layers.detect("COM5"));  // no such port: answers at once
}

// Separate texts for a missing key and a missing value tell the two failures apart in a failed
// expectation.
std::string machine_value(const std::string& key_path, const std::string& name) {
    plat::RegKey key = plat::kNoRegKey;
    if (plat::reg_open_key(plat::kRegLocalMachine, key_path, plat::RegAccess::read, &key) !=
        plat::RegStatus::ok)
        return "<no key>";
    std::string value = "<no value>";
    plat::reg_get_value(key, name, &value);
    // Closing the key on each call keeps handles from piling up while the result loop calls this
    // repeatedly.
    plat::reg_close_key(key);
    return value;
}

TEST(ConfigSettings, SavingMakesTheDeviceSlotOneAndKeepsOtherSlots) {
    knt_test::IsolatedEnv env;
    // The add call returns the slot it used: 1 for the first device, 2 for the second.
    ASSERT_EQ(UdInitAddDevice(1, "old one", 1), 1);
    ASSERT_EQ(UdInitAddDevice(3, "old two", 2), 2);
    UdRegKey key = 0;
    ASSERT_EQ(UdInitOpenKntKey(UD_REG_LOCAL_MACHINE, &key, 0), 0);
    // 9 lies outside the 1..4 range that save_device keeps, so saving must reset it.
    UdInitSetValue(key, "NumDevices", "9");
    plat::reg_close_key(key);

    ASSERT_TRUE(save_device("/opt/kinetra", 2, "Gyrovista 1400 series", 13));
    std::int32_t port = 0, type = 0;
    char text[80] = {};
    ASSERT_EQ(UdInitGetDevInfo(1, &port, text, sizeof text, &type), 0);
    EXPECT_EQ(port, 2);
    EXPECT_STREQ(text, "Gyrovista 1400 series");
    EXPECT_EQ(type, 13);
    // The count reads 1 although slot 2's data is still present, as the next lookup shows.
    EXPECT_EQ(UdInitGetNumDevices(), 1);
    ASSERT_EQ(UdInitGetDevInfo(2, &port, text, sizeof text, &type), 0);
    EXPECT_STREQ(text, "old two");
    EXPECT_EQ(home_directory(), "/opt/kinetra");

    // The machine base key as the store names it, with backslashes between the parts.
    const std::string base = "software\\Norvik\\Kinetra";
    // Each result overwrites the one before it, so the loop checks that every write is read back,
    // not only the first.
    for (Result result : {Result::cancelled, Result::failed, Result::started}) {
        write_result(result);
        EXPECT_EQ(machine_value(base, "ConfigRetVal"), std::to_string(static_cast<int>(result)));
    }
}

TEST(ConfigSettings, StoredLocaleIsReadBackAsItsTag) {
    knt_test::IsolatedEnv env;
    // A fresh isolated store keeps no locale, so the tag is nullopt before anything is stored.
    EXPECT_EQ(stored_locale_tag(), std::nullopt);
    store_locale(1036);
    // The locale is stored by number but read back as its upper-case tag.
    EXPECT_EQ(stored_locale_tag(), "FR_FR");
}

std::string user_entry(const knt_test::IsolatedEnv& env, unsigned com) {
    std::error_code error;
    // The error_code overload makes a missing link give an empty path instead of throwing. The
    // choice test compares that against "" when no user entry is expected.
    return fs::read_symlink(env.user_ports_dir() + "/com" + std::to_string(com), error).string();
}

// Where the choice goes while the machine settings can be written (as by an administrator).
TEST(ConfigChoice, TheUsersMapAlwaysTheMachineSettingsOnlyWhereTheDriverNeedsThem) {
    struct Case {
        const char* what;
        std::optional<MachineDevice> recorded;
        unsigned mapped;  // the machine's map names the device as this COM port
        unsigned com;
        bool user_entry;
        MachineOutcome machine;
    };
    // The COM number is the recorded port when a device is recorded, and 1 when nothing is
    // recorded. A COM number set by the machine's map replaces the user entry. The machine
    // settings are left unchanged only on a fresh machine.
    const Case cases[] = {
        {"fresh machine", std::nullopt, 0, 1, true, MachineOutcome::unchanged},
        {"recorded port kept", MachineDevice{3, 1}, 0, 3, true, MachineOutcome::written},
        {"recorded detection", MachineDevice{1, -1}, 0, 1, true, MachineOutcome::written},
        {"mapped port", std::nullopt, 2, 2, false, MachineOutcome::written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        knt_test::IsolatedEnv env;
        if (c.recorded) {
            ASSERT_EQ(UdInitAddDevice(c.recorded->port, "earlier", c.recorded->type), 1);
        }
        const std::string device = env.dev_dir() + "/ttyUSB0";
        // The device node must exist as a file for the choice to be recorded against its path.
        std::ofstream(device.c_str()).put('x');
        PortEntry entry{device, 0, plat::SerialDeviceKind::usb, "ttyUSB0"};
        if (c.mapped) {
            fs::create_symlink(device, env.ports_dir() + "/com" + std::to_string(c.mapped));
            // When the machine's map names the device, the entry is taken from list_ports so that
            // it carries that map's COM number.
            entry = list_ports().at(0);
        }
        const ChoiceOutcome outcome =
            record_choice("/opt/kinetra", entry, "Gyrovista 1400 series", 13);
        EXPECT_TRUE(outcome.port_saved);
        EXPECT_EQ(outcome.com, c.com);
        EXPECT_EQ(user_entry(env, c.com), c.user_entry ? device : "");
        EXPECT_EQ(outcome.machine, c.machine);
        if (c.machine == MachineOutcome::written) {
            // machine_device() is read twice. A written outcome must record the chosen COM number
            // and the type 13 passed to record_choice.
            EXPECT_EQ(machine_device()->port, static_cast<std::int32_t>(c.com));
            EXPECT_EQ(machine_device()->type, 13);
            EXPECT_EQ(home_directory(), "/opt/kinetra");
        } else {
            // Checking that the file does not exist proves that nothing was written, not even an
            // empty record.
            EXPECT_FALSE(fs::exists(env.machine_settings()));  // nothing written there
        }
    }
}

// The machine settings in a folder of their own, which lock() leaves readable but not writable
// for an ordinary user; as_ordinary_user runs a check as one (as this user when it is no root).
class LockableMachineSettings {
  public:
    explicit LockableMachineSettings(const knt_test::IsolatedEnv& env)
        : root_(env.root()), etc_(root_ + "/etc"), machine_("KINETRA_MACHINE_SETTINGS", file()) {
        fs::create_directory(etc_);
    }
    // The folder is made writable again so the temporary tree can be removed after the test.
    ~LockableMachineSettings() { ::chmod(etc_.c_str(), 0755); }
    std::string file() const { return etc_ + "/machine.reg"; }
    bool lock() const {
        knt_test::hand_to_ordinary_user(root_);
        // When other_uid() is zero the chown step is skipped and only the mode change applies.
        // Otherwise the folder and file go to root first, so the ordinary user cannot undo the
        // lock.
        if (knt_test::other_uid() &&
            (::chown(etc_.c_str(), 0, 0) != 0 || ::chown(file().c_str(), 0, 0) != 0))
            return false;
        // Mode 0555 leaves the folder readable and searchable but not writable.
        return ::chmod(etc_.c_str(), 0555) == 0;
    }
    static int as_ordinary_user(const std::function<int()>& check) {
        // Returns the check's own int, whether it ran as the other user or directly in this
        // process.
        return knt_test::other_uid() ? knt_test::run_as_other_user(check) : check();
    }

  private:
    const std::string root_, etc_;
    knt_test::ScopedEnv machine_;
};

// A user who may not write the machine settings: the choice is theirs all the same, and only a
// recorded device type that does not fit needs an administrator.
TEST(ConfigChoice, WithoutAdministratorOnlyAMisfitNeedsOne) {
    struct Case {
        MachineDevice recorded;
        MachineOutcome machine;
    };
    // A recorded type 1 differs from the 13 being chosen, so it needs an administrator. A recorded
    // type -1 is left unchanged.
    for (const Case c : {Case{{1, 1}, MachineOutcome::needs_administrator},
                         Case{{1, -1}, MachineOutcome::unchanged}}) {
        knt_test::IsolatedEnv env;
        LockableMachineSettings settings(env);
        ASSERT_EQ(UdInitAddDevice(c.recorded.port, "earlier", c.recorded.type), 1);
        const std::string device = env.dev_dir() + "/ttyUSB0";
        std::ofstream(device.c_str()).put('x');
        const std::string before = knt_test::read_file(settings.file());
        ASSERT_TRUE(settings.lock());
        // Results come back as codes, not EXPECTs, because the check may run as another user
        // through run_as_other_user. Code 1 means the port was not saved as COM1, and 2 means the
        // machine outcome was wrong.
        auto choose = [&] {
            const PortEntry entry{device, 0, plat::SerialDeviceKind::usb, "ttyUSB0"};
            const ChoiceOutcome outcome =
                record_choice("/opt/kinetra", entry, "Gyrovista 1400 series", 13);
            if (!outcome.port_saved || outcome.com != 1) return 1;
            return outcome.machine == c.machine ? 0 : 2;
        };
        EXPECT_EQ(LockableMachineSettings::as_ordinary_user(choose), 0);
        EXPECT_EQ(user_entry(env, 1), device);
        // Comparing the file byte for byte with its contents before locking proves that the
        // machine settings were not touched.
        EXPECT_EQ(knt_test::read_file(settings.file()), before);
    }
}

// The language is a machine setting: a user who may not write it learns so (the dialog then
// offers the administrator's way), and the administrator's command records it.
TEST(ConfigChoice, TheLanguageIsRecordedOnlyWhereTheMachineSettingsCanBeWritten) {
    {
        knt_test::IsolatedEnv env;
        // An unknown tag returns 2 and stores nothing. A known one returns 0 and is stored upper
        // case.
        EXPECT_EQ(record_machine_locale("xx_yy"), 2);
        EXPECT_EQ(stored_locale_tag(), std::nullopt);
        EXPECT_EQ(record_machine_locale("de_de"), 0);
        EXPECT_EQ(stored_locale_tag(), "DE_DE");
    }
    knt_test::IsolatedEnv env;
    LockableMachineSettings settings(env);
    // A locale is stored before locking so the file exists and has known contents to compare
    // afterwards.
    ASSERT_TRUE(store_locale(1033));
    const std::string before = knt_test::read_file(settings.file());
    ASSERT_TRUE(settings.lock());
    auto as_user = [] {
        // As the ordinary user both ways fail: store_locale returns false and
        // record_machine_locale returns 1.
        return !store_locale(1036) && record_machine_locale("fr_fr") == 1 ? 0 : 1;
    };
    EXPECT_EQ(LockableMachineSettings::as_ordinary_user(as_user), 0);
    EXPECT_EQ(knt_test::read_file(settings.file()), before);
}

TEST(ConfigChoice, TheAdministratorsCommandReadsBackAsItsRecord) {
    EXPECT_EQ(administrator_command("/usr/lib/kinetra",
                                    machine_record_arguments(2, 13, "Gyrovista 1400 series")),
              "sudo /usr/lib/kinetra/config --machine-device '2,13,Gyrovista 1400 series'");
    EXPECT_EQ(administrator_command("/opt/it's", machine_record_arguments(1, -1, "x")),
              "sudo '/opt/it'\\''s/config' --machine-device 1,-1,x");
    EXPECT_EQ(administrator_command("/usr/lib/kinetra", machine_locale_arguments("DE_DE")),
              "sudo /usr/lib/kinetra/config --machine-locale de_de");
    // Only the first two commas separate fields, so the layer name keeps its own commas and slash.
    const auto record = parse_machine_record("2,13,Gyrovista 1210/1310, rev. B");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->com, 2u);
    EXPECT_EQ(record->type, 13);
    EXPECT_EQ(record->layer_name, "Gyrovista 1210/1310, rev. B");
    // Rejected: missing fields, an empty name or type, COM numbers 0 and 256, and non-numeric port
    // or type.
    for (const char* bad : {"", "2,13", "2,13,", "0,13,x", "256,1,x", "a,1,x", "2,b,x", "2,,x"})
        EXPECT_FALSE(parse_machine_record(bad)) << bad;
}

}  // namespace
