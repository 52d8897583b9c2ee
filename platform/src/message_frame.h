// The frames that carry window messages between processes over a window socket. Little-endian,
// one frame per SOCK_SEQPACKET packet, a 36-byte header followed by the copy-data payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat::detail {

inline constexpr std::uint32_t kFrameMagic = 0x314D4E4B;  // "KNM1"
inline constexpr std::size_t kFrameHeaderSize = 36;

enum class FrameKind : std::uint16_t { post = 1, send = 2, reply = 3 };

// Reply flags.
inline constexpr std::uint16_t kReplyNoWindow = 1;

struct Frame {
    FrameKind kind = FrameKind::post;
    std::uint16_t flags = 0;
    std::uint32_t sequence = 0;  // matches a reply to its send; 0 for posts
    std::uint32_t window = 0;
    std::uint32_t message = 0;
    std::uint32_t wparam = 0;
    std::uint32_t lparam = 0;
    std::uint32_t extra = 0;             // copy-data code in a send, the answer in a reply
    std::span<const std::byte> payload;  // copy-data bytes (sends only)
    bool has_payload = false;            // a copy-data send, even with an empty payload
};

// Appends the encoded frame to `out` (cleared first).
void encode_frame(const Frame& frame, std::vector<std::byte>& out);

// Decodes one whole packet. On failure nullopt and `error` says why; the payload span points
// into `packet`.
std::optional<Frame> decode_frame(std::span<const std::byte> packet, std::size_t max_payload,
                                  std::string& error);

}  // namespace plat::detail
