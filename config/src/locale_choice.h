// Which locale the configuration program works in: the installed locales as tags, and the
// choice between storing a tag at once and asking the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/locale.h"

namespace config {

struct InstalledLocale {
    std::string tag;  // "EN_US": two letters of the language, '_', two of the country
    std::uint32_t number;
    std::string language_name;  // native, UTF-8
};

// One entry per tag (the first locale that gives it), in the platform's order.
std::vector<InstalledLocale> installed_locales();

// The installed locale whose tag equals `tag` ignoring case; nullptr when none does.
const InstalledLocale* find_installed(const std::vector<InstalledLocale>& locales,
                                      std::string_view tag);

struct LocaleStart {
    std::optional<std::string> command_line;  // the tag given on the command line
    bool install = false;
    std::optional<std::string> stored;  // the settings store's tag
    std::string user_default;           // the tag of the user's default locale
};

struct LocaleDecision {
    std::string tag;     // the initial tag
    bool store_at_once;  // true: store it without showing the language dialog
};

// The initial tag is the command line's, else "en_us" in install mode, else the stored one
// (else "en_us"); a tag that is not installed becomes "en_us". It is stored without asking
// when it is installed and came from the command line or is the user's default locale.
LocaleDecision decide_locale(const LocaleStart& start, const std::vector<InstalledLocale>& locales);

bool same_tag(std::string_view a, std::string_view b);

// What an administrator gives the program to record the language for every user:
// "--machine-locale" and the tag in lower case ("de_de").
std::vector<std::string> machine_locale_arguments(std::string_view tag);

}  // namespace config

namespace config {

struct LanguageEntry {
    std::string folder;  // "de_de"
    std::string label;   // the language's own name, else the folder's name
};

// The locale folders beside the program ("*_*" names that are locale tags), in name order.
std::vector<LanguageEntry> language_entries(const std::string& program_dir,
                                            const std::vector<InstalledLocale>& locales);

}  // namespace config
