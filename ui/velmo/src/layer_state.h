// The layer's module state: one instance per process, since the layer serves one server.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "knt/layers.h"

namespace velmo {

class VelmoApp;

struct LayerState {
    UdCtlTable services{};
    bool servicesPresent = false;
    UdDeviceInfo device{};
    int section = 1;     // device section of the profiles: 1 1400 VXT, 2 1210, 3 1310
    int handedness = 1;  // 0 left, 1 right
    bool orientationLocked = false;
    bool beep = true;
    bool rateGiven = false;
    int rate = 0;
    bool initialized = false;
    std::string exeName = "unknown";       // kept while the panels do not exist
    const UdAppHandle* current = nullptr;  // the application the server delivers to, if any
    std::unique_ptr<VelmoApp> app;
};

LayerState& layer();

// One log line through the server, dropped while its services are not present.
void layer_log(std::string_view line);

// The profile section of a device type.
int section_for_device(std::int32_t deviceType);

// The acknowledgement beep, when beeps are on and the layer runs.
void layer_beep();

}  // namespace velmo
