#include "limited_log.h"

#include <cstdio>

namespace plat::detail {

std::string escape_control(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F && byte != '\\') {
            out += c;
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    }
    return out;
}

void LogLimit::write(std::string_view text) {
    std::string lines;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (written_ == 0 || now - start_ >= kPeriod) {
            if (left_out_ != 0)
                lines = "kntplatform: " + std::to_string(left_out_) +
                        " more lines like the next one were left out\n";
            start_ = now;
            written_ = 0;
            left_out_ = 0;
        }
        if (written_ >= kBurst) {
            ++left_out_;
            return;
        }
        ++written_;
    }
    lines += "kntplatform: " + escape_control(text) + "\n";
    std::fputs(lines.c_str(), stderr);
}

}  // namespace plat::detail
