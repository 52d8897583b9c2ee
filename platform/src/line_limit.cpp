/*
 * Limits lines per kind with token buckets, where a kind is the line's first `kind_length`
 * characters. `admit` refills a kind's tokens by the time since its last line, capped at the
 * burst, and spends one per admitted line. The mutex serialises callers on every thread.
 * `escape_control` is independent of the limiter.
 */
#include "plat/line_limit.h"

#include <algorithm>
#include <utility>

namespace plat {

bool LineLimit::admit(std::string_view line, Clock::time_point now, unsigned long* left_out) {
    std::lock_guard lock(mutex_);
    // Dropping all kinds when the map is full bounds its memory. Every kind then restarts with a
    // full burst and a zero count.
    if (kinds_.size() >= kMaxKinds) kinds_.clear();
    auto [it, inserted] =
        kinds_.try_emplace(std::string(line.substr(0, rate_.kind_length)), Kind{rate_.burst, now});
    Kind& kind = it->second;
    if (!inserted) {
        const double seconds = std::chrono::duration<double>(now - kind.last).count();
        kind.tokens =
            std::min(rate_.burst, kind.tokens + std::max(0.0, seconds) * rate_.per_second);
    }
    kind.last = now;
    if (kind.tokens < 1) {
        ++kind.left_out;
        return false;
    }
    kind.tokens -= 1;
    // The left-out count is reported once, by this admitted line, and then starts over from zero.
    if (left_out) *left_out = std::exchange(kind.left_out, 0);
    return true;
}

void LineLimit::reset() {
    std::lock_guard lock(mutex_);
    kinds_.clear();
}

std::string escape_control(std::string_view text, LineBreaks breaks) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept_break = breaks == LineBreaks::keep && (c == '\n' || c == '\t');
        // Bytes 0x80 and above pass unchanged. Other control bytes become four characters, so '\r'
        // is written as "\x0D".
        if ((byte >= 0x20 && byte != 0x7F) || kept_break) {
            out += c;
            continue;
        }
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

}  // namespace plat
