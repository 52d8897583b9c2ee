/*
 * Checks the server's service table when the layer starts, with one log line per missing entry.
 * When UdCtlLog is present, it logs the initialisation line. It then logs either a success line,
 * or a failure line for each of the twelve entries that is unset followed by a summary line. The
 * result is true only when all twelve are set. Without UdCtlLog it returns false and logs nothing.
 */
#include "service_check.h"

#include <string>

namespace keyxport {

bool check_services(const UdCtlTable& s) {
    // With no log service, nothing can be reported.
    if (!s.UdCtlLog) return false;
    s.UdCtlLog("keyxport: Keyboard transport layer initialization\n");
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
    // Every entry is checked before anything more is logged, so the success line appears only when
    // none is missing.
    for (const auto& entry : entries) complete = complete && entry.present;
    if (complete) {
        s.UdCtlLog("keyxport: Function table load successful\n");
        return true;
    }
    s.UdCtlLog("keyxport: Error loading UdCtl function table\n");
    for (const auto& entry : entries) {
        if (entry.present) continue;
        const std::string line =
            std::string("keyxport: Failed to load ") + entry.name + " function pointer\n";
        s.UdCtlLog(line.c_str());
    }
    // The summary line is logged after the per-entry lines even when only one entry is missing.
    s.UdCtlLog("keyxport: Initialize failed to load multiple function pointers\n");
    return false;
}

}  // namespace keyxport
