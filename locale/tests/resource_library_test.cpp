#include <gtest/gtest.h>

#include "knt/names.h"
#include "knt/resource_library.h"
#include "knt_test/isolated_env.h"

namespace {

TEST(ResourceLibrary, TagsAreLettersUnderscoreLetters) {
    for (const char* good : {"en_us", "EN_US", "de_de"}) EXPECT_TRUE(knt::is_locale_tag(good));
    for (const char* bad : {"", "en", "_us", "en_", "../x_y", "en_us/..", "e1_us", "en_u s"})
        EXPECT_FALSE(knt::is_locale_tag(bad)) << bad;
    EXPECT_TRUE(knt::locale_dirs_for_tag(knt_test::suite_dir(), "../en_us").empty());
}

TEST(ResourceLibrary, ShippedLocalesCarryEveryServerText) {
    for (const char* tag : {"en_us", "de_de", "fr_fr"}) {
        SCOPED_TRACE(tag);
        auto dirs = knt::locale_dirs_for_tag(knt_test::suite_dir(), tag);
        ASSERT_EQ(dirs.size(), 1u);
        knt::ResourceLibrary texts = knt::load_first(dirs, "motiond.so");
        ASSERT_TRUE(texts);
        for (int n : {1, 2, 3, 5, 6, 7, 8, 9, 56, 57}) EXPECT_TRUE(texts.text(n)) << n;
        for (int n = 10; n <= 24; ++n) EXPECT_TRUE(texts.text(n)) << n;
        EXPECT_FALSE(texts.text(9999));
        auto lookup = [&](int n) { return texts.text(n); };
        EXPECT_EQ(knt_device_type_name(KNT_DEVICE_NOVA, lookup), "Gyrovista 1400 VXT");
    }
}

TEST(ResourceLibrary, UpperCaseTagAndLanguageFallbackFindFolders) {
    auto exact = knt::locale_dirs_for_tag(knt_test::suite_dir(), "DE_DE");
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0], knt_test::suite_dir() + "/de_de");
    auto language = knt::locale_dirs_for_language(knt_test::suite_dir(), "FR_CA");
    ASSERT_EQ(language.size(), 1u);
    EXPECT_EQ(language[0], knt_test::suite_dir() + "/fr_fr");
    EXPECT_TRUE(knt::locale_dirs_for_tag(knt_test::suite_dir(), "it_it").empty());
}

}  // namespace
