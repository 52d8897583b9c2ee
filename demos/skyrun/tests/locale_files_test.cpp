// Which locale folder's help page and library skyrun takes for a locale tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "knt_test/isolated_env.h"
#include "locale_files.h"

namespace {

namespace fs = std::filesystem;

TEST(SkyrunLocaleFiles, HelpPageOfTheTagThenOfItsLanguageThenEnglish) {
    knt_test::TempDir dir;
    const std::string d = dir.path();
    for (const char* folder : {"en_us", "de_at", "de_ch", "de_de", "fr_fr"})
        fs::create_directories(d + "/" + folder);
    for (const char* folder : {"de_ch", "de_de", "en_us"})
        std::ofstream(d + "/" + folder + "/skyrun.htm") << "page";
    struct Case {
        const char* tag;
        std::string page;
    };
    const Case cases[] = {
        {"DE_DE", d + "/de_de/skyrun.htm"},  // stored tags may be upper case
        {"de_at", d + "/de_ch/skyrun.htm"},  // its own folder lacks the page: the first of de_*
        {"DE_LU", d + "/de_ch/skyrun.htm"},  // no folder of its own
        {"FR_FR", d + "/en_us/skyrun.htm"},  // the folder lacks the page, no other fr_*
        {"IT_IT", d + "/en_us/skyrun.htm"},
        {"../x", d + "/en_us/skyrun.htm"},  // not a tag: never part of a path
    };
    for (const Case& c : cases)
        EXPECT_EQ(skyrun::help_page_path(d, c.tag, "skyrun.htm"), c.page) << c.tag;

    fs::remove(d + "/en_us/skyrun.htm");
    EXPECT_EQ(skyrun::help_page_path(d, "IT_IT", "skyrun.htm"), d + "/en_us/skyrun.htm")
        << "the English page is named even when it is missing";
}

TEST(SkyrunLocaleFiles, LibraryFoldersStartWithTheTagAndEndWithEnglish) {
    knt_test::TempDir dir;
    const std::string d = dir.path();
    for (const char* folder : {"en_us", "fr_ca", "fr_fr"}) fs::create_directories(d + "/" + folder);
    const std::vector<std::string> dirs = skyrun::locale_dirs(d, "FR_FR");
    ASSERT_GE(dirs.size(), 3u);
    EXPECT_EQ(dirs.front(), d + "/fr_fr");
    EXPECT_EQ(dirs[1], d + "/fr_ca");
    EXPECT_EQ(dirs.back(), d + "/en_us");
}

}  // namespace
