/*
 * Writes headers with chosen flags and counts into an event's data area and checks what
 * playable_script returns for each. It returns a script only for zero flags with a count from 1 up
 * to TL_MAX_EVENT_KEYS, and that script is the data area itself.
 */
#include "event_script.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(KeyxportEventScript, PlaysOnlyWhatTheEventHolds) {
    const struct {
        std::uint8_t flags;
        std::uint32_t count;
        bool playable;
    } cases[] = {
        {0, 1, true},    {0, TL_MAX_EVENT_KEYS, true},      {0, 0, false},
        {1, 1, false},   {0, TL_MAX_EVENT_KEYS + 1, false},  // would reach past the event
        {0, 511, false},
    };
    for (const auto& c : cases) {
        KntEvent event{};
        event.type = MX_KEYSTROKE_EVENT;
        TlKeyboardEventHeader header{};
        header.flags = c.flags;
        header.count = c.count;
        // The header is copied in with memcpy because the data area is raw bytes with no header
        // object in it.
        std::memcpy(knt_event_data(event).data(), &header, sizeof header);
        const TlKeyboardEventHeader* script = keyxport::playable_script(event);
        EXPECT_EQ(script != nullptr, c.playable) << int{c.flags} << " " << c.count;
        if (script) {
            // The returned script must be the event's own data area, not a copy.
            EXPECT_EQ(static_cast<const void*>(script), knt_event_data(event).data());
        }
    }
}

}  // namespace
