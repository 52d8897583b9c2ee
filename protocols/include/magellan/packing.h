// How events become the words of the Magellan motion message.
#pragma once

#include <cstdint>

#include "knt/records.h"
#include "magellan/protocol.h"

namespace magellan {

struct PackedMotion {
    std::uint32_t wparam;  // tx bits 0-10, ty bits 11-21, tz bits 22-31
    std::uint32_t lparam;  // rx, ry, rz alike
};

// Scales each axis (0.8 for translations, 0.94 for rotations, z negated), truncates toward
// zero, limits x and y to 11 bits and z to 10, and packs them as two's complement fields.
PackedMotion pack_motion(const KntEvent& event);

}  // namespace magellan
