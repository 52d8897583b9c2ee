// A toolkit's event loop joined to a thread's waits: while the thread waits for its window
// messages, the toolkit's descriptors are watched in the same poll and its work runs when
// nothing of the caller's is ready, so the thread never spins and never sleeps past the
// toolkit's next deadline.
#pragma once

#include <poll.h>

#include <span>
#include <vector>

namespace plat {

struct WaitHook {
    // Appends the descriptors to watch and may lower `timeout_ms` (-1: no deadline of its own).
    void (*prepare)(std::vector<pollfd>& fds, int& timeout_ms);
    // After every poll that followed a prepare: the hook's descriptors with their results.
    // `run` is false when a handle or a message of the caller is ready: the caller's work
    // comes first and the hook's ready work waits for the next round.
    void (*complete)(std::span<const pollfd> fds, bool run);
};

// Installs a hook for the waits of the calling thread that also wait for window messages;
// nullptr removes it. A wait started from inside the hook's own work does not call it again.
void set_wait_hook(const WaitHook* hook);

}  // namespace plat
