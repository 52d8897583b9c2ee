/*
 * Builds the help page path from three tries: the exact locale folder, then any folder of the same
 * language that the platform directory listing returns, then en_us. The page name is the program
 * name with its last extension replaced by .htm.
 */
#include "solidview/help_page.h"

#include <filesystem>

#include "plat/ascii.h"
#include "plat/directory.h"
#include "plat/locale.h"

namespace solidview {

namespace {

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string HelpPagePath(const std::string& dir, std::string_view tag, std::string_view program) {
    // rfind returns npos when there is no dot, and substr then keeps the whole name, so both
    // "view.exe" and "view" become "view.htm".
    std::string page(program.substr(0, program.rfind('.')));
    page += ".htm";
    std::string folder(tag);
    for (char& c : folder) c = plat::ascii_lower(c);
    if (const std::string first = dir + "/" + folder + "/" + page; IsFile(first)) return first;
    // "en_us" gives "en" and the pattern "en_*"; the listing order decides which folder of that
    // language wins.
    const std::string language = folder.substr(0, folder.find('_'));
    for (const std::string& entry : plat::list_directory(dir, language + "_*")) {
        const std::string candidate = dir + "/" + entry + "/" + page;
        if (IsFile(candidate)) return candidate;
    }
    // The fallback is returned without checking that the file exists.
    return dir + "/en_us/" + page;
}

std::string UserLocaleTag() {
    const plat::LocaleInfo& user = plat::user_default_locale();
    return std::string(user.language_abbrev.substr(0, 2)) + "_" +
           std::string(user.country_abbrev.substr(0, 2));
}

}  // namespace solidview
