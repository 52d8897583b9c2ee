// ASCII case folding for names compared without regard to case (port names, file patterns,
// window classes): only A-Z change, whatever the locale, so no byte of another script is
// ever folded.
#pragma once

namespace plat::detail {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace plat::detail
