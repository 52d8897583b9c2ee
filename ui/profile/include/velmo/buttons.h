// Button mapping and the UI layer's event filter: device buttons become application buttons,
// key sequences or functions of the layer; motion goes through the motion pipeline.
#pragma once

#include <cstdint>

#include "knt/records.h"
#include "velmo/effects.h"
#include "velmo/profile.h"

namespace velmo {

// A button state with the shape of the button members of an event.
struct TlButtonState {
    std::int32_t kind = 1;
    std::uint32_t last = 0, current = 0, pressed = 0, released = 0;
};

inline constexpr int kMappedButtons = 12;
// Device bit of each mapped position: 1..10, then 30 and 31. Bit 0 is the rezero button.
constexpr int tl_device_bit(int position) {
    return position < 10 ? position + 1 : position + 20;
}

// The panels' sensitivity scale.
inline constexpr float kSensScale[13] = {0.01f, 0.03f, 0.06f, 0.13f, 0.25f, 0.5f, 1.0f,
                                         2.0f,  4.0f,  8.0f,  16.0f, 32.0f, 64.0f};
// The highest scale position whose value does not exceed v (0 below the scale).
int tl_sens_position(float v);

// Button function numbers that act when pressed.
enum TlFunction : std::int32_t {
    TL_FN_PANELS = 12,
    TL_FN_TRANSLATIONS = 13,
    TL_FN_ROTATIONS = 14,
    TL_FN_DOMINANT = 15,
    TL_FN_SENS_DOWN = 16,
    TL_FN_SENS_UP = 17,
    TL_FN_RESTORE = 18,
    TL_FN_ISOLATE_FIRST = 19,
    TL_FN_ISOLATE_LAST = 26,
    TL_FN_REZERO = 27,
    TL_FN_SHIFT = 28,
    TL_FN_KEEP_ON_TOP = 29,
    TL_FN_SAVE = 33,
    TL_FN_NEXT_PANEL = 55,
    TL_FN_PREVIOUS_PANEL = 56,
    TL_FN_REVERT = 57,
};

// The application button bit a held function number sets, or -1.
int tl_function_button_bit(std::int32_t number);

// Removes entry `index` of the button-character list and fixes every button and motion map
// of the present sections that refers to the list. False when the index is out of range.
bool TlDeleteButtonChar(TlConfig& config, std::size_t index);

// Copies the DFLT settings into the USER ones (function 18 without its question).
void TlRestoreDefaults(TlConfig& config, int section);

// The state that lives as long as the layer: button states, shift state, axis isolation.
class TlButtonMapper {
  public:
    explicit TlButtonMapper(TlEffects& effects) : fx_(effects) {}

    TlButtonState input, output;
    int shift = 0;  // 0 off, 1 next press, 2 locked

    void clear_states() {
        input = TlButtonState{};
        output = TlButtonState{};
    }
    // Maps `input` (already updated from the event) into `output`.
    void TlMapButtons(TlConfig& config, int section);
    // Forgets an axis isolation without restoring what it saved.
    void end_isolation() { isolation_ = 0; }
    int isolation() const { return isolation_; }

  private:
    void pressed_function(TlConfig& config, int section, const TlButtonNumberEntry& entry,
                          bool& shiftRan);
    bool toggle_group(TlConfig& config, int first, int other);
    bool isolate(TlConfig& config, std::int32_t number);
    bool step_sensitivity(TlConfig& config, int section, int direction);
    void reset_status(const TlConfig& config);

    TlEffects& fx_;
    int isolation_ = 0;  // the isolation function in force, 0 for none
    std::uint32_t savedAxes_ = 0;
    std::int32_t savedOrientation_ = 0;
};

// The UI layer's event filter (the per-type work of VelmoFilter).
class TlEventFilter {
  public:
    explicit TlEventFilter(TlEffects& effects) : fx_(effects), mapper_(effects) {}

    bool initialized = false;
    int section = 1;     // device section chosen at start-up
    int handedness = 1;  // 0 left, 1 right
    bool orientationLocked = false;

    // 0 deliver, 6 (UD_SKIP_EVENT) do not deliver, 10 (UD_UNSUPPORTED) bad orientation.
    std::int32_t filter(KntEvent& event, TlConfig& profile);
    TlButtonMapper& mapper() { return mapper_; }

  private:
    TlEffects& fx_;
    TlButtonMapper mapper_;
    bool firstCall_ = true;
};

}  // namespace velmo
