// Where a demo's help page is: the folder of the user's locale beside the program, else the
// first folder of the same language, else the English one (named whether it exists or not).
#pragma once

#include <string>
#include <string_view>

namespace solidview {

// `locale_tag` is two letters of the language, '_', two of the country ("EN_US"); folders are
// matched ignoring case. `program` is the program's file name; its page is PROGRAM.htm.
std::string HelpPagePath(const std::string& program_dir, std::string_view locale_tag,
                         std::string_view program);

// The user's locale tag, from the locale's abbreviated language and country names.
std::string UserLocaleTag();

}  // namespace solidview
