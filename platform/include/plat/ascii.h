// ASCII case folding for names compared without regard to case (port names, file patterns,
// window classes): only A-Z change, whatever the locale, so no byte of another script is
// ever folded.
#pragma once

#include <algorithm>
#include <string_view>

namespace plat::detail {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace plat::detail
