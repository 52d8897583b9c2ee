// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) as a waitable handle, so
// that a loop can run its orderly shutdown instead of being killed mid-way.
#pragma once

#include <string_view>

#include "plat/handle.h"

namespace plat {

// Installs handlers for SIGTERM, SIGINT and SIGHUP (once per process) and answers a handle
// that is signalled while such a signal waits to be taken. kNoHandle on failure.
Handle termination_signal_handle();

// Takes one waiting signal: its name ("SIGTERM", "SIGINT", "SIGHUP"), empty when none waits.
std::string_view take_termination_signal();

}  // namespace plat
