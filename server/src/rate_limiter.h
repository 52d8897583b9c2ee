// The events-per-second setting: with 1 to 999, the device's motion is not passed on as it
// comes but held, and the latest held motion is sent once per tick, rescaled to the tick's
// length; a stop is sent once.
#pragma once

#include <chrono>
#include <cstdint>

#include "knt/records.h"

namespace motiond {

class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    static bool enabled(std::int32_t eventsPerSecond) {
        return eventsPerSecond >= 1 && eventsPerSecond <= 999;
    }

    // Keeps a motion, combination or zero event for the next tick; false for the other
    // events, which are passed on at once.
    bool hold(const KntEvent& event);
    // The event the tick sends (the held motion rescaled to `tickMs`, or the stop once);
    // nullptr when there is nothing to send.
    const KntEvent* tick(int tickMs);

    // How long the loop may wait before the next tick (0: the tick is due now, and the next
    // one is counted from here). `eventsPerSecond` must be enabled().
    int wait_ms(std::int32_t eventsPerSecond, Clock::time_point now);
    // A tick went out after a wait that ran out: the next one is a whole tick away.
    void ticked(std::int32_t eventsPerSecond, Clock::time_point now);
    // The limiter was switched off: its first tick after switching on again is a whole one.
    void stopped() { firstPass_ = true; }

  private:
    KntEvent held_{};
    KntEvent tick_{};
    bool zeroSent_ = false;
    bool firstPass_ = true;
    Clock::time_point lastWake_{};
    int timeLeftMs_ = 0;
};

}  // namespace motiond
