// The settings registry: a machine root and a user root, each a tree of keys holding named
// string values. Every root is one text file (format in platform/src/registry_format.h),
// replaced atomically and written under a lock, so that several programs may change it at once.
//
// Key paths are backslash-separated; key and value names compare case-insensitively (ASCII
// letters) and keep the case they were created with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace plat {

// Open keys are 32-bit ids in a per-process table; the two roots are predefined, always open
// and never closed.
using RegKey = std::uint32_t;
inline constexpr RegKey kNoRegKey = 0;
inline constexpr RegKey kRegLocalMachine = 1;  // $KINETRA_MACHINE_SETTINGS
inline constexpr RegKey kRegCurrentUser = 2;   // $KINETRA_USER_SETTINGS

enum class RegStatus {
    ok,
    not_found,         // no such key or value, or the key was deleted since it was opened
    no_more_items,     // enumeration index past the last subkey
    access_denied,     // write through a read-only key, or the file system refused
    invalid_argument,  // unknown key id, bad path or name, zero byte in a text
    has_subkeys,       // a key is deleted only when it has no subkeys
    malformed_file,    // the root's file does not parse; it is left untouched
    io_error,
};

enum class RegAccess { read, full };

// The file behind a root: $KINETRA_MACHINE_SETTINGS (default /etc/kinetra/machine.reg), or
// $KINETRA_USER_SETTINGS (default $XDG_CONFIG_HOME/kinetra/user.reg, XDG_CONFIG_HOME defaulting
// to $HOME/.config). Empty for an id that is not a root.
std::string reg_root_file(RegKey root);

// Opens an existing key below `parent` (an empty path opens `parent` itself again).
RegStatus reg_open_key(RegKey parent, std::string_view path, RegAccess access, RegKey* out);
// Opens a key with full access, creating it and any missing key on its path.
RegStatus reg_create_key(RegKey parent, std::string_view path, RegKey* out);
RegStatus reg_close_key(RegKey key);

RegStatus reg_get_value(RegKey key, std::string_view name, std::string* value);
RegStatus reg_set_value(RegKey key, std::string_view name, std::string_view value);
RegStatus reg_delete_value(RegKey key, std::string_view name);

// The name of the index-th subkey, in case-insensitive name order.
RegStatus reg_enum_key(RegKey key, std::uint32_t index, std::string* name);
// Deletes the key at `path` below `parent` with its values; fails when it has subkeys.
RegStatus reg_delete_key(RegKey parent, std::string_view path);

// The login name of the user the current-user root belongs to (the real uid's passwd entry);
// empty when the system knows no name for it.
std::string current_user_name();

// What the last failing registry call on this thread ran into, for logs and messages.
std::string reg_last_error_text();

// Closes an open key when it goes out of scope.
class UniqueRegKey {
  public:
    UniqueRegKey() = default;
    explicit UniqueRegKey(RegKey key) : key_(key) {}
    UniqueRegKey(UniqueRegKey&& other) noexcept : key_(std::exchange(other.key_, kNoRegKey)) {}
    UniqueRegKey& operator=(UniqueRegKey&& other) noexcept {
        if (this != &other) reset(std::exchange(other.key_, kNoRegKey));
        return *this;
    }
    UniqueRegKey(const UniqueRegKey&) = delete;
    UniqueRegKey& operator=(const UniqueRegKey&) = delete;
    ~UniqueRegKey() { reset(); }

    RegKey get() const { return key_; }
    RegKey* out() {
        reset();
        return &key_;
    }
    RegKey release() { return std::exchange(key_, kNoRegKey); }
    void reset(RegKey key = kNoRegKey) {
        if (key_ != kNoRegKey) reg_close_key(key_);
        key_ = key;
    }

  private:
    RegKey key_ = kNoRegKey;
};

}  // namespace plat
