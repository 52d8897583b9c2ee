#include "plat/directory.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "plat/ascii.h"
#include "plat/handle.h"

namespace plat {
namespace {

char fold(char c, MatchCase match_case) {
    return match_case == MatchCase::insensitive ? ascii_lower(c) : c;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name, MatchCase match_case) {
    // Greedy scan with one backtrack point: linear in practice, never exponential.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p], match_case) ==
                                                                   fold(name[n], match_case))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> list_directory(const std::string& dir, std::string_view pattern,
                                        bool full_paths, MatchCase match_case) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), &::closedir);
    if (!stream) {
        set_last_error(errno);
        return names;
    }
    while (const dirent* entry = ::readdir(stream.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (wildcard_match(pattern, name, match_case)) names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    if (full_paths) {
        std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
        for (auto& name : names) name = prefix + name;
    }
    return names;
}

}  // namespace plat
