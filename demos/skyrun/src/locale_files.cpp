/*
 * Chooses locale folders beside the program. The folder lists come from knt, first those for the
 * exact tag, then those for the tag's language. locale_dirs adds the English folders last.
 * help_page_path asks plat::list_directory which of the tag and language folders holds the page,
 * falling back to the English path.
 */
#include "locale_files.h"

#include "knt/resource_library.h"
#include "plat/directory.h"
#include "plat/locale.h"

namespace skyrun {
namespace {

// Exact-tag folders come before the language's other folders; this function does not remove
// duplicates.
std::vector<std::string> folders_of(const std::string& program_dir, std::string_view tag) {
    std::vector<std::string> dirs = knt::locale_dirs_for_tag(program_dir, tag);
    for (std::string& other : knt::locale_dirs_for_language(program_dir, tag))
        dirs.push_back(std::move(other));
    return dirs;
}

}  // namespace

std::string user_locale_tag() {
    const plat::LocaleInfo& user = plat::user_default_locale();
    // substr(0, 2) takes at most two characters, so a shorter abbreviation gives a shorter part.
    return std::string(user.language_abbrev.substr(0, 2)) + "_" +
           std::string(user.country_abbrev.substr(0, 2));
}

std::vector<std::string> locale_dirs(const std::string& program_dir, std::string_view tag) {
    std::vector<std::string> dirs = folders_of(program_dir, tag);
    for (std::string& english : knt::locale_dirs_for_tag(program_dir, "en_us"))
        dirs.push_back(std::move(english));
    return dirs;
}

std::string help_page_path(const std::string& program_dir, std::string_view tag,
                           std::string_view page) {
    for (const std::string& folder : folders_of(program_dir, tag)) {
        if (!plat::list_directory(folder, page).empty()) return folder + "/" + std::string(page);
    }
    // This path is returned without checking that the page exists.
    return program_dir + "/en_us/" + std::string(page);
}

}  // namespace skyrun
