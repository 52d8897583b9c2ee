// Filling a resource text's placeholders. Only "%s", "%N$s" and "%%" are understood, so a
// text from a resource library can never make the formatter read anything but its arguments.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace knt {

// A placeholder without a matching argument stays as written.
std::string format_text(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace knt
