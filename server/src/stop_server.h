// Stopping the running server from another motiond process.
#pragma once

#include "plat/window.h"

namespace motiond {

enum class StopResult { stopped, no_message, failed };

// Asks the server whose window is `running` to end and waits until its process has ended,
// following a restarted server's window a few times.
StopResult stop_running_server(plat::Window running);

// The program's exit code for that result.
int exit_code(StopResult result);

}  // namespace motiond
