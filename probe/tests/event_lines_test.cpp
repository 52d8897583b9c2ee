/*
 * Tests the event-line helpers: trimming to the dominant axis, the text pattern and arguments used
 * for each event type, fallbacks for missing texts and numbers too long to localise, device type
 * and beep names, the version line and driver date parsing. texts builds a TextSource from a
 * number-to-pattern map, and plain formats numbers without locale.
 */
#include "event_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// A resource library stand-in: "%1$s|%2$s|..." patterns show the arguments in order.
probe::TextSource texts(std::map<int, std::string> table) {
    // The map is moved into the lambda; a number not in the map yields nullopt, which is how a
    // missing resource text is modelled.
    return [table = std::move(table)](int number) -> std::optional<std::string> {
        auto it = table.find(number);
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
}

// Never fails, so every argument shows as plain decimal text.
std::optional<std::string> plain(std::int32_t value) {
    return std::to_string(value);
}

KntEvent event_of(std::int32_t type) {
    KntEvent event{};
    event.type = type;
    return event;
}

TEST(EventLines, DominantAxisKeepsTheLargestMagnitudeAndTheEarlierOnATie) {
    KntEvent motion = event_of(MX_MOTION_EVENT);
    // Tx and Rz tie at magnitude 300; the earlier axis, Tx, is kept and all others become 0.
    motion.tx = -300;
    motion.ty = 20;
    motion.rz = 300;
    probe::keep_dominant_axis(motion);
    EXPECT_EQ(motion.tx, -300);
    EXPECT_EQ(motion.ty, 0);
    EXPECT_EQ(motion.rz, 0);

    KntEvent exception = event_of(MX_EXCEPTION_EVENT);
    // Exception events carry text from buttonLast on; the whole record must come back unchanged
    // byte for byte.
    std::memcpy(&exception.buttonLast, "Oops, 1 2 3", 12);
    KntEvent before = exception;
    probe::keep_dominant_axis(exception);
    EXPECT_EQ(std::memcmp(&before, &exception, sizeof before), 0);
}

TEST(EventLines, EachTypeUsesItsTextWithItsArguments) {
    // Positional patterns show argument order: text 41, "Z %7$s", keeps only the seventh argument,
    // so the zero event with period 30 reads "Z 30".
    auto source = texts({{38, "B %1$s %2$s %3$s %4$s %5$s"},
                         {39, "M %s %s %s %s %s %s %s"},
                         {40, "C %s %s %s %s %s %s %s %s %s %s %s"},
                         {41, "Z %7$s"},
                         {42, "E %s"},
                         {43, "O %s %s"},
                         {44, "left"},
                         {45, "right"},
                         {46, "K %s"},
                         {47, "nine"},
                         {48, "T %s"}});
    KntEvent button = event_of(MX_BUTTON_EVENT);
    button.buttonCurrent = 4;
    button.buttonLast = 0;
    button.buttonPressed = 4;
    button.period = 16;
    KntEvent motion = event_of(MX_MOTION_EVENT);
    motion.tx = 1;
    motion.ty = -2;
    motion.tz = 3;
    motion.rx = 4;
    motion.ry = 5;
    motion.rz = 6;
    motion.period = 7;
    KntEvent combo = motion;
    combo.type = MX_COMBO_EVENT;
    combo.buttonCurrent = 1;
    KntEvent zero = event_of(MX_ZERO_EVENT);
    zero.period = 30;
    KntEvent exception = event_of(MX_EXCEPTION_EVENT);
    std::memcpy(&exception.buttonLast, "bad packet", 11);
    KntEvent band = event_of(MX_OUT_OF_BAND);
    std::memcpy(&band.buttonLast, "\xC8text", 6);
    KntEvent left = event_of(MX_ORIENTATION_EVENT);
    KntEvent right = event_of(MX_ORIENTATION_EVENT);
    knt_set_event_orientation(right, 1);
    KntEvent keys = event_of(MX_KEYSTROKE_EVENT);
    std::memcpy(&keys.buttonLast, "abc", 4);

    struct Case {
        const KntEvent& event;
        const char* line;
    } cases[] = {
        {button, "B 4 0 4 0 16"},
        {motion, "M 1 -2 3 4 5 6 7"},
        {combo, "C 1 -2 3 4 5 6 7 1 0 0 0"},
        {zero, "Z 30"},
        {exception, "E bad packet"},
        {band, "O 200 text"},
        {left, "left"},
        {right, "right"},
        {keys, "K abc"},
        {event_of(9), "nine"},
        {event_of(77), "T 77"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe::event_line(c.event, source, plain), c.line) << c.line;
}

TEST(EventLines, MissingTextsAndLongNumbersFallBack) {
    KntEvent motion = event_of(MX_MOTION_EVENT);
    // With no texts at all, the motion line is kNoResourceLine.
    EXPECT_EQ(probe::event_line(motion, texts({}), plain), probe::kNoResourceLine);

    // A value whose localised text does not fit is shown as plain decimal text.
    motion.tx = -12345;
    // Fails only for -12345, so Tx falls back to plain "-12345" while Ty keeps the localised
    // "0.00".
    auto localised = [](std::int32_t v) -> std::optional<std::string> {
        if (v == -12345) return std::nullopt;
        return std::to_string(v) + ".00";
    };
    EXPECT_EQ(probe::event_line(motion, texts({{39, "%s %s"}}), localised), "-12345 0.00");

    // Text in the data area without a terminator stops at the record's end.
    KntEvent exception = event_of(MX_EXCEPTION_EVENT);
    // The whole data area is filled with 'x' and no NUL, so the line is cut at kMaxLineLength.
    std::memset(&exception.buttonLast, 'x', KNT_EVENT_DATA_SIZE);
    EXPECT_EQ(probe::event_line(exception, texts({{42, "%s"}}), plain).size(),
              probe::kMaxLineLength);
}

TEST(EventLines, DeviceTypeNamesAndCanBeepFallBack) {
    auto all = texts({{23, "unknown"},
                      {24, "auto"},
                      {25, "t1"},
                      {29, "t2"},
                      {33, "VXT"},
                      {1, "yes"},
                      {2, "no"}});
    // Per these cases, -1, 1, 2 and 13 map to texts 24, 25, 29 and 33; 0 and 14 use text 23, and 5
    // falls back to 23 when its text 36 is missing.
    EXPECT_EQ(probe::device_type_name(-1, all), "auto");
    EXPECT_EQ(probe::device_type_name(1, all), "t1");
    EXPECT_EQ(probe::device_type_name(2, all), "t2");
    EXPECT_EQ(probe::device_type_name(13, all), "VXT");
    EXPECT_EQ(probe::device_type_name(0, all), "unknown");
    EXPECT_EQ(probe::device_type_name(14, all), "unknown");
    EXPECT_EQ(probe::device_type_name(5, all), "unknown");  // text 36 missing
    EXPECT_EQ(probe::device_type_name(5, texts({})), probe::kNoNameText);
    EXPECT_EQ(probe::can_beep_text(1, all), "yes");
    EXPECT_EQ(probe::can_beep_text(0, all), "no");
    EXPECT_EQ(probe::can_beep_text(1, texts({})), probe::kNoNameText);
}

TEST(EventLines, VersionLine) {
    UdDriverVersion version = knt_driver_version();
    EXPECT_EQ(probe::version_line(version, texts({{49, "Build"}})), "Kinetra Driver (Build 021)");
    // A missing text 49 leaves the parentheses empty around the build number.
    EXPECT_EQ(probe::version_line(version, texts({})), "Kinetra Driver ( 021)");
}

TEST(EventLines, DriverDate) {
    struct Case {
        const char* text;
        int day, month, year;
    } cases[] = {
        {"Sept 4, 2000", 4, 12, 2000},  // no full month name
        {"September 4, 2000", 4, 9, 2000},     {"NoBlank", 1, 12, 1998},
        {"May x, 2001", 1, 5, 1998},  // an unreadable day ends the reading
        {"June 7 2003", 7, 6, 1998},  // no comma: the year keeps its default
        {"March 31, 1999 extra", 31, 3, 1999},
    };
    for (const Case& c : cases) {
        // The cases show the defaults day 1, month 12 and year 1998; reading stops at an
        // unreadable day, and a month without its full name keeps the default while day and year
        // are still read.
        probe::Date date = probe::parse_driver_date(c.text);
        EXPECT_EQ(date.day, c.day) << c.text;
        EXPECT_EQ(date.month, c.month) << c.text;
        EXPECT_EQ(date.year, c.year) << c.text;
    }
}

}  // namespace
