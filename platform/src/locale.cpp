/*
 * Maps locale numbers, tags and POSIX locale names onto entries of a fixed table. Tag comparison
 * ignores ASCII case and treats '-' like '_'. A POSIX name falls back from the exact tag to the
 * first entry of its language, and then to the en_US entry. `user_default_locale` applies this to
 * the environment. All returned pointers and references point into the static table, so they stay
 * valid for the whole program.
 */
#include "plat/locale.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace plat {
namespace {

// Grouped by language, its main locale first: that is the one a bare language name picks.
constexpr std::array kLocales{
    LocaleInfo{1031, "de_DE", "DEU", "DEU", "Deutsch"},
    LocaleInfo{3079, "de_AT", "DEA", "AUT", "Deutsch"},
    LocaleInfo{2055, "de_CH", "DES", "CHE", "Deutsch"},
    LocaleInfo{1033, "en_US", "ENU", "USA", "English"},
    LocaleInfo{2057, "en_GB", "ENG", "GBR", "English"},
    LocaleInfo{3082, "es_ES", "ESN", "ESP", "Español"},
    LocaleInfo{1036, "fr_FR", "FRA", "FRA", "Français"},
    LocaleInfo{2060, "fr_BE", "FRB", "BEL", "Français"},
    LocaleInfo{3084, "fr_CA", "FRC", "CAN", "Français"},
    LocaleInfo{4108, "fr_CH", "FRS", "CHE", "Français"},
    LocaleInfo{1040, "it_IT", "ITA", "ITA", "Italiano"},
    LocaleInfo{1043, "nl_NL", "NLD", "NLD", "Nederlands"},
};

// The fallback is chosen by its position in the table. The static_assert stops the build if
// reordering moves a different entry there.
constexpr const LocaleInfo& kFallback = kLocales[3];
static_assert(kFallback.number == 1033);

// Folds ASCII only: "EN-us" and "en_US" compare equal, but bytes of other scripts must match
// exactly.
char fold(char c) {
    if (c == '-') return '_';
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::span<const LocaleInfo> known_locales() {
    return kLocales;
}

const LocaleInfo* find_locale(std::uint32_t number) {
    auto it = std::find_if(kLocales.begin(), kLocales.end(),
                           [number](const LocaleInfo& l) { return l.number == number; });
    return it == kLocales.end() ? nullptr : &*it;
}

const LocaleInfo* find_locale_by_tag(std::string_view tag) {
    auto it = std::find_if(kLocales.begin(), kLocales.end(),
                           [tag](const LocaleInfo& l) { return same_text(l.tag, tag); });
    return it == kLocales.end() ? nullptr : &*it;
}

const LocaleInfo& locale_for_posix_name(std::string_view name) {
    // For example, "fr_CA.UTF-8@euro" becomes "fr_CA", and "C.UTF-8" becomes "C".
    name = name.substr(0, name.find_first_of(".@"));  // drop the codeset and the modifier
    if (const LocaleInfo* exact = find_locale_by_tag(name)) return *exact;
    // "fr_LU" has no entry, so its language "fr" picks fr_FR, the first French entry. A one-letter
    // name such as "C" is too short for this and falls through.
    const std::string_view language = name.substr(0, name.find_first_of("_-"));
    if (language.size() >= 2) {
        auto it = std::find_if(kLocales.begin(), kLocales.end(), [language](const LocaleInfo& l) {
            return same_text(l.tag.substr(0, l.tag.find('_')), language);
        });
        if (it != kLocales.end()) return *it;
    }
    return kFallback;  // also "C" and "POSIX"
}

const LocaleInfo& user_default_locale() {
    // Checked in POSIX precedence order, and a variable set to an empty value counts as unset.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return locale_for_posix_name(value);
    }
    return kFallback;
}

}  // namespace plat
