// A keystroke script as the synthesiser plays it: validation, the keyboard message of each key
// entry (Alt makes letters system keys), pauses, and the keys a script leaves pressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "knt/records.h"

namespace stroke {

// The export: plays `script` (its header followed by header->count entries) into the focused
// window from the calling thread's message loop. 1 when accepted, 0 when refused.
extern "C" {
using StrokesFn = std::int32_t (*)(const TlKeyboardEventHeader* script);
}

inline constexpr std::uint32_t kMaxEntries = TL_MAX_PLAYED_KEYS;
inline constexpr std::uint32_t kVkAlt = 0x12;

// Whether a script with this header may be played: flags 0 and 1 to kMaxEntries entries.
bool acceptable(const TlKeyboardEventHeader* header);

// One keyboard message: what a window receives, and the key to press or release.
struct KeyMessage {
    std::uint32_t message;  // plat::msg::key_down, key_up, sys_key_down or sys_key_up
    std::uint32_t wparam;   // virtual key, scan code in the second byte
    std::uint32_t lparam;   // scan code
    std::uint32_t vk;
    std::uint32_t keyData;
    bool down;

    bool operator==(const KeyMessage&) const = default;
};

struct Step {
    enum class Kind { key, pause, done };
    Kind kind = Kind::done;
    KeyMessage key{};
    std::uint32_t pause_ms = 0;
};

class Script {
  public:
    // Copies the header's entries; the header must be acceptable().
    explicit Script(const TlKeyboardEventHeader* header);

    // The next key or pause; kinds other than key up, key down and pause are skipped.
    Step next();

    // Key-up messages for the keys the script pressed and has not released, newest first;
    // they count as released afterwards.
    std::vector<KeyMessage> release_remaining();

  private:
    KeyMessage message_for(const TlKeyEntry& entry);

    std::vector<TlKeyEntry> entries_;
    std::size_t index_ = 0;
    bool alt_down_ = false;
    std::vector<TlKeyEntry> held_;
};

}  // namespace stroke
