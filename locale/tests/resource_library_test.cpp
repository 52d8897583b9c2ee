/*
 * Checks the locale text libraries: which tags are accepted, and that each shipped locale's
 * library loads from the suite folder and answers the text numbers the server and the
 * user-interface layer ask for. Each layer text must carry the same placeholders, in the same
 * order, as the English one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "knt/names.h"
#include "knt/resource_library.h"
#include "knt_test/isolated_env.h"

namespace {

TEST(ResourceLibrary, TagsAreLettersUnderscoreLetters) {
    // A valid tag has letters on both sides of one underscore; digits, spaces, path pieces and
    // missing halves are refused.
    for (const char* good : {"en_us", "EN_US", "de_de"}) EXPECT_TRUE(knt::is_locale_tag(good));
    for (const char* bad : {"", "en", "_us", "en_", "../x_y", "en_us/..", "e1_us", "en_u s"})
        EXPECT_FALSE(knt::is_locale_tag(bad)) << bad;
}

TEST(ResourceLibrary, ShippedLocalesCarryEveryServerText) {
    for (const char* tag : {"en_us", "de_de", "fr_fr"}) {
        SCOPED_TRACE(tag);
        knt::ResourceLibrary texts =
            knt::ResourceLibrary::load(knt_test::suite_dir() + "/" + tag + "/motiond.so");
        ASSERT_TRUE(texts);
        for (int n : {1, 2, 3, 5, 6, 7, 8, 9, 56, 57}) EXPECT_TRUE(texts.text(n)) << n;
        for (int n = 10; n <= 24; ++n) EXPECT_TRUE(texts.text(n)) << n;
        // An unknown number answers nullopt, not an empty text.
        EXPECT_FALSE(texts.text(9999));
        // The device name is built through the locale's own lookup, yet it must come out the same
        // in every locale.
        auto lookup = [&](int n) { return texts.text(n); };
        EXPECT_EQ(knt_device_type_name(KNT_DEVICE_NOVA, lookup), "Gyrovista 1400 VXT");
    }
}

// The user-interface layer's texts: present in every locale, with the same placeholders as the
// English ones, since the layer fills them with the same arguments whatever the language.
TEST(ResourceLibrary, ShippedLocalesCarryEveryLayerText) {
    std::vector<int> numbers;
    // Numbers 40, 50 and 51 are left out, and 56 and 57 are already required by the server test.
    for (int n = 25; n <= 67; ++n)
        if (n != 40 && n != 50 && n != 51 && n != 56 && n != 57) numbers.push_back(n);
    for (int n = 76; n <= 98; ++n) numbers.push_back(n);
    auto placeholders = [](const std::string& text) {
        std::string found;
        // Each '%' is taken with the byte after it, and the search resumes past both, so "%%"
        // counts once. For example, "100%% %s" gives "%%%s", and "%2$s" gives only "%2".
        for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 2))
            found += text.substr(i, 2);
        return found;
    };
    knt::ResourceLibrary english =
        knt::ResourceLibrary::load(knt_test::suite_dir() + "/en_us/motiond.so");
    ASSERT_TRUE(english);
    for (const char* tag : {"en_us", "de_de", "fr_fr"}) {
        SCOPED_TRACE(tag);
        knt::ResourceLibrary texts =
            knt::ResourceLibrary::load(knt_test::suite_dir() + "/" + tag + "/motiond.so");
        ASSERT_TRUE(texts);
        for (int n : numbers) {
            std::optional<std::string> text = texts.text(n);
            ASSERT_TRUE(text && !text->empty()) << n;
            // Placeholders are compared as one string, so their order must match English as well.
            EXPECT_EQ(placeholders(*text), placeholders(*english.text(n))) << n;
        }
    }
    // These pin the English texts 58 and 28 to exactly one "%s" each.
    EXPECT_EQ(placeholders(*english.text(58)), "%s");
    EXPECT_EQ(placeholders(*english.text(28)), "%s");
}

}  // namespace
