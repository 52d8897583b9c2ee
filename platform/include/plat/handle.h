// Waitable handles: 32-bit ids in a per-process table, each backed by a file descriptor.
#pragma once

#include <cstdint>

namespace plat {

using Handle = std::uint32_t;
inline constexpr Handle kNoHandle = 0;

// Closes a handle of any kind; false when the id names no open handle.
bool close_handle(Handle handle);

// Whether the id names an open handle.
bool is_valid_handle(Handle handle);

// The descriptor behind a handle, for a toolkit's loop to watch; -1 for an unknown id.
int handle_fd(Handle handle);

// The error code of the last failing platform call on this thread (an errno value).
int last_error();
void set_last_error(int error);

}  // namespace plat
