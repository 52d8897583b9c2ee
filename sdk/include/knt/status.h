// Status codes returned by every exported function of the suite, with their texts.
#pragma once

#include <cstdint>

enum UdStatus : std::int32_t {
    UD_OK = 0,
    UD_ERROR = 1,
    UD_BAD_HANDLE = 2,
    UD_BAD_ID = 3,
    UD_BAD_VALUE = 4,
    UD_IS_EVENT = 5,
    UD_SKIP_EVENT = 6,
    UD_NOT_EVENT = 7,
    UD_NO_DRIVER = 8,
    UD_NO_RESPONSE = 9,
    UD_UNSUPPORTED = 10,
    UD_UNINITIALIZED = 11,
    UD_WRONG_DRIVER = 12,
    UD_INTERNAL_ERROR = 13,
    UD_BAD_PROTOCOL = 14,
    UD_OUT_OF_MEMORY = 15,
    UD_NO_LIBRARY = 16,     // client binding only; no text
    UD_NOT_OPEN = 17,       // device layers only; no text
    UD_NO_CONNECTION = 18,  // shared-memory transport: all 100 connections in use; no text
};

// The status texts are the server's string-table entries 70 to 85 (code + 70).
inline constexpr int KNT_STATUS_TEXT_BASE = 70;

// The text of a status code, or nullptr for codes without one.
constexpr const char* ud_status_text(std::int32_t code) {
    constexpr const char* texts[] = {
        "No error.",
        "Error -- function failed.",
        "Invalid Kinetra handle.",
        "Invalid device ID.",
        "Invalid argument value.",
        "Event is a Kinetra event.",
        "Event is a Kinetra event but it should be skipped.",
        "Event is not a Kinetra event.",
        "Kinetra driver is not running or has been restarted.",
        "Kinetra driver is not responding.",
        "The function is unsupported by this version of the library.",
        "Kinetra input library has not been initialized.",
        "Kinetra driver is incorrect for this Kinetra version.",
        "Internal Kinetra error.",
        "The transport protocol is unknown.",
        "Unable to allocate enough memory.",
    };
    if (code < 0 || code >= static_cast<std::int32_t>(sizeof(texts) / sizeof(texts[0])))
        return nullptr;
    return texts[code];
}
