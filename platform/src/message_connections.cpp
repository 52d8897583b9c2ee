// The calling thread's connections to other endpoints: routes from windows to sockets, posts,
// sends waiting for their replies, and the notices and hang-ups that retire routes.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "message_io.h"
#include "message_queue.h"
#include "plat/handle.h"

namespace plat::detail {
namespace {

constexpr int kSendBufferBytes = 1 << 20;

}  // namespace

// A route names the connection by its socket path; the connection is closed with the last
// route through it, so that windows that come and go leave no descriptors behind.
void ThreadQueue::drop_route(Window window) {
    auto it = routes_.find(window);
    if (it == routes_.end()) return;
    std::string path = std::move(it->second);
    routes_.erase(it);
    for (const auto& [other, other_path] : routes_)
        if (other_path == path) return;
    auto connection = outgoing_.find(path);
    if (connection == outgoing_.end()) return;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection->second.fd.get(), nullptr);
    outgoing_ids_.erase(connection->second.id);
    outgoing_.erase(connection);
}

void ThreadQueue::drop_outgoing(std::string path) {
    ++peers_lost_;
    std::erase_if(routes_, [&](const auto& route) { return route.second == path; });
    auto connection = outgoing_.find(path);
    if (connection == outgoing_.end()) return;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection->second.fd.get(), nullptr);
    outgoing_ids_.erase(connection->second.id);
    outgoing_.erase(connection);
}

bool ThreadQueue::read_outgoing(int fd) {
    // Routes named by notices are dropped after the reading: dropping the last one closes `fd`.
    std::vector<Window> gone;
    const bool open = read_replies(fd, gone);
    for (Window window : gone) {
        ++peers_lost_;
        drop_route(window);
    }
    return open;
}

bool ThreadQueue::read_replies(int fd, std::vector<Window>& gone) {
    std::array<std::byte, kFrameHeaderSize + 16> packet;
    for (;;) {
        ssize_t n = ::recv(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0 && hung_up(fd)) return false;
        std::string error;
        auto frame =
            static_cast<std::size_t>(n) <= packet.size()
                ? decode_frame(std::span(packet.data(), static_cast<std::size_t>(n)), 0, error)
                : std::nullopt;
        if (!frame || frame->kind != FrameKind::reply) {
            malformed_log().write("dropped a malformed reply: " +
                                  (error.empty() ? std::string("not a reply") : error));
            continue;
        }
        if (frame->sequence == 0) {  // a notice: the window is gone from that endpoint
            if (frame->flags & kReplyNoWindow) gone.push_back(frame->window);
            continue;
        }
        // The answer to a send still waited for; an answer that came too late is dropped.
        if (auto awaited = replies_.find(frame->sequence); awaited != replies_.end())
            awaited->second = *frame;
    }
}

int ThreadQueue::outgoing(const RegistryDir& dir, Window window) {
    if (auto route = routes_.find(window);
        route != routes_.end() && inside(route->second, dir.path())) {
        if (auto it = outgoing_.find(route->second); it != outgoing_.end())
            return it->second.fd.get();
    }
    auto record = live_window(dir, window);
    if (!record) {
        drop_route(window);
        set_last_error(ESRCH);
        return -1;
    }
    std::string path = socket_path(dir, record->endpoint);
    if (path.empty()) {
        set_last_error(ENAMETOOLONG);
        return -1;
    }
    drop_route(window);
    routes_[window] = path;
    if (auto it = outgoing_.find(path); it != outgoing_.end()) return it->second.fd.get();
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        routes_.erase(window);
        live_window(dir, window);  // clears the files of an owner that just died
        set_last_error(ESRCH);
        return -1;
    }
    auto cred = peer_credentials(fd.get());
    if (!cred || cred->uid != ::getuid()) {
        std::fprintf(stderr, "kntplatform: window %08x is served by another user; refused\n",
                     window);
        routes_.erase(window);
        set_last_error(EACCES);
        return -1;
    }
    int size = kSendBufferBytes;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    int raw = fd.get();
    std::uint64_t id = next_outgoing_id_++;
    // Watched for hang-ups and notices: a peer that goes away takes its routes with it.
    add_watch(epoll_.get(), raw, id, EPOLLIN | EPOLLRDHUP);
    outgoing_ids_.emplace(id, path);
    outgoing_.emplace(path, Outgoing{std::move(fd), id});
    return raw;
}

