// Where the per-user named objects (mutexes, semaphores, shared memory) live on disk.
#pragma once

#include <string>
#include <string_view>

namespace plat::detail {

// Whether `name` can name an object: 1 to 200 printable characters, no '/'.
bool valid_object_name(std::string_view name);

// `kind` + `name` inside the runtime directory; empty (last_error() set) when the name is
// invalid or the runtime directory is unusable.
std::string object_path(std::string_view kind, std::string_view name);

}  // namespace plat::detail
