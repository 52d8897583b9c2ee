// The check of the server's service table that transports make at start-up, with one log line
// per missing entry. Each layer's lines carry its own prefix.
#pragma once

#include <string>
#include <string_view>

#include "knt/layers.h"

// Logs `first_line`, then "<prefix>Function table load successful\n" when every entry is there;
// otherwise "<prefix>Error loading UdCtl function table\n", "<prefix>Failed to load <entry>
// function pointer\n" for each missing entry in table order, and "<prefix>Initialize failed to
// load multiple function pointers\n". UdCtlLog itself must not be null. True when complete.
inline bool knt_check_services(const UdCtlTable& s, std::string_view prefix,
                               const char* first_line) {
    auto log = [&](std::string_view text) { s.UdCtlLog((std::string(prefix) += text).c_str()); };
    s.UdCtlLog(first_line);
    const struct {
        bool present;
        const char* name;
    } entries[] = {
        {s.UdCtlOpen != nullptr, "UdCtlOpen"},
        {s.UdCtlClose != nullptr, "UdCtlClose"},
        {s.UdCtlBeep != nullptr, "UdCtlBeep"},
        {s.UdCtlGetDeviceInfo != nullptr, "UdCtlGetDeviceInfo"},
        {s.UdCtlGrabDevice != nullptr, "UdCtlGrabDevice"},
        {s.UdCtlOutOfBand != nullptr, "UdCtlOutOfBand"},
        {s.UdCtlReleaseDevice != nullptr, "UdCtlReleaseDevice"},
        {s.UdCtlRezero != nullptr, "UdCtlRezero"},
        {s.UdCtlSetUIMode != nullptr, "UdCtlSetUIMode"},
        {s.UdCtlSendEvent != nullptr, "UdCtlSendEvent"},
        {s.UdCtlShutdown != nullptr, "UdCtlShutdown"},
        {s.UdCtlSetFlags != nullptr, "UdCtlSetFlags"},
    };
    bool complete = true;
    for (const auto& entry : entries) complete = complete && entry.present;
    if (complete) {
        log("Function table load successful\n");
        return true;
    }
    log("Error loading UdCtl function table\n");
    for (const auto& entry : entries)
        if (!entry.present)
            log(std::string("Failed to load ") + entry.name + " function pointer\n");
    log("Initialize failed to load multiple function pointers\n");
    return false;
}
