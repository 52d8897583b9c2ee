/*
 * Writes records into the ring with the mirror of the reader's wrapping copy. ring_free and
 * record_rule give the caller what it needs to check before calling ring_write, which leaves
 * publishing the new write offset to the caller.
 */
#include "mapx/ring_writer.h"

#include <algorithm>

#include <cstring>

namespace mapx {
namespace {

constexpr std::uint32_t kSize = kRingSize;

std::uint32_t put(ConnectionMap& map, std::uint32_t at, const void* bytes, std::uint32_t count) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t first = std::min(count, kSize - at);
    std::memcpy(map.ring + at, from, first);
    std::memcpy(map.ring, from + first, count - first);
    return (at + count) % kSize;
}

}  // namespace

std::optional<std::uint32_t> ring_free(std::uint32_t read, std::uint32_t write) {
    if (read >= kSize || write >= kSize) return std::nullopt;
    // At most kSize - 1 bytes are free, so read == write can only mean empty: equal offsets give
    // kSize - 1, and read one past write gives 0.
    return (read + kSize - write - 1) % kSize;
}

RecordRule record_rule(std::int32_t type) {
    switch (type) {
        case MX_BUTTON_EVENT:
        case MX_MOTION_EVENT:
        case MX_COMBO_EVENT:
            // room is given as record plus 4-byte header. Button, motion and combo events need
            // space for two short records, a zero event for only its own, and every other type for
            // a long record plus a short one.
            return {kShortRecord, 2 * kShortRecord + 8};
        case MX_ZERO_EVENT:
            return {kShortRecord, kShortRecord + 4};
        default:
            return {kLongRecord, kLongRecord + kShortRecord + 8};
    }
}

std::uint32_t ring_write(ConnectionMap& map, std::uint32_t write, std::uint16_t sequence,
                         const KntEvent& event, std::uint32_t length) {
    // The length goes into the header as 16 bits, while the copied event bytes are capped at
    // sizeof(KntEvent).
    const RecordHeader header{sequence, static_cast<std::uint16_t>(length)};
    write = put(map, write % kSize, &header, sizeof header);
    return put(map, write, &event, std::min<std::uint32_t>(length, sizeof(KntEvent)));
}

}  // namespace mapx
