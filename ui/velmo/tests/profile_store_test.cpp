/*
 * These tests drive velmo::ProfileStore against real profile files written into a temporary
 * folder. The Store fixture gives the store a ProfileHost whose callbacks collect log lines and
 * keep a per-executable map of stored profile choices plus the last user. The tests check list
 * building, which profile is chosen for an executable, reading and the unsaved check, removal and
 * the offered list. The Save fixture adds SaveAnswers callbacks that record each box as its kind
 * and number, and return a yes/no chosen by the test. This shows what save_named refuses, asks
 * about or writes.
 */
#include "profile_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "knt_test/isolated_env.h"
#include "velmo/reader.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

// The EXECUTABLES section is written only for a non-empty exe; without it build_lists lists the
// profile's executable as "unknown".
std::string profile_text(const std::string& name, const std::string& exe) {
    std::string text =
        "[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n\n"
        "[IDENTIFICATION]\nAPPLICATION_NAME = \"" +
        name +
        "\"\nOWNER = CORILAN\nPLATFORM = XWINDOWS\nLEVEL = BEGINNER\n"
        "ORIENTATION = HORIZONTAL\n";
    if (!exe.empty()) text += "[CONFIGURATION]\nEXECUTABLES = { \"" + exe + "\" }\n";
    return text;
}

class Store : public testing::Test {
  protected:
    // store is declared after dir, logs and choices, so those already exist when host() captures
    // this and when the body calls root().
    Store() : store(host()) {
        // Only the default folder is created here; the user folder appears when put_user first
        // writes into it.
        fs::create_directories(root() + "/en_us/profiles/default");
        // Per the folder test, the default folder becomes root/en_us/profiles/default/ and the
        // user folder root/user/alice/.
        store.set_folders(root() + "/en_us/profiles/", root() + "/user/", "alice");
    }

    velmo::ProfileHost host() {
        velmo::ProfileHost h;
        h.log = [this](std::string_view line) { logs.emplace_back(line); };
        // Returns false and leaves file untouched when the executable has no stored choice.
        h.stored_choice = [this](const std::string& exe, std::string& file) {
            auto found = choices.find(exe);
            if (found == choices.end()) return false;
            file = found->second;
            return true;
        };
        // Each stored choice overwrites the executable's entry and remembers which user stored it.
        h.store_choice = [this](const std::string& exe, const std::string& file,
                                const std::string& user) {
            choices[exe] = file;
            storedUser = user;
        };
        return h;
    }

