// The server's record of each loaded layer: what it reported about itself, the functions
// bound from it by name, and the library that keeps them alive.
#pragma once

#include <array>
#include <tuple>

#include "knt/layers.h"
#include "plat/exports.h"
#include "plat/library.h"

namespace motiond {

// Filled by load_device_layer from the first candidate that binds all of kDeviceExports,
// initialises, opens and matches the wanted type; getInfo fills info.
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
    // Owns the loaded library; the function pointers above point into it.
    plat::Library library;
};

// One slot of transports_; a copy would keep info.name pointing at the source's array, so the
// loader fills each layer in place in its slot.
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
    // The transport loader unloads it explicitly on each rejection.
    plat::Library library;
};

// Kept by load_ui_layer for the first candidate that binds kUiExports and whose init returns 0.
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
    // Optional (kUiWaitExports, kUiExitExports, kUiBoxExports, kUiDeviceExports).
    VelmoWaitSourcesFn waitSources = nullptr;
    // Set together with waitSources or not at all: the loader nulls both when kUiWaitExports does
    // not bind whole, and uiWait_ gets the pair.
    VelmoDispatchSourcesFn dispatchSources = nullptr;
    // When null, ExitQuestions::begin treats the layer as one without questions and shutdown does
    // not wait.
    VelmoReadyToExitFn readyToExit = nullptr;
    VelmoShowBoxFn showBox = nullptr;
    // Called with 0 when the device handle is dropped and 1 when the device is back, and only when
    // bound.
    VelmoDeviceStateFn deviceState = nullptr;
    plat::Library library;
};

// Which export fills which member, in the order they are looked up.
inline constexpr std::tuple kDeviceExports{
    plat::Export{"UdDevGetInfo", &DeviceLayer::getInfo},
    plat::Export{"UdDevOpen", &DeviceLayer::open},
    plat::Export{"UdDevClose", &DeviceLayer::close},
    plat::Export{"UdDevParse", &DeviceLayer::parse},
    plat::Export{"UdDevReset", &DeviceLayer::reset},
    plat::Export{"UdDevBeep", &DeviceLayer::beep},
    plat::Export{"UdDevRezero", &DeviceLayer::rezero},
    plat::Export{"UdDevOutOfBand", &DeviceLayer::outOfBand},
    plat::Export{"UdDevInit", &DeviceLayer::init},
    plat::Export{"UdDevTerm", &DeviceLayer::term},
    plat::Export{"UdDevGetCurrentDeviceInfo", &DeviceLayer::getCurrentDeviceInfo},
};

// Bound by load_transport_layers, which unloads the library when any entry is missing.
inline constexpr std::tuple kTransportExports{
    plat::Export{"UdTransInit", &TransportLayer::init},
    plat::Export{"UdTransTerm", &TransportLayer::term},
    plat::Export{"UdTransServiceRequest", &TransportLayer::serviceRequest},
    plat::Export{"UdTransSendEvent", &TransportLayer::sendEvent},
    plat::Export{"UdTransIsValidHdl", &TransportLayer::isValidHdl},
    plat::Export{"UdTransCloseHdl", &TransportLayer::closeHdl},
    plat::Export{"UdTransGetInfo", &TransportLayer::getInfo},
};

// A UI candidate missing any of these is passed over; the optional tables are bound only after all
// of these bind.
inline constexpr std::tuple kUiExports{
    plat::Export{"VelmoGetInfo", &UiLayer::getInfo},
    plat::Export{"VelmoFilter", &UiLayer::filter},
    plat::Export{"VelmoSetMode", &UiLayer::setMode},
    plat::Export{"VelmoServiceRequest", &UiLayer::serviceRequest},
    plat::Export{"VelmoIsForeground", &UiLayer::isForeground},
    plat::Export{"VelmoInit", &UiLayer::init},
    plat::Export{"VelmoSetAppHdl", &UiLayer::setAppHdl},
    plat::Export{"VelmoCloseAppHdl", &UiLayer::closeAppHdl},
    plat::Export{"VelmoTerm", &UiLayer::term},
    plat::Export{"VelmoOutOfBand", &UiLayer::outOfBand},
};

// A layer without a toolkit of its own has none of these: each table binds whole or not at all.
inline constexpr std::tuple kUiWaitExports{
    plat::Export{"VelmoWaitSources", &UiLayer::waitSources},
    plat::Export{"VelmoDispatchSources", &UiLayer::dispatchSources},
};
// Without it a shutdown request ends the loop at once.
inline constexpr std::tuple kUiExitExports{
    plat::Export{"VelmoReadyToExit", &UiLayer::readyToExit},
};
// Left null when absent, like the other optional tables.
inline constexpr std::tuple kUiBoxExports{
    plat::Export{"VelmoShowBox", &UiLayer::showBox},
};
inline constexpr std::tuple kUiDeviceExports{
    plat::Export{"VelmoDeviceState", &UiLayer::deviceState},
};

}  // namespace motiond
