// The message endpoint the library keeps for a connection opened without a window of the
// program's own: a platform window of the opening thread, and the descriptor that becomes
// readable when the driver posted to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "plat/message.h"
#include "plat/window.h"

namespace mxclient {

class Endpoint {
  public:
    // A window of the calling thread; nullopt when none can be made.
    static std::optional<Endpoint> create(std::string_view title);

    Endpoint(Endpoint&& other) noexcept;
    Endpoint& operator=(Endpoint&& other) noexcept;
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    ~Endpoint();

    plat::Window window() const { return window_; }
    int fd() const { return fd_; }
    // Takes every message queued for the thread (the endpoint's thread has no other windows);
    // those of the endpoint's window, in order.
    std::vector<plat::Message> drain() const;

  private:
    Endpoint(plat::Window window, int fd) : window_(window), fd_(fd) {}
    plat::Window window_ = plat::kNoWindow;
    int fd_ = -1;
};

}  // namespace mxclient
