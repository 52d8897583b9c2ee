/*
 * Checks the kit's record layouts and lookup helpers: the event's data area, the fixed driver
 * version record, the status and event-type texts, the event-type masks, and device-type names
 * resolved through a lookup the caller supplies. A missing status text comes back as nullptr,
 * while a missing event-type name comes back as an empty string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "knt/names.h"
#include "knt/records.h"
#include "knt/status.h"

namespace {

// The data span starts at byte offset four, so its first two bytes land in buttonLast. Writing
// 0x78 and then 0x56 reads back as 0x5678 on a little-endian layout, and the span ends exactly
// KNT_EVENT_SIZE bytes after the record's start.
TEST(Records, DataAreaOverlaysHeaderFromOffsetFour) {
    KntEvent event{};
    auto data = knt_event_data(event);
    data[0] = 0x78;
    data[1] = 0x56;
    EXPECT_EQ(event.buttonLast, 0x5678u);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&event) + KNT_EVENT_SIZE, data.data() + data.size());
    knt_set_event_orientation(event, 1);
    EXPECT_EQ(knt_event_orientation(event), 1);
}

TEST(Records, DriverVersion) {
    constexpr UdDriverVersion version = knt_driver_version();
    EXPECT_EQ(version.major, 9);
    EXPECT_EQ(version.minor, 2);
    EXPECT_EQ(version.build, 21);
    EXPECT_STREQ(version.name, "Kinetra Driver");
    EXPECT_STREQ(version.date, "Sept 4, 2000");
}

TEST(Records, StatusTexts) {
    EXPECT_STREQ(ud_status_text(UD_OK), "No error.");
    EXPECT_STREQ(ud_status_text(UD_OUT_OF_MEMORY), "Unable to allocate enough memory.");
    EXPECT_EQ(ud_status_text(UD_NO_LIBRARY), nullptr);
    EXPECT_EQ(ud_status_text(UD_NOT_OPEN), nullptr);
    EXPECT_EQ(ud_status_text(-1), nullptr);
}

TEST(Records, EventTypeNames) {
    EXPECT_STREQ(knt_event_type_name(MX_ZERO_EVENT), "Zero Event");
    EXPECT_STREQ(knt_event_type_name(MX_ORIENTATION_EVENT), "Orientation Event");
    EXPECT_STREQ(knt_event_type_name(MX_KEYSTROKE_EVENT), "");
    EXPECT_STREQ(knt_event_type_name(0), "");
    EXPECT_EQ(knt_event_mask(MX_BUTTON_EVENT) | knt_event_mask(MX_MOTION_EVENT) |
                  knt_event_mask(MX_ZERO_EVENT) | knt_event_mask(MX_EXCEPTION_EVENT) |
                  knt_event_mask(MX_OUT_OF_BAND),
              KNT_MASK_STANDARD);
    // Any type outside 0..31 gives mask 0 instead of an out-of-range shift. INT32_MIN is written
    // as -2147483647 - 1 because 2147483648 does not fit in an int.
    for (const std::int32_t outside : {-1, 32, 33, 64, -2147483647 - 1})
        EXPECT_EQ(knt_event_mask(outside), 0u) << outside;
    // Type 31 gives 1u << 31, which is 0x80000000.
    EXPECT_EQ(knt_event_mask(31), 0x80000000u);
}

TEST(Records, DeviceTypeNamesUseTheirTextsAndFallBack) {
    std::map<int, std::string> texts;
    for (int n = 10; n <= 24; ++n) texts[n] = "text " + std::to_string(n);
    auto lookup = [&](int n) -> std::optional<std::string> {
        auto it = texts.find(n);
        if (it == texts.end()) return std::nullopt;
        return it->second;
    };
    struct Case {
        int type;
        const char* name;
    };
    // Types 1 to 6 map to texts 11 to 16, and -1 maps to text 17. From type 7 on the text number
    // is one higher, so 7→18 and 13→24. Unknown types such as 0, 14 and -2 fall back to text 10.
    for (const Case& c :
         {Case{1, "text 11"}, Case{6, "text 16"}, Case{7, "text 18"}, Case{13, "text 24"},
          Case{-1, "text 17"}, Case{0, "text 10"}, Case{14, "text 10"}, Case{-2, "text 10"}}) {
        EXPECT_EQ(knt_device_type_name(c.type, lookup), c.name) << c.type;
    }
    texts.erase(24);
    // When a type's own text is missing, text 10 is used. When text 10 is missing too, a fixed
    // English string is used.
    EXPECT_EQ(knt_device_type_name(13, lookup), "text 10");
    texts.erase(10);
    EXPECT_EQ(knt_device_type_name(13, lookup), "Unknown (no string resource)");
    // Type 3 maps to text 13, which now holds 100 characters; the name is cut to
    // KNT_DEVICE_NAME_MAX.
    texts[13] = std::string(100, 'x');
    EXPECT_EQ(knt_device_type_name(3, lookup).size(), KNT_DEVICE_NAME_MAX);
}

}  // namespace
