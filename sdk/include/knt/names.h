// Printable names of event types and device types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "knt/records.h"

// The name logs print for an event type; empty for keystroke events and unknown codes.
constexpr const char* knt_event_type_name(std::int32_t type) {
    switch (type) {
        case MX_BUTTON_EVENT:
            return "Button Event";
        case MX_MOTION_EVENT:
            return "Motion Event";
        case MX_COMBO_EVENT:
            return "Combo Event";
        case MX_ZERO_EVENT:
            return "Zero Event";
        case MX_EXCEPTION_EVENT:
            return "Exception Event";
        case MX_OUT_OF_BAND:
            return "Out of Band Event";
        case MX_ORIENTATION_EVENT:
            return "Orientation Event";
        default:
            return "";
    }
}

inline constexpr int KNT_TEXT_DEVICE_OTHER = 10;
inline constexpr int KNT_TEXT_DEVICE_DETECT = 17;
inline constexpr std::size_t KNT_DEVICE_NAME_MAX = 79;

// The resource text that names a device type: 1-6 take 11-16, 7-13 take 18-24, -1 takes 17,
// anything else 10.
constexpr int knt_device_type_text_number(std::int32_t type) {
    if (type >= 1 && type <= 6) return 10 + type;
    if (type >= 7 && type <= 13) return 11 + type;
    if (type == KNT_DEVICE_DETECT) return KNT_TEXT_DEVICE_DETECT;
    return KNT_TEXT_DEVICE_OTHER;
}

// The printable name of a device type, at most 79 characters. `text_of(number)` returns the
// resource text with that number, or std::nullopt when the resource library lacks it.
template <typename TextSource>
std::string knt_device_type_name(std::int32_t type, TextSource&& text_of) {
    std::optional<std::string> name = text_of(knt_device_type_text_number(type));
    if (!name) name = text_of(KNT_TEXT_DEVICE_OTHER);
    std::string result = name ? *name : std::string("Unknown (no string resource)");
    if (result.size() > KNT_DEVICE_NAME_MAX) result.resize(KNT_DEVICE_NAME_MAX);
    return result;
}
