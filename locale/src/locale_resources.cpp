/*
 * Turns the suite's locale tag into an ordered list of existing locale folders beside the program,
 * then searches resource libraries and help pages through that list. A tag passes
 * locale_folder_name before it becomes part of any path. suite_locale prefers the settings store's
 * tag and falls back to the user's default locale. The constructor fixes the folder list once, so
 * library and help_page only walk it in order.
 */
#include "knt/locale_resources.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "plat/ascii.h"
#include "plat/directory.h"
#include "plat/library.h"
#include "regstore.h"

namespace knt {
namespace {

// Always searched last, and named by help_page when no folder has the page.
constexpr std::string_view kFallbackFolder = "en_us";

// Two or three ASCII letters only: "de" and "deu" pass, while "d", "deut", digits, dots and
// slashes fail.
bool letters(std::string_view text) {
    if (text.size() < 2 || text.size() > 3) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool is_dir(const std::string& path) {
    // The error_code overload turns a missing or unreadable path into a plain false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool is_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The folders beside the program whose names match `pattern` ignoring case and are locale
// folders, in name order.
std::vector<std::string> locale_folders(const std::string& program_dir,
                                        const std::string& pattern) {
    std::vector<std::string> found;
    for (const std::string& name :
         plat::list_directory(program_dir, pattern, false, plat::MatchCase::insensitive)) {
        const std::string path = program_dir + "/" + name;
        // Each listed name is checked as a tag again, since a pattern such as "de_*" also matches
        // names like "de_de_de". A plain file named "de_at" fails is_dir and is dropped.
        if (is_locale_tag(name) && is_dir(path)) found.push_back(path);
    }
    return found;
}

}  // namespace

std::optional<std::string> locale_folder_name(std::string_view tag) {
    // Splits at the first '_' or '-'. "de-DE" gives "de" and "DE", both letters, so the name is
    // "de_de". "de_de_de" fails because its second part "de_de" contains '_'.
    const std::size_t bar = tag.find_first_of("_-");
    if (bar == std::string_view::npos || !letters(tag.substr(0, bar)) ||
        !letters(tag.substr(bar + 1)))
        return std::nullopt;
    std::string name(tag);
    for (char& c : name) c = plat::ascii_lower(c);
    // A '-' separator becomes '_', so both spellings map to the same folder.
    name[bar] = '_';
    return name;
}

std::string locale_tag(const plat::LocaleInfo& locale) {
    std::string tag;
    // A language or country name shorter than two letters gives a shorter part, and
    // locale_folder_name later refuses the tag (for example "_CH").
    for (char c : locale.language_abbrev.substr(0, 2)) tag += plat::ascii_upper(c);
    tag += '_';
    for (char c : locale.country_abbrev.substr(0, 2)) tag += plat::ascii_upper(c);
    return tag;
}

SuiteLocale suite_locale() {
    UdLocaleInfo stored{};
    // Zero means the store filled `stored`. strnlen bounds each copy by its field size, so a field
    // without a terminating NUL still gives a finite string.
    if (UdInitGetCurrentLocale(&stored) == 0)
        return {std::string(stored.tag, ::strnlen(stored.tag, sizeof stored.tag)),
                std::string(stored.name, ::strnlen(stored.name, sizeof stored.name))};
    const plat::LocaleInfo& user = plat::user_default_locale();
    return {locale_tag(user), std::string(user.native_language)};
}

LocaleResources LocaleResources::for_this_program() {
    return LocaleResources(plat::executable_dir(), suite_locale().tag);
}

LocaleResources::LocaleResources(std::string program_dir, std::string_view tag)
    : program_dir_(std::move(program_dir)) {
    // Appends only folders not yet listed, so the exact folder found first isn't repeated by the
    // language wildcard or by "en_us".
    auto add = [this](std::vector<std::string> found) {
        for (std::string& folder : found)
            if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
                folders_.push_back(std::move(folder));
    };
    // An invalid tag skips both language searches, leaving only "en_us".
    if (std::optional<std::string> name = locale_folder_name(tag)) {
        add(locale_folders(program_dir_, *name));
        // Then every folder of the same language in name order. For example "de_ch" gives "de_*",
        // which matches "de_de".
        add(locale_folders(program_dir_, name->substr(0, name->find('_')) + "_*"));
    }
    add(locale_folders(program_dir_, std::string(kFallbackFolder)));
}

ResourceLibrary LocaleResources::library(std::string_view program) const {
    const std::string file = std::string(program) + ".so";
    for (const std::string& folder : folders_)
        if (ResourceLibrary found = ResourceLibrary::load(folder + "/" + file)) return found;
    return {};
}

std::string LocaleResources::help_page(std::string_view program) const {
    const std::string file = std::string(program) + ".htm";
    for (const std::string& folder : folders_)
        if (is_file(folder + "/" + file)) return folder + "/" + file;
    return program_dir_ + "/" + std::string(kFallbackFolder) + "/" + file;
}

std::string folder_of(const ResourceLibrary& library) {
    if (!library) return {};
    const std::string& path = library.path();
    // Drops the last '/' and what follows; a path with no '/' comes back whole, because rfind
    // gives npos.
    return path.substr(0, path.rfind('/'));
}

}  // namespace knt
