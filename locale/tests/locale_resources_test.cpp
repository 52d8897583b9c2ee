/*
 * Tests tag validation, the folder search order of LocaleResources, and where suite_locale takes
 * its tag. The fixture builds a program folder in a temporary directory. The last test runs
 * against the suite's own locale folders with LC_ALL set per case.
 */
#include "knt/locale_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "knt_test/isolated_env.h"
#include "knt_test/scoped_env.h"
#include "regstore.h"

namespace {

namespace fs = std::filesystem;

TEST(LocaleResources, FolderNamesAreValidatedTags) {
    struct Case {
        std::string_view tag;
        std::optional<std::string> folder;
    };
    // Each refused tag would otherwise reach a path: a "..", a '/', a digit, an encoding suffix, a
    // third part, or a part longer than three letters.
    const Case cases[] = {
        {"en_us", "en_us"},
        {"DE_DE", "de_de"},
        {"de-DE", "de_de"},
        {"fr_CA", "fr_ca"},
        {"deu_che", "deu_che"},
        {"", std::nullopt},
        {"de", std::nullopt},
        {"de_", std::nullopt},
        {"_de", std::nullopt},
        {"../en_us", std::nullopt},
        {"en_us/..", std::nullopt},
        {"e1_us", std::nullopt},
        {"de_DE.UTF-8", std::nullopt},
        {"de_de_de", std::nullopt},
        {"english_us", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(knt::locale_folder_name(c.tag), c.folder) << c.tag;
}

// A program's folder with three locales; the help page only in two of them.
class LocaleFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* locale : {"en_us", "de_de", "fr_fr"})
            fs::create_directory(dir.path() + "/" + locale);
        // A plain file named like a tag, which the folder search must skip. "de_AT" still reaches
        // "de_de" through the "de_*" pattern.
        std::ofstream(dir.path() + "/de_at");  // a file, not a locale folder
        std::ofstream(dir.path() + "/en_us/prog.htm");
        std::ofstream(dir.path() + "/fr_fr/prog.htm");
    }
    std::string first_folder(std::string_view tag) const {
        const knt::LocaleResources locale(dir.path(), tag);
        if (locale.folders().empty()) return "<none>";
        return fs::path(locale.folders().front()).filename().string();
    }
    knt_test::TempDir dir;
};

// Every program and layer asks the same service, so a tag means one language everywhere.
TEST_F(LocaleFolders, TagThenItsLanguageThenEnglish) {
    struct Case {
        std::string_view tag;
        std::string_view folder;
    };
    // "it_IT" has no folder of its language and falls back to "en_us". Invalid tags like
    // "../de_de" or "de" go straight to "en_us". "FR_CA" reaches "fr_fr" through "fr_*".
    const Case cases[] = {
        {"de_de", "de_de"},    {"DE_DE", "de_de"}, {"de-DE", "de_de"}, {"de_CH", "de_de"},
        {"de_AT", "de_de"},    {"FR_CA", "fr_fr"}, {"it_IT", "en_us"}, {"", "en_us"},
        {"../de_de", "en_us"}, {"de", "en_us"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_folder(c.tag), c.folder) << c.tag;

    const knt::LocaleResources german(dir.path(), "de_CH");
    EXPECT_EQ(german.folders(),
              (std::vector<std::string>{dir.path() + "/de_de", dir.path() + "/en_us"}));
    // "de_de" has no prog.htm, so the page comes from "en_us", the next folder in the list.
    EXPECT_EQ(german.help_page("prog"), dir.path() + "/en_us/prog.htm");
    EXPECT_EQ(knt::LocaleResources(dir.path(), "fr_be").help_page("prog"),
              dir.path() + "/fr_fr/prog.htm");
    // No page anywhere: the English one is named, so that the missing file can be told.
    EXPECT_EQ(german.help_page("other"), dir.path() + "/en_us/other.htm");
    // No folder holds prog.so, so the library is empty.
    EXPECT_FALSE(german.library("prog"));
}

// The locale comes from the settings store, else from the user's environment.
TEST(SuiteLocale, StoredLocaleElseTheUsersOne) {
    struct Case {
        std::int32_t stored;  // 0: none stored
        const char* lc_all;
        std::string_view folder;
    };
    // A stored locale decides even when LC_ALL names another language. Without one, LC_ALL picks
    // the language, and an unknown one ends in "en_us".
    const Case cases[] = {
        {1031, "fr_FR.UTF-8", "de_de"},  // de_DE
        {2055, "C", "de_de"},            // de_CH
        {1036, "de_DE.UTF-8", "fr_fr"},  // fr_FR
        {0, "de_DE.UTF-8", "de_de"},    {0, "fr_CA.UTF-8", "fr_fr"},
        {0, "it_IT.UTF-8", "en_us"},    {0, "C", "en_us"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lc_all);
        // Created for each case before any store write. The cases with nothing stored rely on no
        // locale being left from an earlier case.
        knt_test::IsolatedEnv env;
        knt_test::ScopedEnv lc_all("LC_ALL", c.lc_all);
        if (c.stored != 0) {
            UdLocaleInfo stored{};
            stored.number = c.stored;
            ASSERT_EQ(UdInitSetCurrentLocale(&stored), 0);
        }
        const knt::LocaleResources locale(knt_test::suite_dir(), knt::suite_locale().tag);
        const knt::ResourceLibrary library = locale.library("motiond");
        ASSERT_TRUE(library);
        // Only the last path part is compared, so the check holds wherever the suite folder lies.
        EXPECT_EQ(fs::path(knt::folder_of(library)).filename(), c.folder);
    }
}

}  // namespace
