/*
 * Wraps a platform window made on the calling thread together with that thread's message-queue
 * descriptor. create yields both or nothing, a move hands the window over and leaves the source
 * empty, and drain cuts the thread's queue down to this window's messages.
 */
#include "endpoint.h"

#include <utility>

namespace mxclient {
namespace {
constexpr char kClass[] = "Kinetra Client Endpoint";
}

std::optional<Endpoint> Endpoint::create(std::string_view title) {
    // The result is ignored, so a second endpoint reuses the class already registered.
    plat::register_window_class(kClass, plat::default_window_proc);  // false: already there
    const plat::Window window = plat::create_window(kClass, title);
    if (window == plat::kNoWindow) return std::nullopt;
    const int fd = plat::message_queue_fd();
    if (fd < 0) {
        // Destroyed here because no Endpoint owns the window yet.
        plat::destroy_window(window);
        return std::nullopt;
    }
    return Endpoint(window, fd);
}

Endpoint::Endpoint(Endpoint&& other) noexcept
    : window_(std::exchange(other.window_, plat::kNoWindow)), fd_(std::exchange(other.fd_, -1)) {}

Endpoint& Endpoint::operator=(Endpoint&& other) noexcept {
    if (this != &other) {
        if (window_ != plat::kNoWindow) plat::destroy_window(window_);
        window_ = std::exchange(other.window_, plat::kNoWindow);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Endpoint::~Endpoint() {
    if (window_ != plat::kNoWindow) plat::destroy_window(window_);
}

std::vector<plat::Message> Endpoint::drain() const {
    std::vector<plat::Message> taken;
    plat::Message m;
    while (plat::peek_message(m))
        if (m.window == window_) taken.push_back(m);
    return taken;
}

}  // namespace mxclient
