// How events become the words of VEZIDE messages: motion as 8-bit mantissas with shared 4-bit
// exponents, buttons as a 28-bit word.
#pragma once

#include <cstdint>

#include "knt/records.h"

namespace velx {

// One value v ~ mantissa * 2^(exponent - 7).
struct Scaled {
    std::int8_t mantissa;
    std::int32_t exponent;  // 7 down to -8, or -16 for zero
};
Scaled encode_value(double value);

struct MotionWords {
    std::uint32_t translation;  // wParam of the motion message
    std::uint32_t rotation;     // lParam
    bool zero;                  // every mantissa is 0: the motion is too small to show
};
MotionWords encode_motion(const KntEvent& event);

// The button word for an event's button mask, by the device's number of buttons.
std::uint32_t button_word(std::uint32_t eventButtons, std::int32_t numButtons);

}  // namespace velx
