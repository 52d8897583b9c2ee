// The plain records every library of the suite exchanges by pointer. Their byte layouts are
// fixed: some of them reach applications unchanged through shared memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "knt/event.h"

// Event masks: bit n accepts event type n; a type outside 0 to 31 has no bit.
constexpr std::uint32_t knt_event_mask(std::int32_t type) {
    return type >= 0 && type < 32 ? 1u << type : 0u;
}
inline constexpr std::uint32_t KNT_MASK_STANDARD =
    118;  // button, motion, zero, exception, out of band
inline constexpr std::uint32_t KNT_MASK_KEYSTROKE = 256;

// Device types.
inline constexpr std::int32_t KNT_DEVICE_DETECT = -1;
inline constexpr std::int32_t KNT_DEVICE_CLASSIC_A = 1;
inline constexpr std::int32_t KNT_DEVICE_CLASSIC_B = 2;
inline constexpr std::int32_t KNT_DEVICE_NOVA = 13;

// Protocol ids of the transports.
inline constexpr std::int32_t KNT_PROTOCOL_MAGELLAN = 10;
inline constexpr std::int32_t KNT_PROTOCOL_VELOCITY = 25;
inline constexpr std::int32_t KNT_PROTOCOL_SHARED_MEMORY = 30;
inline constexpr std::int32_t KNT_PROTOCOL_KEYBOARD = 50;

// Handles and windows travel as 32-bit ids of the platform layer; 0 is "none".
using KntHandle = std::uint32_t;
using KntWindow = std::uint32_t;

inline constexpr std::size_t KNT_EVENT_SIZE = 5124;
inline constexpr std::size_t KNT_EVENT_HEADER_SIZE = 48;
inline constexpr std::size_t KNT_EVENT_DATA_SIZE = 5120;
static_assert(sizeof(KntEvent) == KNT_EVENT_SIZE);
static_assert(offsetof(KntEvent, rest) == KNT_EVENT_HEADER_SIZE);

// The raw data area of exception, out-of-band and keystroke events: everything from offset 4,
// overlaying the header fields from buttonLast on.
inline std::span<unsigned char, KNT_EVENT_DATA_SIZE> knt_event_data(KntEvent& event) {
    return std::span<unsigned char, KNT_EVENT_DATA_SIZE>(
        reinterpret_cast<unsigned char*>(&event) + 4, KNT_EVENT_DATA_SIZE);
}
inline std::span<const unsigned char, KNT_EVENT_DATA_SIZE> knt_event_data(const KntEvent& event) {
    return std::span<const unsigned char, KNT_EVENT_DATA_SIZE>(
        reinterpret_cast<const unsigned char*>(&event) + 4, KNT_EVENT_DATA_SIZE);
}

// Orientation events carry 1 (right-handed) or 0 (left-handed) at offset 4.
inline std::int32_t knt_event_orientation(const KntEvent& event) {
    return static_cast<std::int32_t>(event.buttonLast);
}
inline void knt_set_event_orientation(KntEvent& event, std::int32_t orientation) {
    event.buttonLast = static_cast<std::uint32_t>(orientation);
}

// One step of a keystroke script.
inline constexpr std::uint8_t TL_KEY_UP = 2;
inline constexpr std::uint8_t TL_KEY_DOWN = 3;
inline constexpr std::uint8_t TL_KEY_PAUSE = 4;
inline constexpr std::uint8_t TL_KEY_FUNCTION_FIRST = 5;  // function item N = kind - 4
inline constexpr std::uint8_t TL_KEY_FUNCTION_LAST = 36;

struct TlKeyEntry {
    std::uint8_t kind;
    std::uint8_t reserved[3];
    std::uint32_t value;    // virtual key, pause in ms, or the function item's parameter
    std::uint32_t keyData;  // bits 16-23 scan code, bit 24 extended key
};
static_assert(sizeof(TlKeyEntry) == 12);
static_assert(offsetof(TlKeyEntry, value) == 4);
static_assert(offsetof(TlKeyEntry, keyData) == 8);

