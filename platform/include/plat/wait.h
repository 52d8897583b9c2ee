// Waiting for several handles, and optionally for the thread's window messages, at once.
#pragma once

#include <cstddef>
#include <span>

#include "plat/handle.h"

namespace plat {

inline constexpr int kInfinite = -1;

enum class WaitStatus { signaled, message, timeout, failed };

struct WaitResult {
    WaitStatus status;
    std::size_t index;  // the signalled handle's position when status is signaled
};

// Waits until one of the handles is signalled (the lowest position wins when several are),
// until a window message is queued for this thread (when `messages` is set), or until the
// timeout in milliseconds runs out. A signalled auto-reset event or semaphore is taken by the
// wait. An unknown handle fails the wait with last_error() EBADF.
WaitResult wait_for_handles(std::span<const Handle> handles, int timeout_ms, bool messages = false);

// Waits for one handle; true when it was signalled (and taken) within the timeout.
bool wait_for_handle(Handle handle, int timeout_ms);

}  // namespace plat
