/*
 * Holds the latest motion or stop from the device and turns it into one event per tick. The loop
 * passes events to hold, asks wait_ms how long to sleep, then calls tick when one is due, and
 * ticked after a tick that followed a wait that ran out. tick returns the address of tick_, which
 * the next tick overwrites.
 */
#include "rate_limiter.h"

#include <algorithm>
#include <limits>

namespace motiond {
namespace {

bool all_axes_zero(const KntEvent& e) {
    return e.tx == 0 && e.ty == 0 && e.tz == 0 && e.rx == 0 && e.ry == 0 && e.rz == 0;
}

// A held axis rescaled to the tick; a short period and a long tick saturate instead of
// overflowing the 32-bit field.
std::int32_t scale_axis(std::int32_t value, double factor) {
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::clamp(value * factor, kMin, kMax));
}

}  // namespace

bool RateLimiter::hold(const KntEvent& event) {
    if (event.type == MX_MOTION_EVENT || event.type == MX_COMBO_EVENT) {
        // Only motion with some non-zero axis re-arms the stop, so repeated all-zero motion yields
        // a single stop.
        if (!all_axes_zero(event)) zeroSent_ = false;
        held_ = event;
        if (all_axes_zero(event)) held_.type = MX_ZERO_EVENT;
        return true;
    }
    if (event.type == MX_ZERO_EVENT) {
        held_ = event;
        return true;
    }
    return false;
}

const KntEvent* RateLimiter::tick(int tickMs) {
    if (held_.type == MX_ZERO_EVENT) {
        if (zeroSent_) return nullptr;
        tick_ = held_;
        tick_.period = tickMs;
        zeroSent_ = true;
        return &tick_;
    }
    // Nothing has been held yet: there is no motion to repeat.
    if (held_.type == 0 || held_.period < 1) return nullptr;
    tick_ = held_;
    tick_.type = MX_MOTION_EVENT;
    tick_.period = tickMs;
    // Rescales to the tick: a period of 8 ms with a 20 ms tick gives a factor of 2.5, so tx 100
    // becomes 250.
    const double factor = static_cast<double>(tickMs) / held_.period;
    tick_.tx = scale_axis(held_.tx, factor);
    tick_.ty = scale_axis(held_.ty, factor);
    tick_.tz = scale_axis(held_.tz, factor);
    tick_.rx = scale_axis(held_.rx, factor);
    tick_.ry = scale_axis(held_.ry, factor);
    tick_.rz = scale_axis(held_.rz, factor);
    return &tick_;
}

int RateLimiter::wait_ms(std::int32_t eventsPerSecond, Clock::time_point now) {
    const int tickMs = 1000 / eventsPerSecond;
    if (firstPass_) {
        timeLeftMs_ = tickMs;
        firstPass_ = false;
    } else {
        // Counts down by the time slept since the last call: with 20 ms left, 7 ms asleep makes it
        // return 13.
        timeLeftMs_ -= static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - lastWake_).count());
    }
    lastWake_ = now;
    if (timeLeftMs_ > 0) return timeLeftMs_;
    timeLeftMs_ = tickMs;
    return 0;
}

void RateLimiter::ticked(std::int32_t eventsPerSecond, Clock::time_point now) {
    timeLeftMs_ = 1000 / eventsPerSecond;
    lastWake_ = now;
}

}  // namespace motiond
