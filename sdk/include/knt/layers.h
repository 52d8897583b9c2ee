// The contract between the server and its plug-in layers: the service table the server hands
// to every layer, the application record, and the signatures of the layers' exports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "knt/records.h"
#include "knt/status.h"

struct UdAppHandle;

extern "C" {

// The server's services (entries 1 to 13, in this order).
using UdCtlOpenFn = UdAppHandle* (*)(const char* appName, std::int32_t mode,
                                     UdConnectRequest* request, std::int32_t protocol,
                                     std::int32_t* status);
using UdCtlCloseFn = std::int32_t (*)(UdAppHandle* app, std::int32_t protocol);
using UdCtlBeepFn = std::int32_t (*)(const char* pattern);
using UdCtlGetDeviceInfoFn = std::int32_t (*)(UdDeviceInfo* info);
using UdCtlGrabDeviceFn = std::int32_t (*)(UdAppHandle* app, std::int32_t mode,
                                           std::uint32_t ignored);
using UdCtlOutOfBandFn = std::int32_t (*)(void* data);
using UdCtlReleaseDeviceFn = std::int32_t (*)(UdAppHandle* app, std::uint32_t ignored);
using UdCtlRezeroFn = std::int32_t (*)();
using UdCtlLogFn = void (*)(const char* text);
using UdCtlSetUIModeFn = std::int32_t (*)(UdAppHandle* app, std::int32_t mode);
using UdCtlSendEventFn = std::int32_t (*)(KntEvent* event);
using UdCtlShutdownFn = void (*)();
using UdCtlSetFlagsFn = void (*)(std::int32_t* eventsPerSecond);

struct UdCtlTable {
    UdCtlOpenFn UdCtlOpen;
    UdCtlCloseFn UdCtlClose;
    UdCtlBeepFn UdCtlBeep;
    UdCtlGetDeviceInfoFn UdCtlGetDeviceInfo;
    UdCtlGrabDeviceFn UdCtlGrabDevice;
    UdCtlOutOfBandFn UdCtlOutOfBand;
    UdCtlReleaseDeviceFn UdCtlReleaseDevice;
    UdCtlRezeroFn UdCtlRezero;
    UdCtlLogFn UdCtlLog;
    UdCtlSetUIModeFn UdCtlSetUIMode;
    UdCtlSendEventFn UdCtlSendEvent;
    UdCtlShutdownFn UdCtlShutdown;
    UdCtlSetFlagsFn UdCtlSetFlags;
};

}  // extern "C"

// The server's record of one connected application. Layers read request.window,
// request.transportData, request.exeName and request.rawMotion; the opening transport may
// write transportData and rawMotion. The rest belongs to the server.
struct UdAppHandle {
    std::int32_t valid;
    UdAppHandle* next;
    UdConnectRequest request;
    char* name;
    std::int32_t uiMode;
    void* transports;
};
static_assert(sizeof(UdAppHandle) == 320);
static_assert(offsetof(UdAppHandle, next) == 8);
static_assert(offsetof(UdAppHandle, request) == 16);
static_assert(offsetof(UdAppHandle, name) == 296);
static_assert(offsetof(UdAppHandle, uiMode) == 304);
static_assert(offsetof(UdAppHandle, transports) == 312);

// Device layers.
inline constexpr std::size_t KNT_LAYER_NAME_SIZE = 80;

struct UdDevLayerInfo {
    std::uint32_t supportedTypes;  // bit n: device type n
    char familyName[KNT_LAYER_NAME_SIZE];
};
static_assert(sizeof(UdDevLayerInfo) == 84);
static_assert(offsetof(UdDevLayerInfo, familyName) == 4);

extern "C" {
using UdDevGetInfoFn = UdDevLayerInfo* (*)(UdDevLayerInfo* info);
using UdDevInitFn = std::int32_t (*)(const UdCtlTable* services, const UdDriverVersion* version,
                                     const char* const* commandLine);
using UdDevOpenFn = std::int32_t (*)(UdDeviceInfo* info);
using UdDevParseFn = std::int32_t (*)(KntEvent* event);
using UdDevCloseFn = std::int32_t (*)();
using UdDevTermFn = std::int32_t (*)();
using UdDevBeepFn = std::int32_t (*)(const char* pattern);
using UdDevResetFn = std::int32_t (*)();
using UdDevRezeroFn = std::int32_t (*)();
using UdDevOutOfBandFn = std::int32_t (*)(const void* data);
using UdDevGetCurrentDeviceInfoFn = std::int32_t (*)(UdDeviceInfo* info);
}

// Transport layers.
inline constexpr std::size_t KNT_TRANSPORT_NAME_SIZE = 260;

