/*
 * Turns driver event records and device data into display texts by filling numbered resource
 * patterns through knt::format_text. Each line built by fill is cut to kMaxLineLength, and missing
 * resources give fixed fallback texts. keep_dominant_axis edits an event in place, so a caller
 * that wants the single-axis view calls it before event_line. parse_driver_date reads the driver's
 * date text on its own.
 */
#include "event_lines.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "knt/text_format.h"

namespace probe {
namespace {

std::string cut(std::string line) {
    // Truncates rather than wraps: a 600-character line keeps its first 511 characters.
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
    return line;
}

std::string number_text(std::int32_t value, const NumberFormat& number) {
    // Plain decimal is used when the locale formatter gives nothing; for example -120 becomes
    // "-120".
    if (std::optional<std::string> text = number(value)) return *text;
    return std::to_string(value);
}

// The zero-terminated text in the event's data area from `offset` (counted from the start of
// the event); never reads past the record.
std::string data_text(const KntEvent& event, std::size_t offset) {
    // The data area starts 4 bytes into the event, so 4 is subtracted: offset 5 reads from data
    // byte 1. strnlen is bounded by the bytes left, so text without a terminator stops at the
    // record's end.
    auto data = knt_event_data(event);
    std::size_t start = offset - 4;
    const char* begin = reinterpret_cast<const char*>(data.data()) + start;
    std::size_t length = ::strnlen(begin, data.size() - start);
    return std::string(begin, length);
}

std::string fill(const TextSource& texts, int number,
                 std::initializer_list<std::string_view> args) {
    // A missing pattern gives kNoResourceLine as it is; a found one is filled with args in order
    // and then cut.
    std::optional<std::string> pattern = texts(number);
    if (!pattern) return kNoResourceLine;
    return cut(knt::format_text(*pattern, args));
}

std::string name_or_fallback(int number, const TextSource& texts) {
    // When text n is missing, text 23 is tried, then kNoNameText.
    if (std::optional<std::string> text = texts(number)) return *text;
    if (std::optional<std::string> text = texts(23)) return *text;
    return kNoNameText;
}

}  // namespace

void keep_dominant_axis(KntEvent& event) {
    // Relies on button, motion, combo and zero being consecutive type values; every other type is
    // left untouched.
    if (event.type < MX_BUTTON_EVENT || event.type > MX_ZERO_EVENT) return;
    std::array<std::int32_t*, 6> axes{&event.tx, &event.ty, &event.tz,
                                      &event.rx, &event.ry, &event.rz};
    std::size_t largest = 0;
    // Strict greater-than keeps the earlier axis on a tie: {3, -8, 8, 0, 0, 0} keeps ty = -8 and
    // zeroes the other five.
    for (std::size_t i = 1; i < axes.size(); ++i)
        if (std::fabs(static_cast<float>(*axes[i])) > std::fabs(static_cast<float>(*axes[largest])))
            largest = i;
    for (std::size_t i = 0; i < axes.size(); ++i)
        if (i != largest) *axes[i] = 0;
}

std::string event_line(const KntEvent& event, const TextSource& texts, const NumberFormat& number) {
    // All six axes and the period are formatted up front, even for types that use none of them;
    // the button fields are cast to 32 bits and always printed plain.
    const std::string t[6] = {number_text(event.tx, number), number_text(event.ty, number),
                              number_text(event.tz, number), number_text(event.rx, number),
                              number_text(event.ry, number), number_text(event.rz, number)};
    const std::string period = number_text(event.period, number);
    const std::string current = std::to_string(static_cast<std::int32_t>(event.buttonCurrent));
    const std::string last = std::to_string(static_cast<std::int32_t>(event.buttonLast));
    const std::string pressed = std::to_string(static_cast<std::int32_t>(event.buttonPressed));
    const std::string released = std::to_string(static_cast<std::int32_t>(event.buttonReleased));
    // Each type picks a pattern from 38 to 48 and passes its arguments in the order that pattern
    // expects; an unlisted type gets text 48 with its raw type number.
    switch (event.type) {
        case MX_BUTTON_EVENT:
            return fill(texts, 38, {current, last, pressed, released, period});
        case MX_MOTION_EVENT:
            return fill(texts, 39, {t[0], t[1], t[2], t[3], t[4], t[5], period});
        case MX_COMBO_EVENT:
            return fill(
                texts, 40,
                {t[0], t[1], t[2], t[3], t[4], t[5], period, current, last, pressed, released});
        case MX_ZERO_EVENT:
            return fill(texts, 41, {t[0], t[1], t[2], t[3], t[4], t[5], period});
        case MX_EXCEPTION_EVENT:
            return fill(texts, 42, {data_text(event, 4)});
        case MX_OUT_OF_BAND:
            // Out-of-band events carry a leading data byte, printed as a number, followed by text
            // from event offset 5, just after that byte.
            return fill(texts, 43, {std::to_string(knt_event_data(event)[0]), data_text(event, 5)});
        case MX_ORIENTATION_EVENT:
            // Orientation 0 selects text 44 and any other value text 45; neither takes arguments.
            return fill(texts, knt_event_orientation(event) == 0 ? 44 : 45, {});
        case MX_KEYSTROKE_EVENT:
            return fill(texts, 46, {data_text(event, 4)});
        case 9:
            return fill(texts, 47, {});
        default:
            return fill(texts, 48, {std::to_string(event.type)});
    }
}

std::string device_type_name(std::int32_t type, const TextSource& texts) {
    // Device types -1 to 13 and their text numbers.
    constexpr int kTextOfType[] = {24, 23, 25, 29, 34, 35, 36, 37, 26, 27, 28, 30, 31, 32, 33};
    int number = 23;
    if (type >= -1 && type <= 13) number = kTextOfType[type + 1];
    std::string name = name_or_fallback(number, texts);
    // name_or_fallback returns the text uncut, so it is cut here to the line limit.
    return name.size() > kMaxLineLength ? name.substr(0, kMaxLineLength) : name;
}

std::string can_beep_text(std::int32_t can_beep, const TextSource& texts) {
    // Only exactly 1 counts as having a beeper; 0, 2 or -1 all pick text 2.
    return name_or_fallback(can_beep == 1 ? 1 : 2, texts);
}

std::string version_line(const UdDriverVersion& version, const TextSource& texts) {
    // The name field may lack a terminator, so its length is bounded by the array's size.
    std::string line(version.name, ::strnlen(version.name, sizeof version.name));
    line += " (";
    if (std::optional<std::string> word = texts(49)) line += *word;
    char build[16];
    // The build is padded to three digits: build 7 gives " 007)". Without text 49 the line reads
    // "name ( 007)".
    std::snprintf(build, sizeof build, " %03d)", version.build);
    return line + build;
}

Date parse_driver_date(std::string_view text) {
    static constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};
    // The defaults are 1 December 1998. Month names are tried in calendar order and matched
    // anywhere, so the first one listed that appears wins.
    Date date{1, 12, 1998};
    for (std::size_t i = 0; i < std::size(kMonths); ++i) {
        if (text.find(kMonths[i]) != std::string_view::npos) {
            date.month = static_cast<int>(i) + 1;
            break;
        }
    }
    // Reading starts at the first blank, wherever the month name was: "March 5, 2001" gives day 5
    // and year 2001, while "March 5 2001" stops at the missing comma and keeps 1998.
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return date;
    // " %d, %d": blanks, a number, a comma, blanks, a number; a part that cannot be read
    // leaves its default and ends the reading.
    const char* p = text.data() + blank;
    const char* end = text.data() + text.size();
    auto skip_blanks = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
    };
    auto read_number = [&](int& out) {
        skip_blanks();
        // from_chars does not accept a leading '+', so it is skipped here; a number out of int
        // range also fails and leaves the default.
        if (p < end && *p == '+') ++p;
        auto [next, error] = std::from_chars(p, end, out);
        if (error != std::errc()) return false;
        p = next;
        return true;
    };
    if (!read_number(date.day)) return date;
    if (p >= end || *p != ',') return date;
    ++p;
    // The year's result is not checked because nothing is read after it.
    read_number(date.year);
    return date;
}

}  // namespace probe
