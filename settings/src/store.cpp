/*
 * Shared helpers behind the settings entry points. A process-wide base key path is kept under a
 * mutex, and helpers open or create that key under a root and open subkeys below it. Text and
 * int32 values are read and written through the plat registry layer, and results are copied into
 * callers' zero-terminated buffers. open_sub, create_sub, read_text and write_text each treat
 * plat::kNoRegKey as failure, so a chain such as open_base, open_sub, read_text needs no checks
 * between steps. The chain simply ends in nullopt or false.
 */
#include "store.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

namespace regstore {
namespace {

// The path starts as kDefaultBaseKey. Every read and write of it takes the mutex, so a concurrent
// set_base_key never tears a read.
struct BaseKey {
    std::mutex mutex;
    std::string path{kDefaultBaseKey};
};

BaseKey& base() {
    // Never deleted, so no destructor runs at exit and a call made during static destruction still
    // finds a live object.
    static BaseKey* instance = new BaseKey;  // used until the process ends
    return *instance;
}

// Strips spaces and tabs from both ends; an empty or all-blank view gives an empty view. Example:
// "  2 " has first = 2 and last = 2, so substr(2, 1) is "2".
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Returns a copy taken under the lock, so a later set_base_key cannot change a path a caller is
// already using.
std::string base_key() {
    std::lock_guard lock(base().mutex);
    return base().path;
}

bool set_base_key(std::string path) {
    // The length is checked before locking, and a refused path leaves the old one in place. 259
    // characters are accepted; 260 return false.
    if (path.size() > kMaxBaseKeyLength) return false;
    std::lock_guard lock(base().mutex);
    base().path = std::move(path);
    return true;
}

plat::UniqueRegKey open_base(plat::RegKey root, plat::RegAccess access, plat::RegStatus* status) {
    plat::UniqueRegKey key;
    const plat::RegStatus result = plat::reg_open_key(root, base_key(), access, key.out());
    if (status) *status = result;
    return key;
}

plat::UniqueRegKey open_or_create_base(plat::RegKey root) {
    plat::UniqueRegKey key = open_base(root, plat::RegAccess::full);
    // The status of the create is not examined here.
    if (!key.get()) plat::reg_create_key(root, base_key(), key.out());
    return key;
}

plat::UniqueRegKey open_sub(plat::RegKey key, std::string_view name, plat::RegAccess access) {
    plat::UniqueRegKey sub;
    if (key != plat::kNoRegKey) plat::reg_open_key(key, name, access, sub.out());
    return sub;
}

plat::UniqueRegKey create_sub(plat::RegKey key, std::string_view name) {
    plat::UniqueRegKey sub;
    if (key != plat::kNoRegKey) plat::reg_create_key(key, name, sub.out());
    return sub;
}

// Index 0 is enumerated every time because each deletion leaves the next remaining subkey first.
// The loop therefore ends only on no_more_items or an error.
bool delete_subkeys(plat::RegKey key) {
    std::string name;
    while (true) {
        const auto status = plat::reg_enum_key(key, 0, &name);
        if (status == plat::RegStatus::no_more_items) return true;
        if (status != plat::RegStatus::ok || plat::reg_delete_key(key, name) != plat::RegStatus::ok)
            return false;
    }
}

std::optional<std::string> read_text(plat::RegKey key, std::string_view name) {
    std::string value;
    if (key == plat::kNoRegKey || plat::reg_get_value(key, name, &value) != plat::RegStatus::ok)
        return std::nullopt;
    return value;
}

bool write_text(plat::RegKey key, std::string_view name, std::string_view text) {
    return key != plat::kNoRegKey && plat::reg_set_value(key, name, text) == plat::RegStatus::ok;
}

// Example: " +12 " trims to "+12", loses its '+', and parses to 12. "3x" stops before its end and
// gives nullopt. "4294967297" is out of int32 range, so from_chars reports an error. Text that is
// empty after trimming also gives nullopt.
std::optional<std::int32_t> parse_int(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> read_int(plat::RegKey key, std::string_view name) {
    const auto text = read_text(key, name);
    return text ? parse_int(*text) : std::nullopt;
}

bool write_int(plat::RegKey key, std::string_view name, std::int32_t value) {
    return write_text(key, name, std::to_string(value));
}

// size must exceed text.size() to leave room for the zero. Three characters need size 4, and size
// 3 returns false before anything is written.
bool copy_out(std::string_view text, char* buffer, std::int32_t size) {
    if (size <= 0 || text.size() >= static_cast<std::size_t>(size)) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

// Example: "any.scg" into size 4 copies min(7, 3) = 3 bytes, giving "any". The call returns false
// because 3 != 7.
bool copy_truncated(std::string_view text, char* buffer, std::int32_t size) {
    if (size <= 0) return false;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length == text.size();
}

// Only bytes 'a' through 'z' change. Bytes of 0x80 and above, such as UTF-8 sequences, are never
// inside that range.
void upper_case(char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

}  // namespace regstore
