/*
 * Turns a copied keystroke script into steps, one per call, and keeps two pieces of state between
 * calls: whether Alt is down, which decides the message letters get, and the keys pressed and not
 * yet released. next() walks entries_ by index_, updates held_ before building the message, and
 * release_remaining() reuses message_for, so the Alt state applies to the releases it builds as
 * well.
 */
#include "stroke/script.h"

#include <algorithm>
#include <cstring>

#include "plat/message.h"

namespace stroke {
namespace {

bool is_letter(std::uint32_t vk) {
    return vk >= 'A' && vk <= 'Z';
}

std::uint32_t scan_of(const TlKeyEntry& entry) {
    // The scan code is bits 16 to 23 of keyData: keyData 0x00380000 gives 0x38.
    return (entry.keyData >> 16) & 0xFF;
}

}  // namespace

bool acceptable(const TlKeyboardEventHeader* header) {
    return header && header->flags == 0 && header->count >= 1 && header->count <= kMaxEntries;
}

Script::Script(const TlKeyboardEventHeader* header) : entries_(header->count) {
    // The entries lie directly after the header; count entries are read past it, so acceptable()
    // must have been checked first.
    std::memcpy(entries_.data(), reinterpret_cast<const unsigned char*>(header) + sizeof *header,
                entries_.size() * sizeof(TlKeyEntry));
}

KeyMessage Script::message_for(const TlKeyEntry& entry) {
    const bool down = entry.kind == TL_KEY_DOWN;
    const std::uint32_t vk = entry.value;
    std::uint32_t message = down ? plat::msg::key_down : plat::msg::key_up;
    if (vk == kVkAlt) {
        // Alt goes down as a system key; its release is a plain key-up.
        alt_down_ = down;
        if (down) message = plat::msg::sys_key_down;
    } else if (is_letter(vk) && alt_down_) {
        message = down ? plat::msg::sys_key_down : plat::msg::sys_key_up;
    }
    const std::uint32_t scan = scan_of(entry);
    // wparam puts the scan above the key: vk 'F' (0x46) with scan 0x21 gives 0x2146.
    return {message, (vk & 0xFF) | (scan << 8), scan, vk, entry.keyData, down};
}

Step Script::next() {
    while (index_ < entries_.size()) {
        const TlKeyEntry& entry = entries_[index_++];
        if (entry.kind == TL_KEY_PAUSE) return {Step::Kind::pause, {}, entry.value};
        if (entry.kind != TL_KEY_DOWN && entry.kind != TL_KEY_UP) continue;
        auto same_key = [&](const TlKeyEntry& e) { return e.value == entry.value; };
        // Erasing before pushing keeps at most one held entry per key, so a key pressed twice
        // needs a single release.
        std::erase_if(held_, same_key);
        if (entry.kind == TL_KEY_DOWN) held_.push_back(entry);
        return {Step::Kind::key, message_for(entry), 0};
    }
    return {};
}

std::vector<KeyMessage> Script::release_remaining() {
    std::vector<KeyMessage> out;
    while (!held_.empty()) {
        TlKeyEntry entry = held_.back();
        held_.pop_back();
        // Turning the entry into a key-up makes message_for build a release, and releasing Alt
        // clears alt_down_ for the keys released after it.
        entry.kind = TL_KEY_UP;
        out.push_back(message_for(entry));
    }
    return out;
}

}  // namespace stroke
