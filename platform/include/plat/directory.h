// Directory listings with the wildcards "*" (any text) and "?" (one character).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class MatchCase { sensitive, insensitive };  // insensitive: ASCII letters only

bool wildcard_match(std::string_view pattern, std::string_view name,
                    MatchCase match_case = MatchCase::sensitive);

// The entries of `dir` (files and directories, never "." and "..") whose names match
// `pattern`, sorted by name (byte order) so that the first match is the same on every run.
// Full paths (dir + '/' + name) when `full_paths` is set. Empty when `dir` cannot be read.
std::vector<std::string> list_directory(const std::string& dir, std::string_view pattern,
                                        bool full_paths = false,
                                        MatchCase match_case = MatchCase::sensitive);

}  // namespace plat
