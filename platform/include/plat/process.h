// Processes: starting programs without a shell, waiting for them, and what runs under an id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/handle.h"

namespace plat {

using ProcessId = std::uint32_t;

// Where a started program's standard input and output come from: descriptors of the caller
// (set up as the child's 0 and 1; the caller keeps its own), or, at -1, this process's own.
// `null_input` gives the child /dev/null as its input instead.
struct SpawnOptions {
    int input_fd = -1;
    int output_fd = -1;
    bool null_input = false;
};

// Starts the program file `program` (a path; no search, no shell) with `args` as its
// arguments after argv[0] and this process's environment. The handle is signalled once the
// process has ended, so it can be waited on with other handles. kNoHandle on failure.
// Closing the handle of a process that still runs leaves it running (it is reaped when it ends).
Handle spawn_process(const std::string& program, const std::vector<std::string>& args,
                     const SpawnOptions& options = {});

// A desktop helper (a dialog program, the opener) by its name: the first executable file of
// that name in the absolute folders of PATH (/usr/bin:/bin without PATH). Relative entries are
// skipped, so the current folder never decides what runs. Empty when there is none or `name`
// holds a '/'.
std::string find_program(std::string_view name);

// The process behind a handle from spawn_process; 0 for another handle.
ProcessId process_id(Handle process);

// Waits up to `timeout_ms` (negative: for ever) for the process to end and returns its exit
// code: 0-255, or 128 + the signal that killed it. nullopt on timeout or failure.
std::optional<int> wait_for_process(Handle process, int timeout_ms);

// A handle signalled once the process with that id has ended, to wait for a process this one
// did not start beside other handles (process_id and wait_for_process do not take it). It
// stands for the process that has the id now: whoever got the id from elsewhere checks
// afterwards that it still names the process meant. kNoHandle (last_error ESRCH) when no
// process has the id.
Handle open_process_end(ProcessId pid);

ProcessId current_process_id();

// Whether a process with that id exists and has not ended.
bool process_alive(ProcessId pid);

// The executable file of a process (resolved, absolute), and its base name. Empty when the
// process has ended or its executable cannot be read (another user's process).
std::string process_executable_path(ProcessId pid);
std::string process_executable_name(ProcessId pid);

// Raises the calling thread to the highest normal priority this user may set, bounded so as
// not to starve the desktop; never fails (a thread that may not be raised stays as it is).
// Returns the thread's nice value afterwards.
int raise_thread_priority();

}  // namespace plat
