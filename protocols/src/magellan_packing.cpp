/*
 * Packs the six motion axes of an event into two 32-bit words of three two's-complement fields
 * each, with translation scaled by 0.8 and rotation by 0.94. Each value is truncated toward zero
 * and limited to its field's range before it is masked into place.
 */
#include "magellan/packing.h"

#include <algorithm>
#include <cmath>

namespace magellan {
namespace {

std::uint32_t field(std::int32_t value, double factor, std::int32_t limit, int bits, int shift) {
    const double scaled = std::trunc(static_cast<double>(value) * factor);
    const auto limited =
        static_cast<std::int32_t>(std::clamp(scaled, static_cast<double>(-limit), limit - 1.0));
    const std::uint32_t mask = (1u << bits) - 1;
    return (static_cast<std::uint32_t>(limited) & mask) << shift;
}

std::uint32_t pack(std::int32_t x, std::int32_t y, std::int32_t z, double factor) {
    // X and Y get 11 bits (-1024 to 1023) and Z the top 10 bits (-512 to 511) with its sign
    // reversed; tz = 1000 gives -800, which is limited to -512.
    return field(x, factor, 1024, 11, 0) | field(y, factor, 1024, 11, 11) |
           field(z, -factor, 512, 10, 22);
}

}  // namespace

PackedMotion pack_motion(const KntEvent& event) {
    return {pack(event.tx, event.ty, event.tz, 0.8), pack(event.rx, event.ry, event.rz, 0.94)};
}

}  // namespace magellan
