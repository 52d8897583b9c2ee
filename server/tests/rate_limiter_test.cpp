// The rate limiter: what each tick sends for the events held since the last one, and when the
// ticks fall due.
#include "rate_limiter.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

namespace {

using motiond::RateLimiter;

// Builds an event with only tx, rz and period set, so every other axis stays zero; motion(0, 0, p)
// therefore has every axis at rest.
KntEvent motion(std::int32_t tx, std::int32_t rz, std::int32_t period,
                std::int32_t type = MX_MOTION_EVENT) {
    KntEvent event{};
    event.type = type;
    event.tx = tx;
    event.rz = rz;
    event.period = period;
    return event;
}

// Holds the fields the cases compare. The defaulted == lets whole vectors of optional<Sent> be
// checked in one EXPECT_EQ.
struct Sent {
    std::int32_t type;
    std::int32_t tx;
    std::int32_t rz;
    std::int32_t period;
    bool operator==(const Sent&) const = default;
};

// Steps: an event to hold (type != 0) or a tick of 50 ms (type == 0).
TEST(RateLimiter, TicksSendTheLatestHeldMotionRescaledAndAStopOnce) {
    // A held motion is rescaled from its own period to the tick. For example, tx 100 over period
    // 10 becomes 100 * 50 / 10 = 500, and rz -8 becomes -40.
    constexpr int kTick = 50;
    // A value-initialized event has type 0, which the loop reads as a tick rather than an event to
    // hold.
    const KntEvent tick{};
    struct Case {
        const char* name;
        std::vector<KntEvent> steps;
        std::vector<std::optional<Sent>> sent;  // one per tick
    };
    const Case cases[] = {
        {"nothing held: nothing to repeat", {tick}, {std::nullopt}},
        {"a motion is repeated at every tick, rescaled to the tick",
         {motion(100, -8, 10), tick, tick},
         {Sent{MX_MOTION_EVENT, 500, -40, kTick}, Sent{MX_MOTION_EVENT, 500, -40, kTick}}},
        {"only the latest of several motions goes out",
         {motion(100, 0, 10), motion(7, 3, 50), tick},
         {Sent{MX_MOTION_EVENT, 7, 3, kTick}}},
        {"a combination is sent as motion",
         {motion(10, 0, 50, MX_COMBO_EVENT), tick},
         {Sent{MX_MOTION_EVENT, 10, 0, kTick}}},
        {"a stop is sent once",
         {motion(10, 0, 50), tick, motion(0, 0, 20, MX_ZERO_EVENT), tick, tick},
         {Sent{MX_MOTION_EVENT, 10, 0, kTick}, Sent{MX_ZERO_EVENT, 0, 0, kTick}, std::nullopt}},
        {"a motion with every axis at rest is a stop",
         {motion(0, 0, 20), tick, tick},
         {Sent{MX_ZERO_EVENT, 0, 0, kTick}, std::nullopt}},
        {"motion after a stop is sent again, and its stop too",
         {motion(0, 0, 20, MX_ZERO_EVENT), tick, motion(5, 0, 50), tick, motion(0, 0, 50), tick},
         {Sent{MX_ZERO_EVENT, 0, 0, kTick}, Sent{MX_MOTION_EVENT, 5, 0, kTick},
          Sent{MX_ZERO_EVENT, 0, 0, kTick}}},
        {"a short period and a long tick saturate",
         {motion(INT32_MAX, INT32_MIN, 1), tick},
         {Sent{MX_MOTION_EVENT, INT32_MAX, INT32_MIN, kTick}}},
        {"a held motion without a period is not repeated", {motion(5, 0, 0), tick}, {std::nullopt}},
    };
    // Each case gets a fresh limiter, so no held event or stop state carries over from the
    // previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateLimiter limiter;
        std::vector<std::optional<Sent>> sent;
        for (const KntEvent& step : c.steps) {
            if (step.type != 0) {
                // hold accepts motion, combination and zero events; each step of that kind in
                // these cases must be held.
                EXPECT_TRUE(limiter.hold(step));
                continue;
            }
            // A null result means the tick sends nothing. It is recorded as nullopt, so the list
            // of outcomes has one entry per tick.
            const KntEvent* out = limiter.tick(kTick);
            sent.push_back(out ? std::optional(Sent{out->type, out->tx, out->rz, out->period})
                               : std::nullopt);
        }
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(RateLimiter, OtherEventsAreNotHeld) {
    RateLimiter limiter;
    KntEvent button{};
    button.type = MX_BUTTON_EVENT;
    // A button event is refused by hold and leaves nothing for the next tick.
    EXPECT_FALSE(limiter.hold(button));
    EXPECT_EQ(limiter.tick(50), nullptr);
}

TEST(RateLimiter, TicksFallDueOnePeriodApart) {
    using namespace std::chrono_literals;
    RateLimiter limiter;
    // A fixed base time point makes every expected wait below exact.
    const auto start = RateLimiter::Clock::time_point{} + 1h;
    // The rates accepted run from 1 to 999; 0, 1000 and negatives turn the limiter off.
    EXPECT_TRUE(RateLimiter::enabled(1) && RateLimiter::enabled(999));
    EXPECT_FALSE(RateLimiter::enabled(0) || RateLimiter::enabled(1000) || RateLimiter::enabled(-1));
    // At 20 a second a tick is 1000 / 20 = 50 ms long.
    EXPECT_EQ(limiter.wait_ms(20, start), 50);         // a whole tick first
    EXPECT_EQ(limiter.wait_ms(20, start + 30ms), 20);  // woken early by input
    EXPECT_EQ(limiter.wait_ms(20, start + 50ms), 0);   // due: the next is counted from here
    // The due check at start + 50 ms set the next tick to start + 100 ms, so at start + 60 ms 40
    // ms remain.
    EXPECT_EQ(limiter.wait_ms(20, start + 60ms), 40);
    // ticked counts the next tick from the time given: due at start + 150 ms, which leaves 40 ms
    // at start + 110 ms.
    limiter.ticked(20, start + 100ms);
    EXPECT_EQ(limiter.wait_ms(20, start + 110ms), 40);
    // After a stop the wait is again a whole tick, here 1000 / 10 = 100 ms, however long ago the
    // last tick was.
    limiter.stopped();
    EXPECT_EQ(limiter.wait_ms(10, start + 5s), 100);
}

}  // namespace
