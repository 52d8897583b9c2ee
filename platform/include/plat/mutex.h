// Named mutexes shared by the processes of one user. A mutex belongs to the thread that took
// it; when that thread ends (its process killed, say) while holding it, the mutex can be taken
// again at once and the next taker is told it was abandoned. A mutex that no process holds a
// handle of any more starts afresh. Taking and giving up a free mutex makes no system call.
#pragma once

#include <string_view>

#include "plat/handle.h"

namespace plat {

enum class LockResult {
    acquired,
    abandoned,  // acquired, but its last owner ended without releasing it
    timeout,
    failed,  // see last_error()
};

// Creates the mutex, or opens it when it exists; not owned. Every handle of one name in a
// process refers to the same mutex. kNoHandle on failure (see last_error()).
Handle create_mutex(std::string_view name);

// Takes the mutex within `timeout_ms` (a negative timeout, kInfinite, waits for ever). The owning
// thread may take it again; each take needs its own unlock_mutex.
LockResult lock_mutex(Handle mutex, int timeout_ms);

// Gives up one take; false (EPERM) when the calling thread does not own the mutex.
bool unlock_mutex(Handle mutex);

// A mutex can also be passed to wait_for_handles, which takes it when it is free; there it is
// polled about every millisecond, so prefer lock_mutex for a mutex waited for alone.

}  // namespace plat
