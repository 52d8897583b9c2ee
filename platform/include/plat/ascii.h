// ASCII case folding for names compared without regard to case (port names, file patterns,
// window classes, executable names, locale tags): only A-Z and a-z change, whatever the
// locale, so no byte of another script is folded and no locale turns "i" into anything else.
#pragma once

#include <algorithm>
#include <string_view>

namespace plat {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace plat
