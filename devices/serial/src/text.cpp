/*
 * Text helpers for the serial device layer. A scanf-like integer reader backs scan_version and
 * scan_firmware_version, which report how many numbers they stored, as sscanf would.
 * find_with_window finds a needle in received bytes only when enough bytes follow it.
 * out_of_band_text and beep_pattern turn raw pointers into bounded views, and give an empty view
 * for null.
 */
#include "kntdev/text.h"

#include <climits>
#include <cstring>

namespace kntdev {
namespace {

bool is_space(char c) {
    // The range from tab to carriage return also covers newline, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void skip_space(std::string_view& text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
}

// scanf's %d: optional white space, an optional sign, at least one digit.
bool scan_int(std::string_view& text, int& value) {
    // Leading white space is removed from the caller's view even when no number follows it.
    skip_space(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits stop adding up once n passes INT_MAX + 1, so n cannot overflow. For
        // "99999999999", n stops at 9999999999 and clamps to INT_MAX.
        if (n <= static_cast<long long>(INT_MAX) + 1) n = n * 10 + (text[i] - '0');
    }
    if (negative) n = -n;
    value = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
    text.remove_prefix(i);
    return true;
}

}  // namespace

int scan_version(std::string_view text, int& major, int& minor) {
    if (!scan_int(text, major)) return 0;
    if (text.empty() || text.front() != '.') return 1;
    text.remove_prefix(1);
    return scan_int(text, minor) ? 2 : 1;
}

int scan_firmware_version(std::string_view text, int& major, int& minor) {
    // The format's space matches any white space, none included.
    constexpr std::string_view first = "HvFirmware", second = "version";
    if (!text.starts_with(first)) return 0;
    text.remove_prefix(first.size());
    skip_space(text);
    if (!text.starts_with(second)) return 0;
    text.remove_prefix(second.size());
    return scan_version(text, major, minor);
}

std::size_t find_with_window(std::span<const unsigned char> haystack, std::string_view needle,
                             std::size_t window) {
    if (window < needle.size()) window = needle.size();
    if (haystack.size() < window) return std::string_view::npos;
    std::string_view text = as_text(haystack);
    std::size_t at = text.find(needle);
    // Only the first match is checked. With 10 bytes, the needle at 6 and a window of 5, only 4
    // bytes remain, so the result is npos.
    return at != std::string_view::npos && text.size() - at >= window ? at : std::string_view::npos;
}

std::string_view out_of_band_text(const void* data, std::size_t limit) {
    if (!data) return {};
    const char* text = static_cast<const char*>(data) + 5;
    return {text, strnlen(text, limit)};
}

std::string_view beep_pattern(const char* pattern, std::size_t limit) {
    if (!pattern) return {};
    std::size_t n = 0;
    while (n < limit && static_cast<unsigned char>(pattern[n]) >= 0x20 && pattern[n] != 0x7F) ++n;
    return {pattern, n};
}

}  // namespace kntdev
