/*
 * Lists the platform's locales once per tag and picks the tag the program starts in: the command
 * line's, else "en_us" in install mode, else the stored one, falling back to "en_us" when the pick
 * is not installed. Every lookup goes through find_installed, a linear scan that ignores case, so
 * the first matching entry wins. language_entries pairs each locale-named folder beside the
 * program with the installed locale's native name.
 */
#include "locale_choice.h"

#include "knt/locale_resources.h"
#include "plat/ascii.h"
#include "plat/directory.h"

namespace config {

bool same_tag(std::string_view a, std::string_view b) {
    return plat::ascii_iequal(a, b);
}

std::vector<std::string> machine_locale_arguments(std::string_view tag) {
    std::string lower(tag);
    for (char& c : lower) c = plat::ascii_lower(c);
    return {"--machine-locale", lower};
}

std::vector<InstalledLocale> installed_locales() {
    std::vector<InstalledLocale> locales;
    for (const plat::LocaleInfo& locale : plat::known_locales()) {
        std::string tag = knt::locale_tag(locale);
        // A later platform locale whose tag is already listed, in any case, is skipped, so the
        // first one's number and language name stand.
        if (find_installed(locales, tag)) continue;
        locales.push_back({tag, locale.number, std::string(locale.native_language)});
    }
    return locales;
}

const InstalledLocale* find_installed(const std::vector<InstalledLocale>& locales,
                                      std::string_view tag) {
    for (const InstalledLocale& locale : locales)
        if (same_tag(locale.tag, tag)) return &locale;
    return nullptr;
}

LocaleDecision decide_locale(const LocaleStart& start,
                             const std::vector<InstalledLocale>& locales) {
    // A command-line tag wins even in install mode; with no command line, no install flag and
    // nothing stored, the result is "en_us".
    std::string tag = start.command_line ? *start.command_line
                      : start.install    ? std::string("en_us")
                                         : start.stored.value_or("en_us");
    // When "en_us" is itself not installed the tag stays "en_us", and the next line makes
    // installed false, so nothing is stored at once and the dialog is shown.
    if (!find_installed(locales, tag)) tag = "en_us";
    bool installed = find_installed(locales, tag) != nullptr;
    // Example: stored "fr_fr" with user default "FR_FR" stores at once; stored "de_de" with user
    // default "en_us" asks the user.
    bool store = installed && (start.command_line || same_tag(tag, start.user_default));
    return {tag, store};
}

}  // namespace config

namespace config {

std::vector<LanguageEntry> language_entries(const std::string& program_dir,
                                            const std::vector<InstalledLocale>& locales) {
    std::vector<LanguageEntry> entries;
    for (const std::string& name : plat::list_directory(program_dir, "*_*")) {
        if (!knt::is_locale_tag(name)) continue;
        const InstalledLocale* locale = find_installed(locales, name);
        // A folder with no installed locale is labelled with its own name.
        entries.push_back({name, locale ? locale->language_name : name});
    }
    return entries;
}

}  // namespace config
