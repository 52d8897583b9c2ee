// The server's options, found in the whole command line by substring search.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace motiond {

inline constexpr std::size_t kMaxProtocols = 10;

struct Options {
    bool quiet = false;
    bool shutdown = false;
    bool log = false;
    std::array<std::int32_t, kMaxProtocols> protocols{};
    std::size_t protocolCount = 0;  // 0: every protocol is allowed
    std::int32_t comPort = -1;      // -1: the configured port
    std::int32_t deviceType = -1;   // -1: the configured type, or detect
    std::int32_t eventsPerSecond = -1;
};

// `text` is the whole command line, program path included. Options may stand anywhere and
// in any order; case matters.
Options parse_command_line(std::string_view text);

// The arguments joined by single blanks, as one command line.
std::string join_command_line(int argc, char** argv);

}  // namespace motiond
