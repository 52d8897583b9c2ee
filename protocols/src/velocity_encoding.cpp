/*
 * Turns event axes and button masks into the words of motion and button messages. encode_value
 * scales each axis to a signed 8-bit mantissa and an exponent. X and Y then share one exponent and
 * the three rotations another, while Z keeps its own. The zero flag is taken from the mantissas
 * before that sharing.
 */
#include "velx/motion_encoding.h"

#include <algorithm>
#include <cmath>

namespace velx {
namespace {

// Per-axis scale: tx 256 becomes 1.0, tz 128 becomes 1.0, rx 64 becomes 1.0.
constexpr double kTranslateXY = 1.0 / 256;
constexpr double kTranslateZ = 1.0 / 128;
constexpr double kRotate = 1.0 / 64;

constexpr std::int32_t kMaxExponent = 7;
constexpr std::int32_t kMinExponent = -8;
constexpr std::int32_t kZeroExponent = -16;
// 2^-15 is mantissa 1 at the lowest exponent -8; anything smaller would truncate to 0.
constexpr double kSmallest = 1.0 / 32768;  // 2^-15

std::int8_t with_sign(double magnitude, double value) {
    auto m = static_cast<std::int32_t>(magnitude);  // truncates toward zero
    return static_cast<std::int8_t>(value < 0 ? -m : m);
}

// Shifts the mantissas of values that share one exponent to the largest of theirs.
template <std::size_t N>
std::int32_t share_exponent(Scaled (&values)[N]) {
    std::int32_t shared = kZeroExponent;
    for (const Scaled& v : values) shared = std::max(shared, v.exponent);
    for (Scaled& v : values)
        v.mantissa = static_cast<std::int8_t>(v.mantissa >> (shared - v.exponent));  // arithmetic
    return shared;
}

std::uint32_t byte_of(std::int8_t mantissa) {
    return static_cast<std::uint8_t>(mantissa);
}
std::uint32_t nibble_of(std::int32_t exponent) {
    return static_cast<std::uint32_t>(exponent) & 0xFu;
}

}  // namespace

Scaled encode_value(double value) {
    double magnitude = std::fabs(value);
    if (magnitude >= 127) return {static_cast<std::int8_t>(value < 0 ? -127 : 127), kMaxExponent};
    if (magnitude < kSmallest) return {0, kZeroExponent};
    int exponent = 0;
    double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent
    // frexp puts fraction in [0.5, 1), so fraction * 128 lies in [64, 128); 1.0 is 0.5 * 2^1,
    // giving mantissa 64 and exponent 1, since 64 * 2^(1-7) = 1.
    if (exponent >= kMinExponent) return {with_sign(fraction * 128, value), exponent};
    // Below the lowest exponent the mantissa shrinks instead: 1/1024 is 0.5 * 2^-9, ldexp(0.5, 6)
    // = 32, and 32 * 2^-15 = 1/1024.
    return {with_sign(std::ldexp(fraction, exponent + 15), value), kMinExponent};
}

MotionWords encode_motion(const KntEvent& event) {
    Scaled xy[2] = {encode_value(event.tx * kTranslateXY), encode_value(event.ty * kTranslateXY)};
    Scaled z = encode_value(-static_cast<double>(event.tz) * kTranslateZ);
    Scaled rotation[3] = {encode_value(event.rx * kRotate), encode_value(event.ry * kRotate),
                          encode_value(-static_cast<double>(event.rz) * kRotate)};
    // Decided before share_exponent, so a value that sharing shifts to 0 still counts as motion.
    bool zero = xy[0].mantissa == 0 && xy[1].mantissa == 0 && z.mantissa == 0 &&
                rotation[0].mantissa == 0 && rotation[1].mantissa == 0 && rotation[2].mantissa == 0;
    std::int32_t xyExponent = share_exponent(xy);
    std::int32_t rotationExponent = share_exponent(rotation);
    MotionWords words{};
    // Exponents go in as 4-bit two's complement, so -16 becomes 0. For tx 256: (1 << 28) | (64 <<
    // 16) = 272629760.
    words.translation = nibble_of(xyExponent) << 28 | nibble_of(z.exponent) << 24 |
                        byte_of(xy[0].mantissa) << 16 | byte_of(xy[1].mantissa) << 8 |
                        byte_of(z.mantissa);
    words.rotation = nibble_of(rotationExponent) << 24 | byte_of(rotation[0].mantissa) << 16 |
                     byte_of(rotation[1].mantissa) << 8 | byte_of(rotation[2].mantissa);
    words.zero = zero;
    return words;
}

std::uint32_t button_word(std::uint32_t eventButtons, std::int32_t numButtons) {
    constexpr std::uint32_t kBit31 = 1u << 31, kBit30 = 1u << 30;
    std::uint32_t word = 0;
    if (numButtons >= 3) {
        // With three or more buttons, event bits 1-12 become word bits 0-11 and bit 31 also sets
        // bit 7. With fewer, only bits 31 and 30 count, as bits 0 and 1.
        word = eventButtons >> 1 & 0xFFFu;
        if (eventButtons & kBit31) word |= 1u << 7;
    } else {
        if (eventButtons & kBit31) word |= 1u;
        if (eventButtons & kBit30) word |= 2u;
    }
    return word & 0x0FFFFFFFu;
}

}  // namespace velx
