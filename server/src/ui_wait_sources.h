// The user-interface layer's share of the server's one wait: each round asks the layer for its
// toolkit's descriptors and deadline, and hands them back with the wait's answers. The
// toolkit runs its ready work only when nothing of the server's own was ready.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "knt/layers.h"
#include "plat/wait.h"

namespace motiond {

class UiWaitSources {
  public:
    // Both exports or neither (a layer without a toolkit of its own).
    void bind(VelmoWaitSourcesFn sources, VelmoDispatchSourcesFn dispatch);
    void unbind() { bind(nullptr, nullptr); }

    // Begins a round: the wait's timeout, lowered to the toolkit's next deadline.
    int begin(int timeoutMs);
    // What the round's wait watches beside the server's handles.
    std::span<plat::WaitDescriptor> descriptors() { return descriptors_; }
    // Ends the round begun last with what woke the wait; true when it was the toolkit's alone
    // (its descriptors, or its deadline before the server's): then the server has nothing to do.
    bool end(plat::WaitStatus woke);

  private:
    VelmoWaitSourcesFn sources_ = nullptr;
    VelmoDispatchSourcesFn dispatch_ = nullptr;
    std::vector<VelmoWaitSource> records_;
    std::vector<plat::WaitDescriptor> descriptors_;
    bool open_ = false;          // a round was begun and not yet ended
    bool toolkitFirst_ = false;  // the toolkit's deadline decided the round's timeout
};

}  // namespace motiond
