/*
 * Copies the pattern one character at a time. "%s" becomes the next unused argument, "%N$s"
 * becomes argument N (1 to 9) and "%%" becomes one '%'. Any other character after '%', or a
 * placeholder whose argument is missing, is copied unchanged.
 */
#include "knt/text_format.h"

#include <vector>

namespace knt {

std::string format_text(std::string_view pattern, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> values(args);
    std::string out;
    out.reserve(pattern.size() + 64);
    std::size_t next = 0;  // the argument the next plain "%s" takes
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A '%' at the very end is copied as is.
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (pattern[i + 1] == 's') {
            if (next < values.size()) {
                out += values[next++];
                ++i;
                continue;
            }
        } else if (i + 3 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
                   pattern[i + 2] == '$' && pattern[i + 3] == 's') {
            // Positional placeholders don't advance `next`. With arguments ("a", "b"), "%2$s %s"
            // gives "b a".
            std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < values.size()) {
                out += values[index];
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace knt