    std::string root() const { return dir.path(); }
    std::string put_default(const std::string& file, const std::string& name,
                            const std::string& exe = "") {
        return put(store.defaultDir + file, profile_text(name, exe));
    }
    std::string put_user(const std::string& file, const std::string& name,
                         const std::string& exe = "") {
        fs::create_directories(store.userDir);
        return put(store.userDir + file, profile_text(name, exe));
    }
    static std::string put(const std::string& path, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    bool logged(const std::string& part) const {
        for (const std::string& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    knt_test::TempDir dir;
    std::vector<std::string> logs;
    std::map<std::string, std::string> choices;
    std::string storedUser;
    velmo::ProfileStore store;
};

TEST(PathNames, OnlyPlainNamesArePathSafe) {
    for (const char* good : {"alice", "bob_2", "a-b.c", "X"})
        EXPECT_TRUE(velmo::is_safe_path_name(good)) << good;
    // Refused: empty, "..", either slash, ".." inside a name, a space and non-ASCII bytes.
    for (const char* bad : {"", "..", "a/b", "../etc", "a..b", "a b", "é", "a\\b"})
        EXPECT_FALSE(velmo::is_safe_path_name(bad)) << bad;
}

TEST(PathNames, UserNamesBecomeNoneWhenEmptyDefaultOrUnsafe) {
    EXPECT_EQ(velmo::profile_user_name("alice"), "alice");
    // "default" is refused in any letter case, as are empty and unsafe names; each becomes "none".
    for (const char* none : {"", "default", "DeFaUlT", "../root", "a/b"})
        EXPECT_EQ(velmo::profile_user_name(none), "none") << none;
}

TEST_F(Store, FolderOfTheUserIsUnderTheUserRoot) {
    EXPECT_EQ(store.userDir, root() + "/user/alice/");
    EXPECT_EQ(store.defaultDir, root() + "/en_us/profiles/default/");
}

// Defaults keep the first file of each application name. A user profile is dropped when its name
// is already a default's or an earlier user's. Executables are upper-cased, "*.*" stays as it is,
// and a profile without one lists "unknown".
TEST_F(Store, ListsKeepTheFirstOfEachNameAndUpperCaseExecutables) {
    put_default("a.scg", "Any", "*.*");
    put_default("b.scg", "Any", "other");  // same name: the first in listing order wins
    put_default("c.scg", "Viewer", "solidview");
    put_default("d.scg", "NoExe");
    put_user("u1.scg", "Viewer", "mine");  // a default's name: not listed
    put_user("u2.scg", "Mine", "MyProg");
    put_user("u3.scg", "Mine", "again");  // a user name listed already
    ASSERT_TRUE(store.build_lists());
    std::vector<std::string> names, exes;
    for (const auto& e : store.defaults) {
        names.push_back(e.name);
        exes.push_back(e.executable);
    }
    EXPECT_THAT(names, ElementsAre("Any", "Viewer", "NoExe"));
    EXPECT_THAT(exes, ElementsAre("*.*", "SOLIDVIEW", "unknown"));
    ASSERT_EQ(store.users.size(), 1u);
    EXPECT_EQ(store.users[0].name, "Mine");
    EXPECT_EQ(store.users[0].executable, "MYPROG");
}

// A file without an IDENTIFICATION section is logged and left out, while build_lists still
// succeeds with the rest.
TEST_F(Store, AFileWithoutIdentificationIsLoggedAndSkipped) {
    put(store.defaultDir + "bad.scg", "[VERSION]\nVERSION = 5.1\n");
    put_default("good.scg", "Good");
    ASSERT_TRUE(store.build_lists());
    ASSERT_EQ(store.defaults.size(), 1u);
    EXPECT_TRUE(logged("Velmo->BuildAppNameLists: Unable to find ID section in file " +
                       store.defaultDir + "bad.scg\n"));
}

// An existing but empty default folder logs two lines and fails. A default folder that does not
// exist logs the profiles root that was searched.
TEST_F(Store, MissingOrEmptyFoldersFailTheLists) {
    EXPECT_FALSE(store.build_lists());
    EXPECT_TRUE(logged("Velmo->BuildAppNameLists: No default profiles.\n"));
    EXPECT_TRUE(logged("Velmo->BuildAppNameLists: Unable to find any Application Names.\n"));
    store.set_folders(root() + "/nowhere/profiles/", root() + "/user/", "alice");
    EXPECT_FALSE(store.build_lists());
    EXPECT_TRUE(logged("Velmo->BuildAppNameLists: No profiles directory " + root() +
                       "/nowhere/profiles/\n"));
}

struct ChoiceCase {
    const char* exe;
    const char* file;
};

class DefaultChoice : public Store, public testing::WithParamInterface<ChoiceCase> {};

// A default profile naming the executable wins over a user profile naming the same one. Matching
// is on exact bytes, so "solidview" misses and falls back to any.scg. MOTIOND, though named by
// server.scg, is also answered with any.scg.
TEST_P(DefaultChoice, FollowsTheExecutables) {
    put_default("any.scg", "Any", "*.*");
    put_default("view.scg", "Viewer", "SOLIDVIEW");
    put_default("server.scg", "Server", "MOTIOND");
    put_user("user00.scg", "Mine", "MYPROG");
    put_user("user01.scg", "Shadow", "SOLIDVIEW");  // the default profile comes first
    ASSERT_TRUE(store.build_lists());
    store.exeName = GetParam().exe;
    EXPECT_EQ(store.default_choice(), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultChoice,
                         testing::Values(ChoiceCase{"SOLIDVIEW", "view.scg"},
                                         ChoiceCase{"MYPROG", "user00.scg"},
                                         ChoiceCase{"MOTIOND", "any.scg"},    // the server itself
                                         ChoiceCase{"solidview", "any.scg"},  // exact bytes
                                         ChoiceCase{"unknown", "any.scg"}));

// The stored choice user00.scg wins even though that profile names OTHER, not MYPROG.
TEST_F(Store, AStoredChoiceWinsAndIsOnlyEverMatchedAgainstListedFiles) {
    put_default("any.scg", "Any", "*.*");
    put_user("user00.scg", "Mine", "OTHER");
    ASSERT_TRUE(store.build_lists());
    store.exeName = "MYPROG";
    choices["MYPROG"] = "user00.scg";
    store.fileName = store.choice_for_current();
    ASSERT_EQ(store.read_current(), 0);
    EXPECT_EQ(store.appName, "Mine");

    // A stored name that walks out of the folders is never opened: the default profile is.
    put(root() + "/secret.scg", profile_text("Secret", ""));
    // "../../secret.scg" is not among the listed files, so read_current falls back to the "*.*"
    // profile.
    choices["MYPROG"] = "../../secret.scg";
    store.fileName = store.choice_for_current();
    ASSERT_EQ(store.read_current(), 0);
    EXPECT_EQ(store.appName, "Any");
    // Falling back is not a choice: nothing is stored over what the user chose.
    EXPECT_EQ(choices["MYPROG"], "../../secret.scg");
}

// Reading by executable stores no choice. Because of that, a matching user profile added later is
// found once the lists are rebuilt.
TEST_F(Store, OnlyAChoiceIsRememberedSoAProfileAddedLaterIsFound) {
    put_default("any.scg", "Any", "*.*");
    put_default("v.scg", "Viewer", "SOLIDVIEW");
    ASSERT_TRUE(store.build_lists());
    store.exeName = "MYPROG";
    store.fileName = store.choice_for_current();
    ASSERT_EQ(store.read_current(), 0);
    EXPECT_TRUE(choices.empty());
    put_user("user00.scg", "Mine", "MYPROG");  // added while the driver runs
    ASSERT_TRUE(store.build_lists());
    EXPECT_EQ(store.choice_for_current(), "user00.scg");

    // choose takes an application name: an unknown name fails. A known one is read and stored as
    // the current executable's choice, along with the folder's user.
    EXPECT_FALSE(store.choose("Nope"));
    ASSERT_TRUE(store.choose("Viewer"));
    EXPECT_EQ(store.appName, "Viewer");
    EXPECT_EQ(choices["MYPROG"], "v.scg");
    EXPECT_EQ(storedUser, "alice");
}

// profile_read fires once per successful read_file; the missing file returns false without firing
// it.
TEST_F(Store, EveryReadProfileIsAnnouncedAndAFailedOneIsNot) {
    int reads = 0;
    velmo::ProfileHost h = host();
    h.profile_read = [&reads] { ++reads; };
    velmo::ProfileStore counted(h);
    counted.set_folders(root() + "/en_us/profiles/", root() + "/user/", "alice");
    const std::string good = put_default("any.scg", "Any", "*.*");
    ASSERT_TRUE(counted.read_file(good));
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(counted.read_file(root() + "/missing.scg"));
    EXPECT_EQ(reads, 1);
}

// Index 5 is beyond the two user profiles and fails. Removing the non-current "Kept" deletes its
// file and leaves "Gone" current. Removing the current one falls back to "Any" and clears the
// executable's stored choice to an empty string.
TEST_F(Store, RemovingAUserProfileFallsBackToAnyOnlyWhenItWasCurrent) {
    put_default("any.scg", "Any", "*.*");
    const std::string kept = put_user("user00.scg", "Kept", "MYPROG");
    const std::string gone = put_user("user01.scg", "Gone", "MYPROG");
    ASSERT_TRUE(store.build_lists());
    store.exeName = "MYPROG";
    ASSERT_TRUE(store.choose("Gone"));
    EXPECT_EQ(store.remove_user(5), velmo::RemoveResult::failed);
    EXPECT_EQ(store.remove_user(0), velmo::RemoveResult::removed);  // "Kept", not current
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(store.appName, "Gone");
    ASSERT_EQ(store.users.size(), 1u);
    EXPECT_EQ(store.remove_user(0), velmo::RemoveResult::removed_current);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(store.appName, "Any");
    EXPECT_TRUE(store.users.empty());
    EXPECT_EQ(choices["MYPROG"], "");  // the next file saved as user01.scg is not its choice
}

// The stored file name is not listed. With no defaults the first user profile is read; once a
// default exists, it is preferred.
TEST_F(Store, WithoutAnyScgTheFirstDefaultThenTheFirstUserProfileIsRead) {
    put_user("user00.scg", "Mine");
    ASSERT_TRUE(store.build_lists());
    store.fileName = "gone.scg";
    ASSERT_EQ(store.read_current(), 0);
    EXPECT_EQ(store.appName, "Mine");
    put_default("z.scg", "Zed");
    ASSERT_TRUE(store.build_lists());
    store.fileName = "gone.scg";
    ASSERT_EQ(store.read_current(), 0);
    EXPECT_EQ(store.appName, "Zed");
}

TEST_F(Store, AFileThatCannotBeReadLeavesTheCurrentProfile) {
    const std::string good = put_default("any.scg", "Any", "*.*");
    ASSERT_TRUE(store.read_file(good));
    const std::string broken = put_default("broken.scg", "Broken");
    // The file listed as Broken is overwritten with a VERSION 9.0 header that read_file refuses.
    put(broken, "[VERSION]\nVERSION = 9.0\n");
    EXPECT_FALSE(store.read_file(broken));
    EXPECT_EQ(store.appName, "Any");
    EXPECT_EQ(store.path, good);
    EXPECT_TRUE(logged("Velmo->ReadConfigFile: Unable to read " + broken + "\n"));
}

// Whatever HPFM_BEG_USER sets, every mask in both copies ends with TL_TRAN_ON and TL_ROT_ON set
// and TL_HIGH_TRANS and TL_HIGH_ROT clear. The two copies also still compare equal.
TEST_F(Store, ReadingOpensEveryAxisGroupAndDropsTheGroupDominance) {
    std::string text =
        profile_text("Masks", "") +
        "[TUNING]\nHPFM_BEG_USER = { OFF, ON, ON, OFF, OFF, ON, ON, ON, ON, ON, ON }\n";
    const std::string path = put(store.defaultDir + "m.scg", text);
    ASSERT_TRUE(store.read_file(path));
    for (const velmo::TlConfig* c : {&store.current, &store.pristine}) {
        for (std::uint32_t mask : c->axisFilterMask) {
            EXPECT_EQ(mask & (velmo::TL_TRAN_ON | velmo::TL_ROT_ON),
                      velmo::TL_TRAN_ON | velmo::TL_ROT_ON);
            EXPECT_EQ(mask & (velmo::TL_HIGH_TRANS | velmo::TL_HIGH_ROT), 0u);
        }
    }
    EXPECT_FALSE(store.unsaved(1));
}

TEST_F(Store, UnsavedChangesAreTheMembersThePanelsEdit) {
    const std::string path = put_default("any.scg", "Any", "*.*");
    using Change = std::function<void(velmo::TlConfig&)>;
    const std::vector<std::pair<const char*, Change>> edits = {
        {"orientation", [](velmo::TlConfig& c) { c.orientation = velmo::TL_VERTICAL; }},
        {"mask", [](velmo::TlConfig& c) { c.activeAxisFilterMask ^= velmo::TL_HIGH_AXIS; }},
        {"bits", [](velmo::TlConfig& c) { c.bitField[velmo::TL_USER] = 5; }},
        {"map kind",
         [](velmo::TlConfig& c) { c.section[1].buttonMap[velmo::TL_USER][31].kind = 1; }},
        {"map index",
         [](velmo::TlConfig& c) { c.section[1].buttonMap[velmo::TL_USER][0].index = 3; }},
        {"sens", [](velmo::TlConfig& c) { c.section[1].sens[velmo::TL_BEG_USER][6] = 2; }},
        {"chars",
         [](velmo::TlConfig& c) {
             c.buttonChars.push_back({"USER_000", "L", "", true, {}});
         }},
    };
    // Each edit starts from a fresh read, so only that one change separates current from pristine.
    for (const auto& [what, edit] : edits) {
        ASSERT_TRUE(store.read_file(path));
        edit(store.current);
        EXPECT_TRUE(store.unsaved(1)) << what;
    }
    // Section 2, the TL_DFLT maps, appMax and a map's repeat field are not compared by unsaved(1).
    const std::vector<std::pair<const char*, Change>> ignored = {
        {"other section", [](velmo::TlConfig& c) { c.section[2].sens[velmo::TL_BEG_USER][6] = 2; }},
        {"dflt maps",
         [](velmo::TlConfig& c) { c.section[1].buttonMap[velmo::TL_DFLT][0].kind = 1; }},
        {"app range", [](velmo::TlConfig& c) { c.appMax[0] = 7; }},
        {"repeat",
         [](velmo::TlConfig& c) { c.section[1].buttonMap[velmo::TL_USER][0].repeat = 3; }},
    };
    for (const auto& [what, edit] : ignored) {
        ASSERT_TRUE(store.read_file(path));
        edit(store.current);
        EXPECT_FALSE(store.unsaved(1)) << what;
    }
}

TEST_F(Store, KeySequencesCompareByTheirParsedItems) {
    const std::string path =
        put(store.defaultDir + "k.scg",
            profile_text("Keys", "") +
                "[TUNING]\nBUTTON_CHARACTERS = { { USER_000, \"K\", \"+65 -65\" } }\n");
    ASSERT_TRUE(store.read_file(path));
    ASSERT_EQ(store.current.buttonChars.size(), 1u);
    // Changing only the stored text is not a change, since comparison uses the parsed items.
    store.current.buttonChars[0].keyText = "changed text only";
    EXPECT_FALSE(store.unsaved(1));
    // entries[1] is the second item parsed from "+65 -65"; changing its keyData makes the profile
    // unsaved.
    store.current.buttonChars[0].sequence.entries[1].keyData = 7;
    EXPECT_TRUE(store.unsaved(1));
}

class Save : public Store {
  protected:
    void SetUp() override {
        put_default("any.scg", "Any", "*.*");
        put_user("user00.scg", "Mine", "MYPROG");
        ASSERT_TRUE(store.build_lists());
        store.exeName = "MYPROG";
        // Boxes are recorded as kind plus number, so tests can compare the exact sequence a save
        // showed.
        answers.warning = [this](int t) { boxes.push_back("warning " + std::to_string(t)); };
        answers.error = [this](int t) { boxes.push_back("error " + std::to_string(t)); };
        answers.ask_yes_no = [this](int t) {
            boxes.push_back("ask " + std::to_string(t));
            return yes;
        };
    }
    velmo::SaveAnswers answers;
    std::vector<std::string> boxes;
    bool yes = true;
};

TEST_F(Save, RefusedNamesKeepTheDialogOpenWithTheirBox) {
    ASSERT_TRUE(store.read_file(store.defaults[0].path));
    // Every refused name keeps the dialog open with exactly one box. Names are trimmed before
    // comparison, so "  Any  " meets the shipped "Any" and gets error 47.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(255, 'n'), "warning 52"},
        {"   \t ", "warning 53"},
        {"", "warning 53"},
        {"Any", "error 47"},      // the current profile is a shipped one
        {"  Any  ", "error 47"},  // trimmed first
    };
    for (const auto& [typed, box] : cases) {
        boxes.clear();
        EXPECT_EQ(store.save_named(typed, answers), velmo::SaveResult::stay_open) << typed;
        EXPECT_THAT(boxes, ElementsAre(box)) << typed;
    }
    EXPECT_FALSE(fs::exists(store.userDir + "user01.scg"));
}

// Saving under the current user profile's own name rewrites user00.scg without any box, and clears
// the unsaved state.
TEST_F(Save, TheCurrentUserProfileIsRewrittenInPlace) {
    ASSERT_TRUE(store.read_file(store.users[0].path));
    store.current.orientation = velmo::TL_VERTICAL;
    ASSERT_TRUE(store.unsaved(1));
    EXPECT_EQ(store.save_named("Mine", answers), velmo::SaveResult::saved);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(store.unsaved(1));
    EXPECT_TRUE(logged("Velmo->Save: Wrote Config File " + store.userDir + "user00.scg\n"));
    velmo::TlConfig back;
    // Reading the file back through TlReadConfigFile shows that the edited orientation was
    // written.
    ASSERT_EQ(velmo::TlReadConfigFile(&back, store.userDir + "user00.scg"), velmo::TL_READ_OK);
    EXPECT_EQ(back.orientation, velmo::TL_VERTICAL);
}

// Saving under another user profile's name asks first. "No" keeps the dialog open; "yes" writes
// user00.scg, makes it current and stores it as MYPROG's choice.
TEST_F(Save, AnotherUserProfileIsOverwrittenOnlyAfterYes) {
    ASSERT_TRUE(store.read_file(store.defaults[0].path));
    yes = false;
    EXPECT_EQ(store.save_named("Mine", answers), velmo::SaveResult::stay_open);
    EXPECT_THAT(boxes, ElementsAre("ask 48"));
    yes = true;
    EXPECT_EQ(store.save_named("Mine", answers), velmo::SaveResult::saved);
    EXPECT_EQ(store.path, store.userDir + "user00.scg");
    EXPECT_EQ(store.appName, "Mine");
    EXPECT_EQ(choices["MYPROG"], "user00.scg");
}

TEST_F(Save, ANewNameTakesTheFirstFreeUserFileAndNeverBecomesAPath) {
    ASSERT_TRUE(store.read_file(store.defaults[0].path));
    // user00.scg is taken, so the new profile gets user01.scg. The typed name becomes only the
    // application name and never part of a path.
    EXPECT_EQ(store.save_named("../../evil/x", answers), velmo::SaveResult::saved);
    EXPECT_EQ(store.path, store.userDir + "user01.scg");
    EXPECT_EQ(store.appName, "../../evil/x");
    EXPECT_FALSE(fs::exists(root() + "/evil"));
    ASSERT_EQ(store.users.size(), 2u);  // the lists were rebuilt
    EXPECT_EQ(choices["MYPROG"], "user01.scg");
    EXPECT_FALSE(store.unsaved(1));
}

TEST_F(Save, ANewNameWithAHundredUserFilesIsRefused) {
    for (int k = 0; k < 100; ++k) {
        char leaf[16];
        // %02d pads k, e.g. 7 to "user07.scg", so user00 to user99 fill all hundred slots and no
        // free file name is left.
        std::snprintf(leaf, sizeof leaf, "user%02d.scg", k);
        put(store.userDir + leaf, "");
    }
    EXPECT_EQ(store.save_named("Brand new", answers), velmo::SaveResult::stay_open);
    EXPECT_THAT(boxes, ElementsAre("error 49"));
}

TEST_F(Save, AUserFolderThatCannotBeMadeFailsTheSaveAndKeepsTheName) {
    store.set_folders(root() + "/en_us/profiles/", root() + "/user/", "bob");
    // A regular file sits where the user folder would be created, so creating the folder fails.
    put(root() + "/user/bob", "a file where the folder would go");
    ASSERT_TRUE(store.build_lists());
    ASSERT_TRUE(store.read_file(store.defaults[0].path));
    EXPECT_EQ(store.save_named("Fresh", answers), velmo::SaveResult::failed);
    EXPECT_TRUE(logged("Velmo->Save: ERROR creating directory " + root() + "/user/bob/\n"));
    EXPECT_EQ(store.current.applicationName, "Any");
    EXPECT_EQ(store.appName, "Any");
}

TEST_F(Save, AFailedWriteKeepsThePreviousFileAndTheName) {
    ASSERT_TRUE(store.read_file(store.users[0].path));
    const std::string before = knt_test::read_file(store.users[0].path);
    // The user folder is made read-only so writing the profile fails.
    fs::permissions(store.userDir, fs::perms::owner_read | fs::perms::owner_exec);
    // When the process can still write there, the failure cannot be produced and the test is
    // skipped.
    if (::access(store.userDir.c_str(), W_OK) == 0) GTEST_SKIP() << "running with all rights";
    store.current.section[1].sens[velmo::TL_BEG_USER][6] = 8;
    EXPECT_EQ(store.save_named("Mine", answers), velmo::SaveResult::failed);
    EXPECT_TRUE(logged("Velmo->Save: ERROR Writing Config File " + store.userDir + "user00.scg\n"));
    // Saving under an unlisted name also fails in the read-only folder, and the current
    // application name stays "Mine".
    EXPECT_EQ(store.save_named("Other", answers), velmo::SaveResult::failed);
    EXPECT_EQ(store.current.applicationName, "Mine");
    // Write permission is restored before the file is read back and compared with its contents
    // before the save.
    fs::permissions(store.userDir, fs::perms::owner_all);
    EXPECT_EQ(knt_test::read_file(store.users[0].path), before);
}

// Offered are the "*.*" profile and those naming the current executable, defaults before user
// profiles; find_by_name returns nullptr for an unknown name.
TEST_F(Store, OfferedProfilesAreThoseOfTheExecutableAndThoseForEveryOne) {
    put_default("any.scg", "Any", "*.*");
    put_default("v.scg", "Viewer", "SOLIDVIEW");
    put_user("user00.scg", "Mine", "SOLIDVIEW");
    ASSERT_TRUE(store.build_lists());
    store.exeName = "SOLIDVIEW";
    std::vector<std::string> names;
    for (const auto* e : store.offered()) names.push_back(e->name);
    EXPECT_THAT(names, ElementsAre("Any", "Viewer", "Mine"));
    ASSERT_NE(store.find_by_name("Mine"), nullptr);
    EXPECT_EQ(store.find_by_name("Nope"), nullptr);
}

}  // namespace