std::optional<bool> ThreadQueue::post_cached(Window window, const Frame& frame) {
    auto route = routes_.find(window);
    if (route == routes_.end()) return std::nullopt;
    auto connection = outgoing_.find(route->second);
    if (connection == outgoing_.end()) return std::nullopt;
    encode_frame(frame, out_);
    if (::send(connection->second.fd.get(), out_.data(), out_.size(),
               MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
        return true;
    if (errno == EAGAIN) {
        set_last_error(EAGAIN);
        return false;
    }
    drop_outgoing(route->second);
    return std::nullopt;
}

bool ThreadQueue::post_remote(const RegistryDir& dir, Window window, const Frame& frame) {
    int fd = outgoing(dir, window);
    if (fd < 0) return false;
    encode_frame(frame, out_);
    if (::send(fd, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
    int error = errno;
    if (error == EAGAIN) {
        set_last_error(EAGAIN);
        return false;
    }
    if (auto route = routes_.find(window); route != routes_.end()) drop_outgoing(route->second);
    live_window(dir, window);
    set_last_error(ESRCH);
    return false;
}

bool ThreadQueue::wait_io(int fd, short events, Clock::time_point deadline, bool infinite) {
    for (;;) {
        dispatch_sends();
        int timeout = -1;
        if (!infinite) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd fds[2] = {{fd, events, 0}, {epoll_.get(), POLLIN, 0}};
        int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) return false;
        if (n > 0 && fds[1].revents) serve_incoming(true, 0);
        // The thread's loop may have read what the caller waits for (a reply on a connection
        // it also watches), so the caller looks again after either.
        if (n > 0) return true;
    }
}

std::optional<LResult> ThreadQueue::send_remote(const RegistryDir& dir, Window window, Frame frame,
                                                int timeout_ms) {
    // A duplicate: a procedure called while waiting may drop the cached connection.
    int cached = outgoing(dir, window);
    if (cached < 0) return std::nullopt;
    UniqueFd connection(::fcntl(cached, F_DUPFD_CLOEXEC, 0));
    int fd = connection.get();
    if (fd < 0) {
        set_last_error(errno);
        return std::nullopt;
    }
    frame.kind = FrameKind::send;
    frame.sequence = next_sequence_++;
    if (next_sequence_ == 0) next_sequence_ = 1;
    encode_frame(frame, out_);
    std::vector<std::byte> request = out_;  // out_ is reused by replies sent while waiting
    const bool infinite = timeout_ms < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout_ms);
    // Whoever reads the connection first (this wait or the thread's loop inside it) files the
    // reply here.
    replies_[frame.sequence] = Frame{};
    struct Forget {
        std::unordered_map<std::uint32_t, Frame>& replies;
        std::uint32_t sequence;
        ~Forget() { replies.erase(sequence); }
    } forget{replies_, frame.sequence};
    auto gone = [&] {
        if (auto route = routes_.find(window); route != routes_.end()) drop_outgoing(route->second);
        live_window(dir, window);
        set_last_error(ESRCH);
        return std::nullopt;
    };
    while (::send(fd, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
        if (errno != EAGAIN) return gone();
        if (!wait_io(fd, POLLOUT, deadline, infinite)) {
            set_last_error(ETIMEDOUT);
            return std::nullopt;
        }
    }
    // A reply read just before the hang-up still counts.
    for (bool open = true;;) {
        const Frame& answer = replies_[frame.sequence];
        if (answer.kind == FrameKind::reply) {
            if (answer.flags & kReplyNoWindow) {
                drop_route(window);
                set_last_error(ESRCH);
                return std::nullopt;
            }
            return static_cast<LResult>(answer.extra);
        }
        if (!open) return gone();
        if (!wait_io(fd, POLLIN, deadline, infinite)) {
            set_last_error(ETIMEDOUT);
            return std::nullopt;
        }
        open = read_outgoing(fd);
    }
}

bool ThreadQueue::send_unwaited(const RegistryDir& dir, Window window, Frame frame) {
    frame.kind = FrameKind::send;
    // A sequence nobody waits for: read_replies drops its answer.
    frame.sequence = next_sequence_++;
    if (next_sequence_ == 0) next_sequence_ = 1;
    return post_remote(dir, window, frame);
}

bool ThreadQueue::wait_owner_gone(const RegistryDir& dir, Window window, int timeout_ms) {
    int cached = outgoing(dir, window);
    if (cached < 0) return last_error() == ESRCH;
    UniqueFd connection(::fcntl(cached, F_DUPFD_CLOEXEC, 0));
    if (!connection) {
        set_last_error(errno);
        return false;
    }
    const bool infinite = timeout_ms < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout_ms);
    for (;;) {
        if (!wait_io(connection.get(), POLLIN | POLLRDHUP, deadline, infinite)) {
            set_last_error(ETIMEDOUT);
            return false;
        }
        if (!read_outgoing(connection.get())) {
            if (auto route = routes_.find(window); route != routes_.end())
                drop_outgoing(route->second);
            return true;
        }
    }
}

}  // namespace plat::detail
