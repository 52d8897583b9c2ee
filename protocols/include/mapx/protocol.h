// The shared-memory protocol between the driver's mapxport layer and the client input library:
// names of the shared objects, the request area, the connection maps with their event rings,
// request codes and the registered message. Both sides include this header; every layout here
// crosses a process boundary.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mapx {

// Named objects of the user (the platform layer keeps them per user, mode 0600).
inline constexpr char kDriverLock[] = "KinetraDvrLock";  // driver start and stop
inline constexpr char kClientLock[] = "KinetraAppLock";  // one request at a time
inline constexpr char kDriverPoke[] = "KinetraDvrPoke";  // a request waits
inline constexpr char kClientPoke[] = "KinetraAppPoke";  // the reply is there
inline constexpr char kRequestAreaName[] = "KinetraMemMap";
// Held by the serving driver for its whole life: a stamp left by a driver that died is stale.
inline constexpr char kServingLock[] = "KinetraDvrServing";
inline constexpr char kMessageName[] = "KinetraMessage00";
// The class of the driver's window: its owner is the driver's process, which clients watch.
inline constexpr char kDriverWindowClass[] = "Kinetra Driver Class";

inline constexpr std::size_t kDataSize = 512;
inline constexpr std::size_t kRingSize = 1800;
inline constexpr int kMaxConnections = 100;

// "KinetraMemMap00" to "KinetraMemMap99".
inline std::string connection_map_name(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d", kRequestAreaName, index);
    return name;
}

// The request area, 528 bytes of little-endian words.
struct RequestArea {
    std::uint32_t stamp;       // 0: no driver; else the serving driver's start (s since 1970)
    std::int32_t code;         // request code; then the reply status
    std::int32_t replyWanted;  // 0: no reply
    std::uint32_t length;      // of the request data; then of the reply data
    std::uint8_t data[kDataSize];
};
static_assert(sizeof(RequestArea) == 528);
static_assert(offsetof(RequestArea, code) == 4);
static_assert(offsetof(RequestArea, replyWanted) == 8);
static_assert(offsetof(RequestArea, length) == 12);
static_assert(offsetof(RequestArea, data) == 16);

// One connection's map, 1808 bytes: the driver writes records into the ring and advances
// `write`; the client reads them and advances `read`. Free space is (read - write - 1) mod size.
struct ConnectionMap {
    std::uint32_t write;
    std::uint32_t read;
    std::uint8_t ring[kRingSize];
};
static_assert(sizeof(ConnectionMap) == 1808);
static_assert(offsetof(ConnectionMap, read) == 4);
static_assert(offsetof(ConnectionMap, ring) == 8);

// A ring record: this header, then `length` bytes of the event record; both wrap at the end.
struct RecordHeader {
    std::uint16_t sequence;  // never 0
    std::uint16_t length;    // 48 (button, motion, combo, zero) or 5124
};
static_assert(sizeof(RecordHeader) == 4);

// Word access to the shared pages: the other process may change them at any moment.
inline std::uint32_t load(const std::uint32_t& word) {
    return std::atomic_ref<const std::uint32_t>(word).load(std::memory_order_acquire);
}
inline void store(std::uint32_t& word, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_release);
}
inline std::int32_t load(const std::int32_t& word) {
    return std::atomic_ref<const std::int32_t>(word).load(std::memory_order_acquire);
}
inline void store(std::int32_t& word, std::int32_t value) {
    std::atomic_ref<std::int32_t>(word).store(value, std::memory_order_release);
}

// Request codes.
enum Request : std::int32_t {
    kTransportParameters = 2,
    kVersionCheck = 3,
    kShutdownDriver = 4,
    kGetNumDevices = 101,
    kGetDevicePort = 103,
    kGetDriverInfo = 104,
    kGetDataRate = 105,
    kGetSensitivity = 106,
    kGetTuning = 107,
    kGetDataMode = 108,
    kSetDataMode = 109,
    kIgnored110 = 110,
    kIgnored111 = 111,
    kIgnored112 = 112,
    kOpen = 113,
    kClose = 114,
    kWrite = 115,
    kConverse = 116,
    kBeep = 118,
    kRezero = 119,
    kGrabDevice = 120,
    kReleaseDevice = 121,
    kGetDeviceInfo = 122,
    kGetUiMode = 123,
    kSetUiMode = 124,
    kFlushQueue = 201,
};

// Reply statuses in the code word.
inline constexpr std::int32_t kReplyPresent = 1;
inline constexpr std::int32_t kReplyUnderflow = -13;
inline constexpr std::int32_t kReplyUnknownCode = -14;
inline constexpr std::int32_t kReplyMissing = -16;

// The version a client announces with request 3.
inline constexpr std::int32_t kProtocolMajor = 1;
inline constexpr std::int32_t kProtocolMinor = 0;

// The beep pattern by which a client asks for raw (unscaled) motion instead of a beep.
inline constexpr char kRawMotionPattern[] = "Q\rJC?\rOO?\rL";

// Open reply, 20 bytes.
struct OpenReply {
    std::int32_t status;
    std::uint32_t handle;  // a token the driver maps to its record; 0 on failure
    std::int32_t zero;
    std::int32_t index;     // of the connection map; -1 when none could be made
    std::uint32_t message;  // the registered message number; 0 on failure
};
static_assert(sizeof(OpenReply) == 20);

// Device information reply (request 122), 148 bytes.
struct DeviceInfoReply {
    std::int32_t status;
    std::int32_t deviceType;
    std::int32_t numButtons;
    std::int32_t numDof;
    std::int32_t canBeep;
    char firmware[128];
};
static_assert(sizeof(DeviceInfoReply) == 148);

// Driver information reply (request 104), 272 bytes: 0 then the driver's version record.
inline constexpr std::size_t kDriverInfoReplySize = 272;

// Window messages (the registered message), wparam and lparam.
inline constexpr std::uint32_t kEventWParam = 0xFF00;       // + connection index: event, overflow
inline constexpr std::uint32_t kFlushLParam = 0xFE0000;     // + sequence; wparam: index
inline constexpr std::uint32_t kShutdownLParam = 0xFF0000;  // wparam: index
constexpr std::uint32_t event_lparam(std::int32_t type, std::uint16_t sequence) {
    return static_cast<std::uint32_t>(type) * 65536u + sequence;
}

// Record length and the room an event needs before it may be written whole.
inline constexpr std::size_t kShortRecord = 48;
inline constexpr std::size_t kLongRecord = 5124;

}  // namespace mapx
