// What the third panel's axis, group and sensitivity controls do to a profile, without a toolkit.
#pragma once

#include <vector>

#include "velmo/profile.h"

namespace velmo {

inline constexpr int kAxisSwitches = 6;  // x y z r u v: bits 5 to 10 of the active mask

bool axis_on(const TlConfig& config, int axis);
// False, and nothing changes, when it would switch off the last axis that is on.
bool set_axis(TlConfig& config, int axis, bool on);
// The translation (or rotation) group: its three axes on, or off with the other three turned
// on when they were all off as well.
void set_axis_group(TlConfig& config, bool rotations, bool on);
bool axis_group_on(const TlConfig& config, bool rotations);

// Sensitivity members (0 to 6) of the section's active set, shown on one slider; the panels'
// sliders write the BEG_USER set too, which is what a save keeps.
int sensitivity_position(const TlConfig& config, int section, int member);
void set_sensitivity(TlConfig& config, int section, const std::vector<int>& members, int position);

}  // namespace velmo
