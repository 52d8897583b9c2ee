/*
 * Turns device button presses into application button bits, function actions and keystroke events,
 * and edits the profile's button, axis-switch and sensitivity settings. TlEventFilter::filter
 * receives each event. For a button event it updates the mapper's input edges,
 * TlButtonMapper::TlMapButtons walks the mapped buttons of one section, and the mapper's output
 * edges replace those in the event. Pressed function buttons go through pressed_function, which
 * changes the active axis filter mask, the sensitivity or the shift state, and reports through the
 * effects object fx_. The mapper's shift, isolation_ and saved axis and orientation values persist
 * between events.
 */
#include "velmo/buttons.h"

#include <algorithm>

#include "knt/status.h"
#include "velmo/filter.h"
#include "velmo/keys.h"

namespace velmo {
namespace {

// Six consecutive axis switch bits starting at TL_AXIS_BIT_FIRST: the first three are translations
// and the last three rotations, the same per-axis bit order TlFilterMotion tests.
constexpr std::uint32_t kAxisSwitches = 0x3Fu << TL_AXIS_BIT_FIRST;
constexpr std::uint32_t kTranslationSwitches = 0x7u << TL_AXIS_BIT_FIRST;
constexpr std::uint32_t kRotationSwitches = 0x7u << (TL_AXIS_BIT_FIRST + 3);

// Texts of the locale library used here.
constexpr int kTextCaption = 32;
constexpr int kTextBoxCaption = 35;
constexpr int kTextShiftStates[3] = {39, 37, 38};  // indexed by the new shift state
constexpr int kTextRevertFailed = 41;
constexpr int kTextRevertQuestion = 44;
constexpr int kTextSaveFailed = 45;
constexpr int kTextRestoreQuestion = 46;
constexpr int kTextOn = 54;
constexpr int kTextOff = 55;

// The group switches follow the axis switches, as the panels keep them.
void sync_groups(std::uint32_t& mask) {
    // A group switch is on exactly when at least one of its three axis switches is on, so clearing
    // the last translation axis also clears TL_TRAN_ON.
    mask = (mask & kTranslationSwitches) ? mask | TL_TRAN_ON : mask & ~TL_TRAN_ON;
    mask = (mask & kRotationSwitches) ? mask | TL_ROT_ON : mask & ~TL_ROT_ON;
}

// number must fall within the eight entries counted from TL_FN_ISOLATE_FIRST; pressed_function
// calls isolate only for numbers in the isolate range. Each entry is a six-bit axis pattern
// shifted into place like kAxisSwitches.
std::uint32_t isolation_axes(std::int32_t number) {
    constexpr int kAxesOf[] = {0b000011, 0b000100, 0b000001, 0b000010,
                               0b000100, 0b001000, 0b010000, 0b100000};
    return static_cast<std::uint32_t>(kAxesOf[number - TL_FN_ISOLATE_FIRST]) << TL_AXIS_BIT_FIRST;
}

// Only character references point into buttonChars. For removed = 2, a reference to 2 becomes
// undefined with index 0. A reference to 5 becomes 4, so it still names the same entry after the
// erase, and a reference to 1 is unchanged.
void fix_reference(std::int32_t& kind, std::int32_t& index, std::int32_t removed) {
    if (kind != TL_KIND_CHARACTER) return;
    if (index == removed) {
        kind = TL_KIND_UNDEFINED;
        index = 0;
    } else if (index > removed) {
        --index;
    }
}

}  // namespace

// Returns the last of the 13 scale positions whose value is at or below v, or 0 when there is
// none; step_sensitivity uses it to snap stored values onto kSensScale.
int tl_sens_position(float v) {
    int position = 0;
    for (int p = 0; p < 13; ++p)
        if (kSensScale[p] <= v) position = p;
    return position;
}

// Maps a function number to an application button bit. 1..11 keep their number, 34..51 become
// 12..29 (40 gives 18), and 58 and 59 become 30 and 31; any other number returns -1 and sets no
// bit.
int tl_function_button_bit(std::int32_t number) {
    if (number >= 1 && number <= 11) return number;
    if (number >= 34 && number <= 51) return number - 22;
    if (number == 58 || number == 59) return number - 28;
    return -1;
}

// Returns false and changes nothing for an index past the end. References are renumbered in every
// present section before the erase, so no map points at a shifted or deleted entry; absent
// sections are left as they are.
bool TlDeleteButtonChar(TlConfig& config, std::size_t index) {
    if (index >= config.buttonChars.size()) return false;
    const auto removed = static_cast<std::int32_t>(index);
    for (TlSection& s : config.section) {
        if (!s.present) continue;
        for (auto& set : s.buttonMap)
            for (TlButtonMap& m : set) fix_reference(m.kind, m.index, removed);
        for (auto& set : s.motionMap)
            for (TlMotionMap& m : set) fix_reference(m.kind, m.index, removed);
    }
    config.buttonChars.erase(config.buttonChars.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Copies each default setting over its user counterpart. The orientation, axis filter masks and
// bit field are global and are restored for any section value. An out-of-range section stops
// before the per-section axis maps, motion maps, button map, null regions and sensitivities.
void TlRestoreDefaults(TlConfig& config, int section) {
    config.orientation = TL_HORIZONTAL;
    for (int set = 0; set < 3; ++set)
        config.axisFilterMask[TL_BEG_USER + set] = config.axisFilterMask[set];
    config.activeAxisFilterMask = config.axisFilterMask[TL_BEG_USER];
    config.bitField[TL_USER] = config.bitField[TL_DFLT];
    if (section < 0 || section >= kSections) return;
    TlSection& s = config.section[static_cast<std::size_t>(section)];
    s.axisMap[TL_HRZ_USER] = s.axisMap[TL_HRZ_DFLT];
    s.axisMap[TL_VRT_USER] = s.axisMap[TL_VRT_DFLT];
    std::copy(std::begin(s.motionMap[TL_POS_DFLT]), std::end(s.motionMap[TL_POS_DFLT]),
              s.motionMap[TL_POS_USER]);
    std::copy(std::begin(s.motionMap[TL_NEG_DFLT]), std::end(s.motionMap[TL_NEG_DFLT]),
              s.motionMap[TL_NEG_USER]);
    std::copy(std::begin(s.buttonMap[TL_DFLT]), std::end(s.buttonMap[TL_DFLT]),
              s.buttonMap[TL_USER]);
    std::copy(std::begin(s.nullRegion[TL_DFLT]), std::end(s.nullRegion[TL_DFLT]),
              s.nullRegion[TL_USER]);
    for (int set = 0; set < 3; ++set)
        std::copy(std::begin(s.sens[set]), std::end(s.sens[set]), s.sens[TL_BEG_USER + set]);
}

// Used when a pressed button has neither a number nor a character mapping.
void TlButtonMapper::reset_status(const TlConfig& config) {
    fx_.show_status(fx_.text(kTextCaption) + config.applicationName);
}

// Turns the three-bit group at `first` off if any of its axes is on, otherwise fully on, and
// returns whether it ended on. If switching it off would leave the group at `other` with no axis
// on, that group is switched fully on, so at least one group stays active. Any isolation is
// dropped without restoring its saved axes.
bool TlButtonMapper::toggle_group(TlConfig& config, int first, int other) {
    isolation_ = 0;
    std::uint32_t& mask = config.activeAxisFilterMask;
    const std::uint32_t group = 0x7u << first;
    const std::uint32_t rest = 0x7u << other;
    bool on;
    if (mask & group) {
        mask &= ~group;
        if (!(mask & rest)) mask |= rest;
        on = false;
    } else {
        mask |= group;
        on = true;
    }
    sync_groups(mask);
    return on;
}

// Pressing the active isolation number again restores the axes and orientation saved when
// isolation began, and returns false. Any other number isolates its axes and forces horizontal
// orientation. The saved state is taken only when no isolation is active, so moving from one
// isolation to another still returns to the setup from before isolation.
bool TlButtonMapper::isolate(TlConfig& config, std::int32_t number) {
    std::uint32_t& mask = config.activeAxisFilterMask;
    bool on = true;
    if (isolation_ == number) {
        mask = (mask & ~kAxisSwitches) | savedAxes_;
        config.orientation = savedOrientation_;
        isolation_ = 0;
        on = false;
    } else {
        if (isolation_ == 0) {
            savedAxes_ = mask & kAxisSwitches;
            savedOrientation_ = config.orientation;
        }
        isolation_ = number;
        mask = (mask & ~kAxisSwitches) | isolation_axes(number);
        config.orientation = TL_HORIZONTAL;
    }
    sync_groups(mask);
    return on;
}

// section must be in range; TlMapButtons checks it before anything calls this. The overall value
// at index 6 moves one scale position, e.g. position 5 with direction 1 becomes kSensScale[6]. At
// either end nothing changes and false is returned, so no beep follows.
bool TlButtonMapper::step_sensitivity(TlConfig& config, int section, int direction) {
    TlSection& s = config.section[static_cast<std::size_t>(section)];
    const float* active = s.active_sens();
    const int overall = tl_sens_position(active[6]) + direction;
    if (overall < 0 || overall > 12) return false;
    // The per-axis values are snapped to the scale too: axes 0 and 1 both take axis 0's value and
    // axes 3 to 5 take axis 3's.
    const float pair = kSensScale[tl_sens_position(active[0])];
    const float third = kSensScale[tl_sens_position(active[2])];
    const float rotations = kSensScale[tl_sens_position(active[3])];
    const float values[kSensValues] = {
        pair, pair, third, rotations, rotations, rotations, kSensScale[overall]};
    // The controls store into BEG_USER; a profile whose level selects another set must feel
    // the step too.
    std::copy(std::begin(values), std::end(values), s.sens[TL_BEG_USER]);
    std::copy(std::begin(values), std::end(values), s.active_sens());
    fx_.sensitivity_moved(overall);
    return true;
}

// Runs the action of one pressed function button and writes the status through fx_. Answers to
// dialogs arrive later through callbacks that capture this mapper and, for restore, the profile.
// shiftRan is set when the shift function runs, which keeps TlMapButtons from dropping the
// one-shot shift.
void TlButtonMapper::pressed_function(TlConfig& config, int section,
                                      const TlButtonNumberEntry& entry, bool& shiftRan) {
    const std::int32_t n = entry.number;
    auto state_label = [&](bool on) {
        fx_.show_status(entry.label + fx_.text(on ? kTextOn : kTextOff));
    };
    auto beep_if = [&](bool on) {
        if (on) fx_.beep();
    };
    // toggle_panels' result decides between the label with the on text and an empty status line.
    if (n == TL_FN_PANELS) {
        if (fx_.toggle_panels())
            state_label(true);
        else
            fx_.show_status("");
    } else if (n == TL_FN_TRANSLATIONS || n == TL_FN_ROTATIONS) {
        const int t = TL_AXIS_BIT_FIRST, r = TL_AXIS_BIT_FIRST + 3;
        const bool on =
            n == TL_FN_TRANSLATIONS ? toggle_group(config, t, r) : toggle_group(config, r, t);
        beep_if(on);
        fx_.refresh_panels();
        state_label(on);
    } else if (n == TL_FN_DOMINANT) {
        config.activeAxisFilterMask ^= TL_HIGH_AXIS;
        const bool on = config.activeAxisFilterMask & TL_HIGH_AXIS;
        beep_if(on);
        fx_.refresh_panels();
        state_label(on);
    } else if (n == TL_FN_SENS_DOWN || n == TL_FN_SENS_UP) {
        // A step past the end of the scale gives no beep but still shows the label.
        beep_if(step_sensitivity(config, section, n == TL_FN_SENS_UP ? 1 : -1));
        fx_.show_status(entry.label);
    } else if (n == TL_FN_RESTORE) {
        // The profile being edited outlives the question.
        fx_.ask_yes_no(kTextRestoreQuestion, kTextBoxCaption, [this, &config, section](bool yes) {
            if (!yes) return;
            // Restoring defaults replaces the axis switches, so the saved isolation state would no
            // longer match them.
            isolation_ = 0;
            TlRestoreDefaults(config, section);
            fx_.refresh_panels();
        });
        fx_.show_status(entry.label);
    } else if (n >= TL_FN_ISOLATE_FIRST && n <= TL_FN_ISOLATE_LAST) {
        const bool on = isolate(config, n);
        beep_if(on);
        fx_.refresh_panels();
        state_label(on);
    } else if (n == TL_FN_REZERO) {
        fx_.rezero();
        fx_.beep();
        fx_.show_status(entry.label);
    } else if (n == TL_FN_SHIFT) {
        // Shift cycles 0, 1, 2, 0. State 1 lasts for one other press (see the end of
        // TlMapButtons), state 2 lasts until shift is pressed again, and any nonzero state reads
        // the second twelve button map entries.
        shift = (shift + 1) % 3;
        shiftRan = true;
        beep_if(shift != 0);
        fx_.show_status(fx_.text(kTextShiftStates[shift]));
        fx_.refresh_button_labels();
    } else if (n == TL_FN_KEEP_ON_TOP) {
        const bool on = fx_.toggle_keep_on_top();
        beep_if(on);
        state_label(on);
    } else if (n == TL_FN_SAVE) {
        // Only a failure is an error: cancelling the dialog is the user's choice.
        fx_.save_dialog([this](int result) {
            if (result == -1) fx_.error_box(kTextSaveFailed, kTextBoxCaption);
        });
        fx_.show_status(entry.label);
    } else if (n == TL_FN_NEXT_PANEL || n == TL_FN_PREVIOUS_PANEL) {
        fx_.step_panel(n == TL_FN_NEXT_PANEL ? 1 : -1);
        fx_.show_status(entry.label);
    } else if (n == TL_FN_REVERT) {
        fx_.ask_yes_no(kTextRevertQuestion, kTextBoxCaption, [this](bool yes) {
            if (yes && !fx_.revert()) fx_.error_box(kTextRevertFailed, kTextBoxCaption);
        });
        fx_.show_status(entry.label);
    } else {
        fx_.show_status(entry.label);
    }
}

// Recomputes the application button output from input, which the caller fills with the device's
// current bits and edges. A held button mapped to a number entry keeps its application bit set on
// every call; only newly pressed buttons run functions or send keystrokes.
void TlButtonMapper::TlMapButtons(TlConfig& config, int section) {
    // Device bit 0 rezeroes directly; clearing it keeps the loop and the shift check below from
    // treating it as a press.
    if (input.pressed & 1u) {
        fx_.rezero();
        input.pressed &= ~1u;
        fx_.beep();
    }
    output.last = output.current;
    output.current = 0;
    bool shiftRan = false;
    if (section >= 0 && section < kSections) {
        // Device button p uses map entry p, or p + 12 while shift is nonzero.
        for (int p = 0; p < kMappedButtons; ++p) {
            const std::uint32_t bit = 1u << tl_device_bit(p);
            // Copies: a function may replace the profile's lists (revert, restore defaults).
            const TlButtonMap m = config.section[static_cast<std::size_t>(section)]
                                      .buttonMap[TL_USER][shift != 0 ? p + 12 : p];
            const auto index = static_cast<std::size_t>(m.index);
            const bool validNumber =
                m.kind == TL_KIND_NUMBER && m.index >= 0 && index < config.buttonNumbers.size();
            // input.current means held, so a mapped application bit stays on for as long as the
            // device button is down.
            if ((input.current & bit) && validNumber) {
                const TlButtonNumberEntry& entry = config.buttonNumbers[index];
                const int appBit = tl_function_button_bit(entry.number);
                if (appBit >= 0) output.current |= 1u << appBit;
                fx_.show_status(entry.label);
            }
            if (!(input.pressed & bit)) continue;
            if (m.kind == TL_KIND_NUMBER) {
                if (validNumber) {
                    const TlButtonNumberEntry entry = config.buttonNumbers[index];
                    pressed_function(config, section, entry, shiftRan);
                }
            } else if (m.kind == TL_KIND_CHARACTER) {
                // A keystroke is sent only for an entry that has a sequence and only while the
                // panel is not in the foreground; otherwise the press does nothing.
                if (m.index >= 0 && index < config.buttonChars.size() &&
                    config.buttonChars[index].hasSequence && !fx_.panel_is_foreground()) {
                    const TlButtonCharEntry& entry = config.buttonChars[index];
                    KntEvent event;
                    TlBuildKeystrokeEvent(entry.sequence, event);
                    fx_.send_event(event);
                    fx_.show_status(entry.label);
                }
            } else {
                // Undefined and any other kinds only reset the status line.
                reset_status(config);
            }
        }
    }
    // One-shot shift: a press in this event that did not run the shift function returns state 1 to
    // 0. State 2 is not affected.
    if (input.pressed != 0 && !shiftRan && shift == 1) {
        shift = 0;
        fx_.refresh_button_labels();
    }
    // E.g. last 0b0110 and current 0b0011 give pressed 0b0001 and released 0b0100.
    output.pressed = output.current & ~output.last;
    output.released = output.last & ~output.current;
}

// The mapper's states are cleared on the very first call, even when the filter is not initialized.
// An uninitialized filter returns every event unmodified with UD_OK.
std::int32_t TlEventFilter::filter(KntEvent& event, TlConfig& profile) {
    if (firstCall_) {
        mapper_.clear_states();
        firstCall_ = false;
    }
    if (!initialized) return UD_OK;
    switch (event.type) {
        case MX_ORIENTATION_EVENT: {
            // A locked orientation skips the event, and values other than 0 or 1 return
            // UD_UNSUPPORTED. Otherwise handedness changes only when it differs, the pictures are
            // refreshed every time, and the event is skipped.
            if (orientationLocked) return UD_SKIP_EVENT;
            const std::int32_t wanted = knt_event_orientation(event);
            if (wanted != 0 && wanted != 1) return UD_UNSUPPORTED;
            if (wanted != handedness) {
                handedness = wanted;
                fx_.set_orientation(wanted);
            }
            fx_.log("Velmo->VelmoFilter: Orientation change\n");
            fx_.refresh_button_pictures();
            return UD_SKIP_EVENT;
        }
        case MX_BUTTON_EVENT: {
            TlButtonState& in = mapper_.input;
            // Device edges are derived from the previous and the new bit sets before mapping.
            in.last = in.current;
            in.current = event.buttonCurrent;
            in.pressed = in.current & ~in.last;
            in.released = in.last & ~in.current;
            mapper_.TlMapButtons(profile, section);
            // Button pictures follow the device's held state, not the mapped output.
            for (int p = 0; p < kMappedButtons; ++p)
                fx_.set_button_picture(p, (in.current >> tl_device_bit(p)) & 1u);
            const TlButtonState& out = mapper_.output;
            event.buttonLast = out.last;
            event.buttonCurrent = out.current;
            event.buttonPressed = out.pressed;
            event.buttonReleased = out.released;
            // The event is dropped when the mapping produced no application edge, even if device
            // buttons changed.
            return out.pressed == 0 && out.released == 0 ? UD_SKIP_EVENT : UD_OK;
        }
        case MX_MOTION_EVENT:
            TlFilterMotionEvent(event, profile, section);
            return UD_OK;
        default:
            return UD_OK;
    }
}

}  // namespace velmo
