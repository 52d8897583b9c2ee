/*
 * Reads one record from the ring. get splits a copy that crosses the ring's end into two memcpys
 * and returns the wrapped offset. read_record checks both offsets and the header before it copies
 * anything, and publishes the new read offset only after the copy.
 */
#include "mapx/ring_reader.h"

#include <algorithm>
#include <cstring>

namespace mapx {
namespace {

constexpr std::uint32_t kSize = kRingSize;

std::uint32_t get(const ConnectionMap& map, std::uint32_t at, void* out, std::uint32_t count) {
    auto* to = static_cast<std::uint8_t*>(out);
    // first is count when the range fits before the end; otherwise the remainder comes from the
    // ring's start. at must be below kSize.
    const std::uint32_t first = std::min(count, kSize - at);
    std::memcpy(to, map.ring + at, first);
    std::memcpy(to + first, map.ring, count - first);
    return (at + count) % kSize;
}

}  // namespace

RingRead read_record(ConnectionMap& map, KntEvent& event, std::uint16_t* sequence) {
    static_assert(sizeof(KntEvent) == kLongRecord);
    const std::uint32_t write = load(map.write);
    const std::uint32_t read = load(map.read);
    // An out-of-range write offset gives nothing to skip to, so the read offset is left as it is.
    if (write >= kSize) return RingRead::corrupt;
    if (read >= kSize) {
        store(map.read, write);
        return RingRead::corrupt;
    }
    if (read == write) return RingRead::empty;
    const std::uint32_t available = (write + kSize - read) % kSize;
    RecordHeader header{};
    if (available < sizeof header) {
        store(map.read, write);
        return RingRead::corrupt;
    }
    std::uint32_t at = get(map, read, &header, sizeof header);
    // The length must be one of the two record sizes and must fit in the bytes published after the
    // header; otherwise everything up to write is dropped.
    if ((header.length != kShortRecord && header.length != kLongRecord) ||
        header.length > available - sizeof header) {
        store(map.read, write);
        return RingRead::corrupt;
    }
    // Zeroing first means a short record leaves the rest of the event zero.
    std::memset(&event, 0, sizeof event);
    at = get(map, at, &event, header.length);
    store(map.read, at);
    if (sequence) *sequence = header.sequence;
    return RingRead::event;
}

}  // namespace mapx
