// What evtprobe shows, computed without a window: event lines, device-type names, the driver's
// version line and date. Texts come from the program's resource library through `TextSource`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "knt/records.h"

namespace probe {

// The resource text with that number, or nothing when the library has none.
using TextSource = std::function<std::optional<std::string>(int number)>;
// A whole number in the user's locale format; nothing when it does not fit the field.
using NumberFormat = std::function<std::optional<std::string>(std::int32_t value)>;

inline constexpr std::size_t kMaxLineLength = 511;
inline constexpr int kMaxListLines = 51;
inline constexpr const char* kNoResourceLine = "Unknown, No resources.";
inline constexpr const char* kNoNameText = "Unknown (no string resource)";

// Keeps only the axis of largest magnitude (the earlier one on a tie) in events whose axis
// fields are valid (button, motion, combo, zero); other events are left alone.
void keep_dominant_axis(KntEvent& event);

// The list line for an event.
std::string event_line(const KntEvent& event, const TextSource& texts, const NumberFormat& number);

// The name of a device type, with the fallbacks for missing texts.
std::string device_type_name(std::int32_t type, const TextSource& texts);
// The can-beep text: text 1 for a device with a beeper, else text 2, with the same fallbacks.
std::string can_beep_text(std::int32_t can_beep, const TextSource& texts);

// "<version text> (<text 49> <build, three digits>)".
std::string version_line(const UdDriverVersion& version, const TextSource& texts);

struct Date {
    int day;
    int month;
    int year;
};
// The driver's date text read as day, month and year: a full English month name anywhere in
// it sets the month (December when none), and " %d, %d" after the first blank the day and year
// (1 December 1998 for what cannot be read).
Date parse_driver_date(std::string_view text);

}  // namespace probe
