// The VEZIDE window-message protocol between the velocity-controller transport and its
// clients: message names, the layout of the message words, requests and the registration
// record a client sends by copy-data to the driver's hidden window.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velx {

// Registered message names, in the order the driver registers them.
inline constexpr const char* kMotionMessage = "VEZIDEMOTION";    // driver -> client
inline constexpr const char* kZeroMessage = "VEZIDEZERO";        // driver -> client
inline constexpr const char* kButtonMessage = "VEZIDEBUTTON";    // driver -> client
inline constexpr const char* kStatusMessage = "VEZIDESTATUS";    // driver -> client
inline constexpr const char* kRequestMessage = "VEZIDEREQUEST";  // client -> driver

// The driver's hidden window, which takes registrations and requests.
inline constexpr const char* kDriverWindowClass = "Velocity Controller Driver Class";
inline constexpr const char* kDriverWindowTitle = "Velocity Controller Driver";

// Status messages: the type in bits 24-27 of lParam, a value in bits 0-11.
enum StatusType : std::uint32_t {
    kStatusDriverStarted = 0,  // broadcast at start; value: pulse period
    kStatusDriverEnding = 1,   // to every client when the driver ends
    kStatusPulsePeriod = 2,    // value: pulse period
    kStatusZoomFactor = 3,     // wParam: the float zoom-to-translate factor
    kStatusInCharge = 6,       // the client now receives the device
};
constexpr std::uint32_t status_lparam(std::uint32_t type, std::uint32_t value = 0) {
    return (type & 0xFu) << 24 | (value & 0xFFFu);
}
constexpr std::uint32_t status_type(std::uint32_t lparam) {
    return lparam >> 24 & 0xFu;
}
constexpr std::uint32_t status_value(std::uint32_t lparam) {
    return lparam & 0xFFFu;
}

inline constexpr std::uint32_t kPulsePeriod = 50;
inline constexpr std::uint32_t kZoomToTranslateOne = 0x3F800000;  // 1.0f

// The lParam of a zero message sent to a client that loses the driver.
inline constexpr std::uint32_t kLostToForeground = 1;  // chosen by foreground or background rule
inline constexpr std::uint32_t kLostToExclusive = 2;   // an exclusive client took it

// Requests: the code in bits 24-27 of lParam.
enum RequestCode : std::uint32_t {
    kRequestStatusText = 0,  // wParam: the client's window; answered by copy-data
    kRequestUnregister = 1,  // wParam: the client's process id
    kRequestBeep = 2,        // wParam: pattern characters 1-4; lParam bits 0-23: 5-7
    kRequestRezero = 3,
    kRequestReevaluate = 4,  // choose the client in charge again
};
constexpr std::uint32_t request_lparam(std::uint32_t code, std::uint32_t argument = 0) {
    return (code & 0xFu) << 24 | (argument & 0xFFFFFFu);
}
constexpr std::uint32_t request_code(std::uint32_t lparam) {
    return lparam >> 24 & 0xFu;
}

// Copy-data codes.
inline constexpr std::uint32_t kCopyRegister = 0;  // client -> driver: RegistrationRecord
inline constexpr std::uint32_t kCopyBeep = 2;      // client -> driver: a beep pattern
inline constexpr std::uint32_t kCopyStatusText = 0x736E466F;  // driver -> client: the status text
inline constexpr std::size_t kMaxCopyBeep = 20;

enum class ClientMode : std::int32_t {
    focus = 0,       // receives while its process owns the foreground window
    background = 1,  // receives when no focus client is in front; the most recent first
    exclusive = 2,   // receives whatever is in front; the first registered
    monitor = 3,     // receives everything the driver posts, beside the client in charge
};
inline constexpr std::int32_t kClientModeCount = 4;

struct RegistrationRecord {
    std::uint32_t reserved;   // not read
    std::uint32_t processId;  // the client's key; must own `window`
    std::uint32_t window;     // the window that receives the messages
    std::int32_t mode;        // a ClientMode
};
static_assert(sizeof(RegistrationRecord) == 16);
static_assert(offsetof(RegistrationRecord, processId) == 4);
static_assert(offsetof(RegistrationRecord, window) == 8);
static_assert(offsetof(RegistrationRecord, mode) == 12);

}  // namespace velx
