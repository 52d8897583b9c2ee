// The server's record of each loaded layer: what it reported about itself, the functions
// bound from it by name, and the library that keeps them alive.
#pragma once

#include <array>

#include "knt/layers.h"
#include "plat/library.h"

namespace motiond {

struct DeviceLayer {
    UdDevLayerInfo info{};
    UdDevGetInfoFn getInfo = nullptr;
    UdDevOpenFn open = nullptr;
    UdDevCloseFn close = nullptr;
    UdDevParseFn parse = nullptr;
    UdDevResetFn reset = nullptr;
    UdDevBeepFn beep = nullptr;
    UdDevRezeroFn rezero = nullptr;
    UdDevOutOfBandFn outOfBand = nullptr;
    UdDevInitFn init = nullptr;
    UdDevTermFn term = nullptr;
    UdDevGetCurrentDeviceInfoFn getCurrentDeviceInfo = nullptr;
    plat::Library library;
};

struct TransportLayer {
    std::array<char, KNT_TRANSPORT_NAME_SIZE> name{};
    UdTransInfo info{};  // info.name points into `name`
    UdTransInitFn init = nullptr;
    UdTransTermFn term = nullptr;
    UdTransServiceRequestFn serviceRequest = nullptr;
    UdTransSendEventFn sendEvent = nullptr;
    UdTransIsValidHdlFn isValidHdl = nullptr;
    UdTransCloseHdlFn closeHdl = nullptr;
    UdTransGetInfoFn getInfo = nullptr;
    plat::Library library;
};

struct UiLayer {
    std::array<char, KNT_LAYER_NAME_SIZE> name{};
    VelmoGetInfoFn getInfo = nullptr;
    VelmoFilterFn filter = nullptr;
    VelmoSetModeFn setMode = nullptr;
    VelmoServiceRequestFn serviceRequest = nullptr;
    VelmoIsForegroundFn isForeground = nullptr;
    VelmoInitFn init = nullptr;
    VelmoSetAppHdlFn setAppHdl = nullptr;
    VelmoCloseAppHdlFn closeAppHdl = nullptr;
    VelmoTermFn term = nullptr;
    VelmoOutOfBandFn outOfBand = nullptr;
    plat::Library library;
};

// Binds `name` from the library into `function`; on failure remembers the name in `missing`.
template <typename Function>
bool bind_export(const plat::Library& library, const char* name, Function& function,
                 const char*& missing) {
    function = library.function<Function>(name);
    if (!function) missing = name;
    return function != nullptr;
}

}  // namespace motiond
