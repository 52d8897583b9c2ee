// How often a lost device is looked for.
#include "device_reconnect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using motiond::DeviceReconnect;
using namespace std::chrono_literals;

// Delays are measured after each failed attempt. A missing port is looked for again after 1s. An
// open that fails with the port present doubles the delay from 2s up to a 30s cap, and a missing
// port in between makes the doubling start again at 2s.
TEST(DeviceReconnect, AMissingPortIsLookedForEverySecondAPortThatDoesNotAnswerLessOften) {
    struct Case {
        const char* name;
        std::vector<bool> portThere;  // per attempt: the port was there (and did not answer)
        std::vector<std::chrono::milliseconds> delays;
    };
    const Case cases[] = {
        {"the port stays missing", {false, false, false}, {1s, 1s, 1s}},
        {"the device does not answer",
         {true, true, true, true, true, true, true},
         {2s, 4s, 8s, 16s, 30s, 30s, 30s}},
        {"the port goes away in between", {true, true, false, true}, {2s, 4s, 1s, 2s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceReconnect reconnect;
        auto now = DeviceReconnect::Clock::time_point{} + 1h;
        EXPECT_FALSE(reconnect.looking());
        reconnect.lost(now);
        EXPECT_TRUE(reconnect.looking());
        EXPECT_FALSE(reconnect.due(now + 999ms));
        now += DeviceReconnect::kFirstDelay;
        ASSERT_TRUE(reconnect.due(now));
        std::vector<std::chrono::milliseconds> delays;
        for (bool there : c.portThere) {
            if (there)
                reconnect.open_failed(now);
            else
                reconnect.port_missing(now);
            // Steps by 1ms until due, so each delay is found to the millisecond.
            auto next = now;
            while (!reconnect.due(next)) next += 1ms;
            delays.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(next - now));
            now = next;
        }
        EXPECT_EQ(delays, c.delays);
        // found ends the search: nothing is due even an hour later.
        reconnect.found();
        EXPECT_FALSE(reconnect.due(now + 1h));
    }
}

TEST(DeviceReconnect, TheWaitEndsWhenTheDeviceIsToBeLookedFor) {
    DeviceReconnect reconnect;
    const auto now = DeviceReconnect::Clock::time_point{} + 1h;
    // While not looking, the wait is passed through, -1 included. Once looking, it is capped at
    // the time left before the next attempt, with -1 read as no limit.
    EXPECT_EQ(reconnect.wait_ms(2000, now), 2000);
    EXPECT_EQ(reconnect.wait_ms(-1, now), -1);
    reconnect.lost(now);
    EXPECT_EQ(reconnect.wait_ms(2000, now), 1000);
    EXPECT_EQ(reconnect.wait_ms(-1, now), 1000);
    EXPECT_EQ(reconnect.wait_ms(300, now), 300);
    EXPECT_EQ(reconnect.wait_ms(2000, now + 999'500us), 1);  // rounded up, never early
    // An attempt already past due asks for no wait at all.
    EXPECT_EQ(reconnect.wait_ms(2000, now + 5s), 0);
}

}  // namespace
