#include "service_check.h"

#include <string>

namespace mapxport {

bool check_services(const UdCtlTable& s) {
    s.UdCtlLog("mapxport: Initializing Kinetra 8.0 transport layer\n");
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
    for (const auto& entry : entries) complete &= entry.present;
    if (complete) {
        s.UdCtlLog("mapxport: Function table load successful\n");
        return true;
    }
    s.UdCtlLog("mapxport: Error loading UdCtl function table\n");
    for (const auto& entry : entries) {
        if (entry.present) continue;
        const std::string line =
            std::string("mapxport: Failed to load ") + entry.name + " function pointer\n";
        s.UdCtlLog(line.c_str());
    }
    s.UdCtlLog("mapxport: Initialize failed to load multiple function pointers\n");
    return false;
}

}  // namespace mapxport
