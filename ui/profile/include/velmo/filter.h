// The motion pipeline: six raw axis readings of one event shaped by a profile's section.
#pragma once

#include <cstdint>

#include "knt/records.h"
#include "velmo/profile.h"

namespace velmo {

// The working record of one motion event.
struct TlFilterWork {
    float value[kAxes];
    std::int16_t raw[kAxes];
};

// Gives a curve n - 1 segments for its n points (none for fewer than two points).
void TlDeriveSegments(TlCurve& curve);

// The curve's value at v; v unchanged when the curve has no segments. Values outside the
// points follow the end segment.
float TlApplyCurve(const TlCurve& curve, float v);

// Runs the pipeline on `work` with section `section` of `profile`. Does nothing for a null
// work record or profile or a section outside 0..3. Allocates nothing. Re-chooses the
// section's active axis map from the profile's orientation.
void TlFilterMotion(TlFilterWork* work, TlConfig* profile, int section);

// The motion branch of the event filter: takes the low 16 bits of each axis member as the raw
// reading, runs TlFilterMotion and stores each shaped value truncated toward zero (NaN gives
// 0, values beyond the 32-bit range saturate).
void TlFilterMotionEvent(KntEvent& event, TlConfig& profile, int section);

// A float truncated toward zero into a 32-bit integer without undefined behaviour.
std::int32_t TlTruncate(float value);

}  // namespace velmo
