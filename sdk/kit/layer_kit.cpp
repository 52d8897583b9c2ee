// The layer kit's functions: thin, checked calls of the platform layer for layers built
// outside the suite.
#include "knt/layer_kit.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string_view>

#include "knt/records.h"
#include "knt/status.h"
#include "plat/event.h"
#include "plat/handle.h"
#include "plat/serial.h"

// Handles pass unchanged between the kit's answers and the platform layer (KntKitOpenPort returns
// the platform's port as its own handle), so both types must be four bytes wide.
static_assert(sizeof(KntKitHandle) == sizeof(KntHandle) && sizeof(KntKitHandle) == 4);

namespace {

// Runs a call; a throw becomes `failure` with ENOMEM, since nothing may leave the library.
template <typename Result, typename Body>
Result guarded(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        // Setting ENOMEM means KntKitLastError still has an answer after a throw, and the caller
        // gets the documented failure value.
        plat::set_last_error(ENOMEM);
        return failure;
    }
}

std::int32_t status(bool ok) {
    return ok ? UD_OK : UD_ERROR;
}

// How much of a caller's buffer a port call may use, at most 1 GiB so that the count fits the
// answer; nothing (EINVAL) for a missing buffer of some size.
std::optional<std::uint32_t> buffer_length(const void* buffer, std::uint32_t size) {
    // A null buffer with size 0 passes and yields an empty span, so such a call reads or writes
    // nothing.
    if (!buffer && size > 0) {
        plat::set_last_error(EINVAL);
        return std::nullopt;
    }
    // The cap keeps the byte count within int32: size 0xFFFFFFFF becomes 1073741824, so the cast
    // of the answer can never turn a large count into a negative one.
    return std::min<std::uint32_t>(size, 1u << 30);
}

}  // namespace

extern "C" {

KntKitHandle KntKitCreateEvent(std::int32_t manualReset, std::int32_t initiallySet) {
    return guarded<KntKitHandle>(0, [&] { return plat::create_event(manualReset, initiallySet); });
}

std::int32_t KntKitSetEvent(KntKitHandle event) {
    return guarded<std::int32_t>(UD_ERROR, [&] { return status(plat::set_event(event)); });
}

std::int32_t KntKitResetEvent(KntKitHandle event) {
    return guarded<std::int32_t>(UD_ERROR, [&] { return status(plat::reset_event(event)); });
}

std::int32_t KntKitCloseHandle(KntKitHandle handle) {
    return guarded<std::int32_t>(UD_ERROR, [&] {
        if (plat::close_handle(handle)) return UD_OK;
        // The error number of a failed close becomes EBADF, whatever the platform recorded.
        plat::set_last_error(EBADF);
        return UD_ERROR;
    });
}

KntKitHandle KntKitOpenPort(const char* portName, std::uint32_t baud) {
    return guarded<KntKitHandle>(0, [&]() -> KntKitHandle {
        // Bad arguments are refused before serial_open, so no port is opened and then left behind.
        if (!portName || baud == 0) {
            plat::set_last_error(EINVAL);
            return 0;
        }
        const plat::Handle port = plat::serial_open(std::string_view(portName));
        // serial_open's own error number stays for KntKitLastError.
        if (port == plat::kNoHandle) return 0;
        plat::SerialSettings settings;
        settings.baud = baud;
        if (!plat::serial_configure(port, settings)) {
            // The configure error is saved before serial_close, which may overwrite it, and then
            // restored so the caller sees why configuring failed.
            const int error = plat::last_error();
            plat::serial_close(port);
            plat::set_last_error(error);
            return 0;
        }
        return port;
    });
}

KntKitHandle KntKitPortInputHandle(KntKitHandle port) {
    return guarded<KntKitHandle>(0, [&] { return plat::serial_input_handle(port); });
}

std::int32_t KntKitReadPort(KntKitHandle port, void* buffer, std::uint32_t size) {
    return guarded<std::int32_t>(-1, [&]() -> std::int32_t {
        const auto length = buffer_length(buffer, size);
        if (!length) return -1;
        return static_cast<std::int32_t>(
            plat::serial_read(port, std::span(static_cast<unsigned char*>(buffer), *length)));
    });
}

std::int32_t KntKitWritePort(KntKitHandle port, const void* bytes, std::uint32_t size) {
    return guarded<std::int32_t>(-1, [&]() -> std::int32_t {
        const auto length = buffer_length(bytes, size);
        if (!length) return -1;
        return static_cast<std::int32_t>(
            plat::serial_write(port, std::span(static_cast<const unsigned char*>(bytes), *length)));
    });
}

std::int32_t KntKitPortLost(KntKitHandle port) {
    // A throw answers 1, so the layer treats the port as hung up and answers UD_NOT_OPEN.
    return guarded<std::int32_t>(1, [&] { return plat::serial_lost(port) ? 1 : 0; });
}

std::int32_t KntKitClosePort(KntKitHandle port) {
    return guarded<std::int32_t>(UD_ERROR, [&] { return status(plat::serial_close(port)); });
}

// Unlike the other calls, this one is not guarded; it only reports the calling thread's last error
// number.
std::int32_t KntKitLastError(void) {
    return plat::last_error();
}

}  // extern "C"
