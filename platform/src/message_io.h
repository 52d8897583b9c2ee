// What the queue and its outgoing connections share: epoll keys, watches and socket checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "limited_log.h"

namespace plat::detail {

// Epoll keys of outgoing connections start here; incoming ones count up from 16 below it.
inline constexpr std::uint64_t kFirstOutgoingId = std::uint64_t{1} << 62;
// Watched processes: this plus the process id (below the outgoing connections' keys).
inline constexpr std::uint64_t kFirstOwnerId = std::uint64_t{1} << 61;

void add_watch(int epoll, int fd, std::uint64_t id, std::uint32_t events);
void change_watch(int epoll, int fd, std::uint64_t id, std::uint32_t events);

// Whether a socket's peer has hung up (a read of 0 bytes is also what an empty packet gives).
bool hung_up(int fd);

// Whether `path` names an entry of the directory `dir`.
bool inside(std::string_view path, std::string_view dir);

struct PeerCredentials {
    std::uint32_t uid = 0;
    std::int32_t pid = 0;
};
std::optional<PeerCredentials> peer_credentials(int fd);

// The lines about malformed frames and replies from peers.
LogLimit& malformed_log();

}  // namespace plat::detail
