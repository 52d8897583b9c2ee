// The locales the suite knows, and the user's default locale.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace plat {

struct LocaleInfo {
    std::uint32_t number;              // locale number (1033 for en_US)
    std::string_view tag;              // "en_US"
    std::string_view language_abbrev;  // three-letter abbreviated language name, "ENU"
    std::string_view country_abbrev;   // three-letter abbreviated country name, "USA"
    std::string_view native_language;  // the language's own name, UTF-8: "Français"
};

// Every known locale, grouped by language with its main locale first.
std::span<const LocaleInfo> known_locales();

// nullptr when the number is unknown.
const LocaleInfo* find_locale(std::uint32_t number);

// Exact tag match ignoring case, '-' accepted for '_' ("de-de" finds de_DE); nullptr otherwise.
const LocaleInfo* find_locale_by_tag(std::string_view tag);

// The locale a POSIX locale name ("de_AT.UTF-8@euro") stands for: the known locale of that
// language and country, else the first known locale of that language, else en_US.
const LocaleInfo& locale_for_posix_name(std::string_view name);

// The user's default locale: locale_for_posix_name of the first non-empty variable among
// LC_ALL, LC_MESSAGES and LANG (en_US when none is set).
const LocaleInfo& user_default_locale();

}  // namespace plat