struct UdTransInfo {
    std::int32_t protocol;
    std::int32_t group;
    std::uint32_t eventMask;
    char* name;  // caller-owned buffer of KNT_TRANSPORT_NAME_SIZE characters
};
static_assert(sizeof(UdTransInfo) == 24);
static_assert(offsetof(UdTransInfo, group) == 4);
static_assert(offsetof(UdTransInfo, eventMask) == 8);
static_assert(offsetof(UdTransInfo, name) == 16);

extern "C" {
using UdTransInitFn = KntHandle (*)(const UdCtlTable* services, const UdDriverVersion* version,
                                    const char* const* commandLine, std::uint32_t* scratch,
                                    std::int32_t* failed);
using UdTransTermFn = void (*)();
using UdTransServiceRequestFn = std::int32_t (*)();
using UdTransSendEventFn = std::int32_t (*)(UdAppHandle* app, KntEvent* event);
using UdTransIsValidHdlFn = std::int32_t (*)(UdAppHandle* app);
using UdTransCloseHdlFn = void (*)(UdAppHandle* app);
using UdTransGetInfoFn = UdTransInfo* (*)(UdTransInfo* info);
}

// Exported names are plain C symbols; this marks a layer's exports.
#define KNT_EXPORT extern "C" __attribute__((visibility("default")))

// The user-interface layer.
namespace plat {
struct Message;
}

extern "C" {
using VelmoGetInfoFn = void (*)(char* name);  // KNT_LAYER_NAME_SIZE characters
using VelmoFilterFn = std::int32_t (*)(KntEvent* event);
using VelmoSetModeFn = std::int32_t (*)(std::int32_t mode);
using VelmoServiceRequestFn = std::int32_t (*)(const plat::Message* message);
using VelmoIsForegroundFn = std::int32_t (*)();
using VelmoInitFn = std::int32_t (*)(const UdCtlTable* services, const UdDriverVersion* version,
                                     const char* const* commandLine, std::int32_t* reserved);
using VelmoSetAppHdlFn = std::int32_t (*)(UdAppHandle* app);
using VelmoCloseAppHdlFn = std::int32_t (*)(UdAppHandle* app);
using VelmoTermFn = std::int32_t (*)();
using VelmoOutOfBandFn = std::int32_t (*)(void* data);
}

// Optional exports of the user-interface layer. A layer with a toolkit of its own hands the
// toolkit's event sources to the server's one wait: each round of the server's loop first asks
// for them (VelmoWaitSources), waits on them beside its own handles, then hands them back with
// poll(2)'s answers (VelmoDispatchSources).
struct VelmoWaitSource {
    std::int32_t fd;
    std::int16_t events;  // poll(2) events
    std::int16_t ready;   // poll(2)'s answer, filled by the server's wait
};
static_assert(sizeof(VelmoWaitSource) == 8);
static_assert(offsetof(VelmoWaitSource, events) == 4);
static_assert(offsetof(VelmoWaitSource, ready) == 6);

// A message box of the server, shown by the layer without blocking (OK button only).
inline constexpr std::int32_t KNT_BOX_WARNING = 1;
inline constexpr std::int32_t KNT_BOX_ERROR = 2;
struct VelmoBox {
    const char* caption;  // UTF-8, NUL-terminated
    const char* text;
    std::int32_t icon;  // KNT_BOX_WARNING or KNT_BOX_ERROR
    std::int32_t reserved;
};
static_assert(sizeof(VelmoBox) == 24);
static_assert(offsetof(VelmoBox, text) == 8);
static_assert(offsetof(VelmoBox, icon) == 16);

extern "C" {
// Begins a round: writes up to `capacity` sources and answers how many there are (more than
// `capacity`: the server asks again with more room, in the same round); lowers *timeoutMs to
// the toolkit's next deadline (-1 stands for none).
using VelmoWaitSourcesFn = std::int32_t (*)(VelmoWaitSource* sources, std::int32_t capacity,
                                            std::int32_t* timeoutMs);
// Ends the round. `run` is 0 when the server has work of its own ready: that goes first, and
// the toolkit's ready work waits for the next round.
using VelmoDispatchSourcesFn = void (*)(const VelmoWaitSource* sources, std::int32_t count,
                                        std::int32_t run);
// Asked when the server is to shut down, then again after each round of its loop: 1 when the
// layer has nothing (left) to ask the user; 0 while its questions (unsaved changes, the save
// dialog) are open. The server keeps serving meanwhile, for a bounded time.
using VelmoReadyToExitFn = std::int32_t (*)();
// Shows the box and returns at once; the layer copies what it keeps.
using VelmoShowBoxFn = void (*)(const VelmoBox* box);
// Told when the server stops waiting on the device (0: lost, or its layer failed) and when a
// lost device is back (1), so that the layer can show it.
using VelmoDeviceStateFn = void (*)(std::int32_t connected);
}
