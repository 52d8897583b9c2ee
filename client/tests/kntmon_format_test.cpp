// kntmon's lines for every kind of event, as text and as JSON.
#include <gtest/gtest.h>

#include <cstring>

#include "event_format.h"

namespace {

// Zero-initialized, with only the type set.
MxEvent event_of(std::int32_t type) {
    MxEvent event{};
    event.type = type;
    return event;
}

TEST(KntmonFormat, EveryEventTypeAsTextAndJson) {
    MxEvent motion = event_of(MX_MOTION_EVENT);
    motion.tx = 1, motion.ty = -2, motion.tz = 3, motion.rx = 4, motion.ry = 5, motion.rz = -6;
    motion.period = 16;
    MxEvent zero = event_of(MX_ZERO_EVENT);
    zero.period = 50;
    MxEvent button = event_of(MX_BUTTON_EVENT);
    // 0x6 has bits 1 and 2, so pressed=1,2; current 0x7 gives buttons 0,1,2; released is 0, shown
    // as "-" in text and [] in JSON.
    button.buttonPressed = 0x6, button.buttonCurrent = 0x7;
    MxEvent right = event_of(MX_ORIENTATION_EVENT);
    // buttonLast 1 comes out as hand "right".
    right.buttonLast = 1;
    MxEvent exception = event_of(MX_EXCEPTION_EVENT);
    const char report[] = "@1 \"hi\"\r\x01";
    std::memcpy(&exception.buttonLast, report, sizeof report);
    // 42 matches no event type, so it is printed as unknown with its code.
    const MxEvent odd = event_of(42);

    struct Case {
        const MxEvent* event;
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {&motion, "motion tx=1 ty=-2 tz=3 rx=4 ry=5 rz=-6 period=16",
         R"({"type":"motion","tx":1,"ty":-2,"tz":3,"rx":4,"ry":5,"rz":-6,"period":16})"},
        {&zero, "zero period=50", R"({"type":"zero","period":50})"},
        {&button, "button pressed=1,2 released=- buttons=0,1,2",
         R"({"type":"button","pressed":[1,2],"released":[],"buttons":[0,1,2]})"},
        {&right, "orientation hand=\"right\"", R"({"type":"orientation","hand":"right"})"},
        {&exception, R"(exception data="@1 \"hi\"\r\u0001")",
         R"({"type":"exception","data":"@1 \"hi\"\r\u0001"})"},
        {&odd, "unknown code=42", R"({"type":"unknown","code":42})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kntmon::format_event(*c.event, kntmon::Format::text), c.text);
        EXPECT_EQ(kntmon::format_event(*c.event, kntmon::Format::json), c.json);
    }
}

TEST(KntmonFormat, ButtonsWithoutPressedAndReleasedAreDerivedFromTheLastState) {
    kntmon::ButtonTracker tracker;
    MxEvent down = event_of(MX_BUTTON_EVENT);
    down.buttonCurrent = 0x5;
    // From no buttons to 0x5, both set bits count as pressed.
    tracker.complete(down);
    EXPECT_EQ(down.buttonPressed, 0x5u);
    MxEvent up = event_of(MX_BUTTON_EVENT);
    up.buttonCurrent = 0x4;
    // From 0x5 to 0x4, bit 0 went up and none went down.
    tracker.complete(up);
    EXPECT_EQ(up.buttonPressed, 0u);
    EXPECT_EQ(up.buttonReleased, 0x1u);
    MxEvent given = event_of(MX_BUTTON_EVENT);
    given.buttonCurrent = 0x4, given.buttonReleased = 0x8;  // the driver's word is kept
    // pressed is still derived (0x4 to 0x4 gives 0), while the given released value stays.
    tracker.complete(given);
    EXPECT_EQ(given.buttonPressed, 0u);
    EXPECT_EQ(given.buttonReleased, 0x8u);
}

}  // namespace