struct TlKeyboardEventHeader {
    std::uint8_t flags;  // 0 for a valid script
    std::uint8_t reserved[3];
    std::uint32_t count;
    std::uint8_t reserved2[4];
};
static_assert(sizeof(TlKeyboardEventHeader) == 12);

// As many entries as fit in a keystroke event's data area.
inline constexpr std::uint32_t TL_MAX_EVENT_KEYS = 425;
// The most entries the keystroke synthesiser plays.
inline constexpr std::uint32_t TL_MAX_PLAYED_KEYS = 511;

struct TlKeyboardEvent {
    TlKeyboardEventHeader header;
    TlKeyEntry entries[TL_MAX_EVENT_KEYS];
};
static_assert(sizeof(TlKeyboardEvent) == 12 + 12 * 425);
static_assert(sizeof(TlKeyboardEvent) <= KNT_EVENT_DATA_SIZE);

// The overlapped-I/O record: five words, the last one the event handle it signals.
struct UdOverlapped {
    std::uint32_t internal;
    std::uint32_t internalHigh;
    std::uint32_t offset;
    std::uint32_t offsetHigh;
    KntHandle event;
};
static_assert(sizeof(UdOverlapped) == 20);

struct UdDeviceInfo {
    std::int32_t deviceType;  // 0 while no device is open
    std::int32_t numButtons;
    std::int32_t numDof;
    std::int32_t canBeep;
    char deviceName[128];
    char portName[128];  // "COM%d:"
    char firmware[128];
    std::int32_t versionMajor;
    std::int32_t versionMinor;
    std::int32_t orientation;  // 1 right-handed, 0 left-handed
    KntHandle waitHandle;
    KntHandle commHandle;
    UdOverlapped overlapped;
};
static_assert(sizeof(UdDeviceInfo) == 440);
static_assert(offsetof(UdDeviceInfo, deviceName) == 16);
static_assert(offsetof(UdDeviceInfo, portName) == 144);
static_assert(offsetof(UdDeviceInfo, firmware) == 272);
static_assert(offsetof(UdDeviceInfo, versionMajor) == 400);
static_assert(offsetof(UdDeviceInfo, orientation) == 408);
static_assert(offsetof(UdDeviceInfo, waitHandle) == 412);
static_assert(offsetof(UdDeviceInfo, commHandle) == 416);
static_assert(offsetof(UdDeviceInfo, overlapped) == 420);

struct UdDriverVersion {
    std::int32_t major;
    std::int32_t minor;
    std::int32_t build;
    char name[128];
    char date[128];
};
static_assert(sizeof(UdDriverVersion) == 268);
static_assert(offsetof(UdDriverVersion, name) == 12);
static_assert(offsetof(UdDriverVersion, date) == 140);

inline constexpr UdDriverVersion knt_driver_version() {
    UdDriverVersion version{9, 2, 21, {}, {}};
    constexpr char name[] = "Kinetra Driver";
    constexpr char date[] = "Sept 4, 2000";
    for (std::size_t i = 0; i < sizeof(name); ++i) version.name[i] = name[i];
    for (std::size_t i = 0; i < sizeof(date); ++i) version.date[i] = date[i];
    return version;
}

inline constexpr std::size_t KNT_EXE_NAME_SIZE = 260;

struct UdConnectRequest {
    KntWindow window;
    std::uint32_t transportData;
    std::uint32_t processId;          // filled by the server
    char exeName[KNT_EXE_NAME_SIZE];  // filled by the server
    std::int32_t rawMotion;           // 0: the server scales motion by 32
};
static_assert(sizeof(UdConnectRequest) == 276);
static_assert(offsetof(UdConnectRequest, processId) == 8);
static_assert(offsetof(UdConnectRequest, exeName) == 12);
static_assert(offsetof(UdConnectRequest, rawMotion) == 272);
