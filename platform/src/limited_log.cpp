/*
 * Writes one rate-limited line to standard error, first reporting how many lines of the same kind
 * were left out.
 */
#include "limited_log.h"

#include <cstdio>
#include <string>

namespace plat::detail {

void LogLimit::write(std::string_view text) {
    unsigned long left_out = 0;
    if (!limit_.admit(text, &left_out)) return;
    std::string lines;
    if (left_out != 0)
        lines = "kntplatform: " + std::to_string(left_out) +
                " more lines like the next one were left out\n";
    // Line breaks are escaped too, so one text can never appear as several lines.
    lines += "kntplatform: " + escape_control(text, LineBreaks::escape) + "\n";
    std::fputs(lines.c_str(), stderr);
}

}  // namespace plat::detail
