/*
 * Writes event records into a connection map's ring and works out its free space. Each record is a
 * header of sequence and length followed by the event's bytes, wrapping from the end of the ring
 * to its start.
 */
#include "ring.h"

#include <cstring>

namespace mapxport {
namespace {

constexpr std::uint32_t kSize = mapx::kRingSize;

std::uint32_t put(mapx::ConnectionMap& map, std::uint32_t at, const void* bytes,
                  std::uint32_t count) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    // Splits the copy at the ring's end. With at = kSize - 4 and count 10, four bytes go to the
    // end, six go to the start, and 6 is returned.
    const std::uint32_t first = std::min(count, kSize - at);
    std::memcpy(map.ring + at, from, first);
    std::memcpy(map.ring, from + first, count - first);
    return (at + count) % kSize;
}

}  // namespace

std::optional<std::uint32_t> ring_free(std::uint32_t read, std::uint32_t write) {
    if (read >= kSize || write >= kSize) return std::nullopt;
    // One byte always stays unused, so a full ring differs from an empty one. read == write gives
    // kSize - 1, and write one behind read (read 5, write 4) gives 0.
    return (read + kSize - write - 1) % kSize;
}

RecordRule record_rule(std::int32_t type) {
    switch (type) {
        case MX_BUTTON_EVENT:
        case MX_MOTION_EVENT:
        case MX_COMBO_EVENT:
            return {mapx::kShortRecord, 2 * mapx::kShortRecord + 8};
        case MX_ZERO_EVENT:
            return {mapx::kShortRecord, mapx::kShortRecord + 4};
        default:
            return {mapx::kLongRecord, mapx::kLongRecord + mapx::kShortRecord + 8};
    }
}

std::uint32_t ring_write(mapx::ConnectionMap& map, std::uint32_t write, std::uint16_t sequence,
                         const KntEvent& event, std::uint32_t length) {
    const mapx::RecordHeader header{sequence, static_cast<std::uint16_t>(length)};
    write = put(map, write % kSize, &header, sizeof header);
    return put(map, write, &event, std::min<std::uint32_t>(length, sizeof(KntEvent)));
}

}  // namespace mapxport
