/*
 * Tests the locale table: lookup by number and by tag, the uniqueness and field sizes of every
 * entry, the mapping of POSIX locale names, and the user default chosen from LC_ALL, LC_MESSAGES
 * and LANG.
 */
#include "plat/locale.h"
#include "knt_test/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace {

TEST(Locale, TheSuitesLocalesAreKnown) {
    struct Case {
        std::uint32_t number;
        const char *tag, *language, *country, *native;
    };
    // The French native name is split after the escape because a following "a" would be read as
    // another hex digit of \xa7.
    for (const Case& c : {Case{1033, "en_US", "ENU", "USA", "English"},
                          Case{1031, "de_DE", "DEU", "DEU", "Deutsch"},
                          Case{1036, "fr_FR", "FRA", "FRA",
                               "Fran\xc3\xa7"
                               "ais"},
                          Case{2057, "en_GB", "ENG", "GBR", "English"}}) {
        const plat::LocaleInfo* info = plat::find_locale(c.number);
        ASSERT_NE(info, nullptr) << c.number;
        EXPECT_EQ(info->tag, c.tag);
        EXPECT_EQ(info->language_abbrev, c.language);
        EXPECT_EQ(info->country_abbrev, c.country);
        EXPECT_EQ(info->native_language, c.native);
        EXPECT_EQ(plat::find_locale_by_tag(info->tag), info);
    }
    EXPECT_EQ(plat::find_locale(0), nullptr);
    EXPECT_EQ(plat::find_locale(9999), nullptr);
    // Tag lookup ignores case and accepts "-" for "_", but "en_usa" has the wrong length and is
    // not found.
    EXPECT_EQ(plat::find_locale_by_tag("EN-us"), plat::find_locale(1033));
    EXPECT_EQ(plat::find_locale_by_tag("en_usa"), nullptr);
}

TEST(Locale, TableIsConsistent) {
    std::set<std::uint32_t> numbers;
    std::set<std::string_view> tags;
    for (const auto& info : plat::known_locales()) {
        // insert returns false for a duplicate, so each number and each tag must occur only once.
        EXPECT_TRUE(numbers.insert(info.number).second) << info.number;
        EXPECT_TRUE(tags.insert(info.tag).second) << info.tag;
        EXPECT_EQ(info.tag.size(), 5u);
        EXPECT_EQ(info.language_abbrev.size(), 3u);
        EXPECT_EQ(info.country_abbrev.size(), 3u);
        EXPECT_FALSE(info.native_language.empty());
    }
}

TEST(Locale, PosixNamesMapToKnownLocales) {
    // Encoding and "@" suffixes are dropped; an unknown country keeps its language (de_LU gives
    // 1031, fr gives 1036), while C, POSIX, an empty or one-letter name and an unknown language
    // fall back to 1033.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"de_DE.UTF-8", 1031}, {"fr_CA.UTF-8@euro", 3084},
        {"en_GB", 2057},       {"de_LU.UTF-8", 1031},
        {"fr", 1036},          {"C", 1033},
        {"POSIX", 1033},       {"C.UTF-8", 1033},
        {"pt_BR.UTF-8", 1033}, {"", 1033},
        {"e", 1033},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(plat::locale_for_posix_name(name).number, number) << name;
}

using knt_test::ScopedEnv;

TEST(Locale, UserDefaultFollowsTheVariablesInOrder) {
    struct Case {
        const char *all, *messages, *lang;
        std::uint32_t number;
    };
    // The last case shows that empty LC_ALL and LC_MESSAGES values are skipped, so LANG's fr_FR
    // decides.
    for (const Case& c :
         {Case{nullptr, nullptr, nullptr, 1033}, Case{nullptr, nullptr, "de_DE.UTF-8", 1031},
          Case{nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", 1036},
          Case{"en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", 2057}, Case{"", "", "fr_FR", 1036}}) {
        ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(plat::user_default_locale().number, c.number)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

}  // namespace
