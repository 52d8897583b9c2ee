/*
 * Turns the panel's axis, group and sensitivity choices into changes to a profile record. Axis
 * switches are bits of activeAxisFilterMask counted from TL_AXIS_BIT_FIRST. After each change
 * sync_groups recomputes TL_TRAN_ON and TL_ROT_ON from the three axis bits of their group. Neither
 * set_axis nor set_axis_group ever clears the last axis bit that is on. Sensitivity positions
 * index kSensScale and are written to the active set and the BEG_USER set together.
 */
#include "axis_switches.h"

#include "velmo/buttons.h"

namespace velmo {
namespace {

constexpr std::uint32_t axis_bit(int axis) {
    return 1u << (TL_AXIS_BIT_FIRST + axis);
}

// Three adjacent bits: x, y, z for translations, or r, u, v three bits higher for rotations.
constexpr std::uint32_t group_bits(bool rotations) {
    return 0x7u << (TL_AXIS_BIT_FIRST + (rotations ? 3 : 0));
}

// The group bits follow the axes, as the filter expects them.
void sync_groups(std::uint32_t& mask) {
    mask = (mask & group_bits(false)) ? mask | TL_TRAN_ON : mask & ~TL_TRAN_ON;
    mask = (mask & group_bits(true)) ? mask | TL_ROT_ON : mask & ~TL_ROT_ON;
}

bool valid_section(int section) {
    return section >= 0 && section < kSections;
}

}  // namespace

bool axis_on(const TlConfig& config, int axis) {
    return axis >= 0 && axis < kAxisSwitches && (config.activeAxisFilterMask & axis_bit(axis));
}

bool set_axis(TlConfig& config, int axis, bool on) {
    if (axis < 0 || axis >= kAxisSwitches) return false;
    std::uint32_t mask = config.activeAxisFilterMask;
    mask = on ? mask | axis_bit(axis) : mask & ~axis_bit(axis);
    // For example, with only z on, set_axis(z, false) would leave no axis bit, so it returns false
    // and the mask is not stored.
    if ((mask & (group_bits(false) | group_bits(true))) == 0) return false;
    sync_groups(mask);
    config.activeAxisFilterMask = mask;
    return true;
}

void set_axis_group(TlConfig& config, bool rotations, bool on) {
    std::uint32_t& mask = config.activeAxisFilterMask;
    if (on) {
        mask |= group_bits(rotations);
    } else {
        mask &= ~group_bits(rotations);
        // Switching translations off while rotations are also off turns all three rotations on.
        if ((mask & group_bits(!rotations)) == 0) mask |= group_bits(!rotations);
    }
    sync_groups(mask);
}

bool axis_group_on(const TlConfig& config, bool rotations) {
    return (config.activeAxisFilterMask & group_bits(rotations)) != 0;
}

int sensitivity_position(const TlConfig& config, int section, int member) {
    // Out-of-range input reads as position 6, the middle of the 0 to 12 range that set_sensitivity
    // accepts.
    if (!valid_section(section) || member < 0 || member >= kSensValues) return 6;
    return tl_sens_position(
        config.section[static_cast<std::size_t>(section)].active_sens()[member]);
}

void set_sensitivity(TlConfig& config, int section, const std::vector<int>& members, int position) {
    // A bad section or position is ignored as a whole; bad members are skipped one at a time.
    if (!valid_section(section) || position < 0 || position > 12) return;
    TlSection& s = config.section[static_cast<std::size_t>(section)];
    for (int member : members) {
        if (member < 0 || member >= kSensValues) continue;
        s.active_sens()[member] = kSensScale[position];
        s.sens[TL_BEG_USER][member] = kSensScale[position];
    }
}

}  // namespace velmo
