// A process's end as a descriptor: one home for the system call behind process handles and the
// window-owner watches.
#pragma once

#include <sys/types.h>

#include "unique_fd.h"

namespace plat::detail {

// A pidfd of `pid`, readable once the process has ended; invalid with errno set when the
// process is gone or the kernel has no pidfds.
UniqueFd open_pidfd(pid_t pid);

}  // namespace plat::detail
