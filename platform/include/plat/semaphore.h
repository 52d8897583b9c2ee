// Named counting semaphores shared by the processes of one user. A semaphore handle can be
// waited on together with other handles (wait_for_handles); a successful wait takes one count.
// A release, and a wait that finds a count, make no system call unless a waiter sleeps. A
// semaphore that no process holds a handle of any more starts afresh.
#pragma once

#include <string_view>

#include "plat/handle.h"

namespace plat {

inline constexpr int kMaxSemaphoreCount = 4096;

// Creates the semaphore with `initial` counts (0 <= initial <= maximum <= kMaxSemaphoreCount),
// or opens it when a process has it open already; then the existing counts and maximum stay
// and `*existed` (when given) is set. kNoHandle on failure (see last_error()).
Handle create_semaphore(std::string_view name, int initial, int maximum, bool* existed = nullptr);

// Opens a semaphore that a process has open; ENOENT when none has.
Handle open_semaphore(std::string_view name);

// Adds `count` (>= 1). Fails with EOVERFLOW, and adds nothing, when the count would exceed the
// maximum. `*previous` (when given) receives the count before the release.
bool release_semaphore(Handle semaphore, int count = 1, int* previous = nullptr);

}  // namespace plat
