// Small text helpers for identification and firmware replies.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kntdev {

// Reads "%d.%d" as scanf would from the start of `text`, storing each number that is there
// (values beyond int saturate). Returns how many numbers were stored (0, 1 or 2).
int scan_version(std::string_view text, int& major, int& minor);

// Reads "HvFirmware version %d.%d" as scanf would. Returns how many numbers were stored.
int scan_firmware_version(std::string_view text, int& major, int& minor);

// The first position at which `needle` starts with at least `window` bytes from there on,
// or npos.
std::size_t find_with_window(std::span<const unsigned char> haystack, std::string_view needle,
                             std::size_t window);

// The text of an out-of-band record: it starts at byte offset 5; at most `limit` characters.
std::string_view out_of_band_text(const void* data, std::size_t limit);

// A beep pattern as far as it is safe to send: up to its first control character, so that no
// pattern can slip another command to the device.
std::string_view beep_pattern(const char* pattern, std::size_t limit);

inline std::string_view as_text(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Copies `text` into a fixed character array, cut to fit, NUL-terminated.
template <std::size_t N>
void copy_text(char (&out)[N], std::string_view text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(out, n);
    out[n] = '\0';
}

}  // namespace kntdev
