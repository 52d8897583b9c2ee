/*
 * Helpers shared by the thread queue and its outgoing connections. They add or change epoll
 * watches keyed by a 64-bit id, check a socket for hang-up without blocking, and test whether a
 * path lies directly inside a directory. They also read a socket peer's credentials and hold one
 * log limit for malformed frames.
 */
#include "message_io.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

namespace plat::detail {

void add_watch(int epoll, int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    // `epoll_wait` hands this id back, and it is how the queue tells the descriptors apart.
    event.data.u64 = id;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
}

void change_watch(int epoll, int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    ::epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event);
}

bool hung_up(int fd) {
    pollfd pfd{fd, POLLRDHUP, 0};
    // A zero timeout makes this a check without waiting. A 0-byte read from a live peer shows none
    // of these bits, so it does not count as a hang-up.
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool inside(std::string_view path, std::string_view dir) {
    // With dir "/run/x", "/run/x/sock" is inside, but "/run/xy/sock" and "/run/x" itself are not.
    return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

std::optional<PeerCredentials> peer_credentials(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
    return PeerCredentials{cred.uid, cred.pid};
}

LogLimit& malformed_log() {
    // A function-local static is built once on first use and shared by every thread. All callers
    // draw on the same rate budget.
    static LogLimit limit;
    return limit;
}

}  // namespace plat::detail
