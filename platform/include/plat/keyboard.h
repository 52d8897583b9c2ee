// The keyboard: one table of virtual-key codes, PC set-1 scan codes (with the extended-key
// flag of the E0 prefix; equal to Linux evdev codes for the keys without it) and X keysyms;
// key names; keys typed into the focused window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

struct KeyInfo {
    std::uint32_t vk;      // virtual-key code
    std::uint32_t scan;    // set-1 scan code, without the E0 prefix
    bool extended;         // the scan code has the E0 prefix
    std::uint32_t evdev;   // the Linux input code (the X keycode less 8)
    std::uint32_t keysym;  // X keysym of the key's first level on a US layout
    const char* name;      // US name
};

// Left and right variants of Shift, Ctrl and Alt have codes of their own; the plain codes
// (16, 17, 18) stand for the left keys.
std::optional<KeyInfo> key_by_vk(std::uint32_t vk);
std::optional<KeyInfo> key_by_scan(std::uint32_t scan, bool extended);
// By the Linux input code, as a key event from X carries it (its keycode less 8).
std::optional<KeyInfo> key_by_evdev(std::uint32_t evdev);

// Key data as keyboard messages carry it: scan code in bits 16-23, extended flag in bit 24.
inline constexpr std::uint32_t key_data(std::uint32_t scan, bool extended) {
    return ((scan & 0xFF) << 16) | (extended ? 1u << 24 : 0u);
}

// The name of the key with this key data: with a display, a key that types a character is
// named by that character (upper case) in the current X keyboard map; other keys, and every
// key without a display, by the table's US name. Empty for an unknown key.
std::string key_name(std::uint32_t key_data);

// Presses (down) or releases a key in the focused X window (XTest). The key is found by the
// virtual key's keysym in the current keyboard map, else by the scan code of `key_data`, else
// by the virtual key's scan code. False without a display or for an unknown key.
bool inject_key(std::uint32_t vk, std::uint32_t key_data, bool down);

}  // namespace plat
