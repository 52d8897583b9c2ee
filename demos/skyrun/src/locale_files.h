// Where skyrun finds its locale library and its help page: the folders beside the program named
// by the user's locale, then the other folders of the same language, then English.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skyrun {

// Two letters of the user's language, '_', two of the country ("EN_US").
std::string user_locale_tag();

// The locale folders below `program_dir` in the order they are tried, English last.
std::vector<std::string> locale_dirs(const std::string& program_dir, std::string_view tag);

// The help page `page` in the first folder for `tag` (then of its language) that has it,
// else the English one, whether it exists or not.
std::string help_page_path(const std::string& program_dir, std::string_view tag,
                           std::string_view page);

}  // namespace skyrun
