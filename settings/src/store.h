// What every entry point of the settings store shares: the process's base key, opening it,
// reading and writing text and numbers, and filling the caller's buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "knt/status.h"
#include "plat/registry.h"

namespace regstore {

inline constexpr std::string_view kDefaultBaseKey = "software\\Norvik\\Kinetra";
// The base key lived in a 260-byte buffer; callers may rely on the limit.
inline constexpr std::size_t kMaxBaseKeyLength = 259;

std::string base_key();
// False (and no change) when the path would be longer than kMaxBaseKeyLength.
bool set_base_key(std::string path);

// The base key under `root`; an empty owner when it cannot be opened.
plat::UniqueRegKey open_base(plat::RegKey root, plat::RegAccess access,
                             plat::RegStatus* status = nullptr);
// Opens the base key with full access, creating it when that fails.
plat::UniqueRegKey open_or_create_base(plat::RegKey root);
// A subkey of an open key.
plat::UniqueRegKey open_sub(plat::RegKey key, std::string_view name, plat::RegAccess access);
plat::UniqueRegKey create_sub(plat::RegKey key, std::string_view name);

// Deletes every subkey of `key`; false at the first one that cannot be listed or deleted
// (where going on would try the same one again).
bool delete_subkeys(plat::RegKey key);

std::optional<std::string> read_text(plat::RegKey key, std::string_view name);
bool write_text(plat::RegKey key, std::string_view name, std::string_view text);

// Decimal text in int32 range, blanks around it allowed.
std::optional<std::int32_t> parse_int(std::string_view text);
std::optional<std::int32_t> read_int(plat::RegKey key, std::string_view name);
bool write_int(plat::RegKey key, std::string_view name, std::int32_t value);

// Copies `text` with its terminating zero when it fits in `size` bytes; false (buffer
// unchanged) when it does not.
bool copy_out(std::string_view text, char* buffer, std::int32_t size);
// Copies as much of `text` as fits, always terminated; false when it was cut.
bool copy_truncated(std::string_view text, char* buffer, std::int32_t size);

// ASCII letters to upper case, in place; other bytes (UTF-8 sequences) stay as they are.
void upper_case(char* text);

// Runs an entry point's body; an exception (out of memory) becomes `on_error`, never escapes.
template <typename Body>
std::int32_t guarded(std::int32_t on_error, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return on_error;
    }
}

}  // namespace regstore
