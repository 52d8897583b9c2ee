// Waiting for several handles, and optionally for the thread's window messages, at once.
#pragma once

#include <cstddef>
#include <span>

#include "plat/handle.h"

namespace plat {

inline constexpr int kInfinite = -1;

enum class WaitStatus { signaled, message, descriptor, timeout, failed };

struct WaitResult {
    WaitStatus status;
    std::size_t index;  // the signalled handle's position when status is signaled
};

// A descriptor of another event source (a toolkit's) waited on beside the handles.
struct WaitDescriptor {
    int fd;
    short events;  // poll(2) events
    short ready;   // poll(2)'s answer, filled by the wait
};

// Waits until one of the handles is signalled (the lowest position wins when several are),
// until a window message is queued for this thread (when `messages` is set), until one of the
// descriptors is ready (status descriptor, with every descriptor's `ready` filled), or until
// the timeout in milliseconds runs out. Handles come first, then messages, then descriptors.
// A signalled auto-reset event or semaphore is taken by the wait. An unknown handle fails the
// wait with last_error() EBADF.
WaitResult wait_for_handles(std::span<const Handle> handles, int timeout_ms, bool messages = false,
                            std::span<WaitDescriptor> descriptors = {});

// Waits for one handle; true when it was signalled (and taken) within the timeout.
bool wait_for_handle(Handle handle, int timeout_ms);

}  // namespace plat
