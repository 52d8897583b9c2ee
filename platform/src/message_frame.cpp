/*
 * Serialises a `Frame` into one packet and parses a packet back into a `Frame`. A fixed 36-byte
 * little-endian header is followed by the copy-data bytes. `has_payload` travels as the top bit of
 * the flags word. Decoding checks the size, magic, kind, payload length and sequence before it
 * accepts a frame. Each rejection sets a readable reason and returns nullopt.
 */
#include "message_frame.h"

#include <cstring>

namespace plat::detail {
namespace {

// Flag bit of the wire header: the send carries copy-data.
constexpr std::uint16_t kHasPayload = 0x8000;

// These helpers write and read byte by byte, so the wire order is little-endian whatever the
// host's byte order or alignment.
void put16(std::byte* at, std::uint16_t value) {
    at[0] = static_cast<std::byte>(value & 0xFF);
    at[1] = static_cast<std::byte>(value >> 8);
}
void put32(std::byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}
std::uint16_t get16(const std::byte* at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(at[0]) |
                                      (std::to_integer<unsigned>(at[1]) << 8));
}
std::uint32_t get32(const std::byte* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::to_integer<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

}  // namespace

void encode_frame(const Frame& frame, std::vector<std::byte>& out) {
    // `assign` resizes and zero-fills, so a reused buffer keeps no bytes of an earlier frame.
    out.assign(kFrameHeaderSize + frame.payload.size(), std::byte{0});
    std::byte* p = out.data();
    std::uint16_t flags = frame.flags;
    // This bit is taken out again on decoding, so the receiver sees it only as `has_payload`.
    if (frame.has_payload) flags = static_cast<std::uint16_t>(flags | kHasPayload);
    // The layout runs: magic at 0, kind at 4, flags at 6, then six 32-bit fields from 8 to 28. The
    // payload length at 32 ends the 36-byte header.
    put32(p + 0, kFrameMagic);
    put16(p + 4, static_cast<std::uint16_t>(frame.kind));
    put16(p + 6, flags);
    put32(p + 8, frame.sequence);
    put32(p + 12, frame.window);
    put32(p + 16, frame.message);
    put32(p + 20, frame.wparam);
    put32(p + 24, frame.lparam);
    put32(p + 28, frame.extra);
    put32(p + 32, static_cast<std::uint32_t>(frame.payload.size()));
    if (!frame.payload.empty())
        std::memcpy(p + kFrameHeaderSize, frame.payload.data(), frame.payload.size());
}

std::optional<Frame> decode_frame(std::span<const std::byte> packet, std::size_t max_payload,
                                  std::string& error) {
    // Checked before any field is read, so no read goes past the packet.
    if (packet.size() < kFrameHeaderSize) {
        error = "short frame (" + std::to_string(packet.size()) + " bytes)";
        return std::nullopt;
    }
    const std::byte* p = packet.data();
    if (get32(p) != kFrameMagic) {
        error = "bad magic";
        return std::nullopt;
    }
    Frame frame;
    std::uint16_t kind = get16(p + 4);
    // Only 1 to 3 are accepted, the values of post, send and reply.
    if (kind < 1 || kind > 3) {
        error = "unknown frame kind " + std::to_string(kind);
        return std::nullopt;
    }
    frame.kind = static_cast<FrameKind>(kind);
    std::uint16_t flags = get16(p + 6);
    frame.has_payload = (flags & kHasPayload) != 0;
    frame.flags = static_cast<std::uint16_t>(flags & ~kHasPayload);
    frame.sequence = get32(p + 8);
    frame.window = get32(p + 12);
    frame.message = get32(p + 16);
    frame.wparam = get32(p + 20);
    frame.lparam = get32(p + 24);
    frame.extra = get32(p + 28);
    std::uint32_t length = get32(p + 32);
    // A `max_payload` of 0 rejects every frame that declares any payload.
    if (length > max_payload) {
        error = "payload length " + std::to_string(length) + " over the limit";
        return std::nullopt;
    }
    // The declared length must match the bytes actually received. A 40-byte packet must declare
    // exactly 4; declaring 8 fails.
    if (packet.size() - kFrameHeaderSize != length) {
        error = "payload length " + std::to_string(length) + " does not match the frame (" +
                std::to_string(packet.size() - kFrameHeaderSize) + " bytes)";
        return std::nullopt;
    }
    // Only a send that sets the flag may carry bytes. A send with the flag and length 0 is valid,
    // meaning empty copy-data.
    if (length != 0 && !(frame.kind == FrameKind::send && frame.has_payload)) {
        error = "payload on a frame that takes none";
        return std::nullopt;
    }
    // Sequence 0 marks replies that answer no send, so a send needs a nonzero one for its reply to
    // be matched.
    if (frame.kind == FrameKind::send && frame.sequence == 0) {
        error = "send without a sequence number";
        return std::nullopt;
    }
    frame.payload = packet.subspan(kFrameHeaderSize, length);
    return frame;
}

}  // namespace plat::detail
