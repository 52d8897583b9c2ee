// The Magellan message protocol's numbers and how events become message parameters.
#pragma once

#include <cstdint>

#include "knt/records.h"

namespace msgxport {

inline constexpr char kCommandMessage[] = "CommandEvent";
inline constexpr char kMotionMessage[] = "MotionEvent";
inline constexpr char kPressMessage[] = "ButtonPressEvent";
inline constexpr char kReleaseMessage[] = "ReleaseEvent";

inline constexpr std::uint32_t kCommandAnnounce = 27695;  // lparam: the application's window
inline constexpr std::uint32_t kCommandBeep = 27697;
inline constexpr std::uint32_t kCommandStarted = 27698;

struct PackedMotion {
    std::uint32_t wparam;  // tx bits 0-10, ty bits 11-21, tz bits 22-31
    std::uint32_t lparam;  // rx, ry, rz alike
};

// Scales each axis (0.8 for translations, 0.94 for rotations, z negated), truncates toward
// zero, limits x and y to 11 bits and z to 10, and packs them as two's complement fields.
PackedMotion pack_motion(const KntEvent& event);

}  // namespace msgxport
