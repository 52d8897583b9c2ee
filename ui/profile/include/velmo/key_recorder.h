// Recording a key sequence from the keys a user presses: modifiers (Shift, Ctrl, Alt) are held
// across the keys they modify, other keys go down and up at once, and the sequence never grows
// beyond what one keystroke event carries, keeping room to release the modifiers still held.
#pragma once

#include <cstdint>

#include "velmo/profile.h"

namespace velmo {

inline constexpr std::uint32_t TL_RECORDED_PAUSE = 500;  // milliseconds

class TlKeyRecorder {
  public:
    enum class Result { added, unchanged, full };

    explicit TlKeyRecorder(TlKeySequence sequence = {}) : sequence_(std::move(sequence)) {}

    // A key message: the virtual key and the message's key data. Left and right modifier
    // codes are recorded as the plain Shift, Ctrl and Alt codes.
    Result key_down(std::uint32_t vk, std::uint32_t keyData);
    Result key_up(std::uint32_t vk, std::uint32_t keyData);
    Result add_pause();
    // Removes a pause, or the last key together with the modifiers pressed for it.
    void remove_last();
    void clear() { sequence_.entries.clear(); }

    const TlKeySequence& sequence() const { return sequence_; }
    bool empty() const { return sequence_.entries.empty(); }
    // The sequence with the releases of the modifiers still held (Shift, Alt, Ctrl) appended.
    TlKeySequence finished() const;

  private:
    // The modifiers whose last item is a press, in release order, with that press's key data.
    struct Held {
        std::uint32_t vk, keyData;
    };
    int held(Held (&out)[3]) const;
    bool is_held(std::uint32_t vk) const;
    bool fits(std::size_t items, int held) const;
    void append(std::uint8_t kind, std::uint32_t value, std::uint32_t keyData);

    TlKeySequence sequence_;
};

}  // namespace velmo
