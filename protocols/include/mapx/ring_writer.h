// Writing event records into a connection's ring. Pure: works on the mapped bytes only, so that
// any read offset a client leaves there is handled without touching memory outside the ring.
#pragma once

#include <cstdint>
#include <optional>

#include "knt/records.h"
#include "mapx/protocol.h"

namespace mapx {

// Free bytes between the driver's write offset and the client's read offset; nullopt when the
// read offset lies outside the ring.
std::optional<std::uint32_t> ring_free(std::uint32_t read, std::uint32_t write);

// The record length of an event and the room that must be free before it is written whole.
struct RecordRule {
    std::uint32_t length;
    std::uint32_t room;
};
RecordRule record_rule(std::int32_t type);

// Writes header and record at `write` (< ring size), wrapping at the end of the ring; answers
// the new write offset. The caller has checked that length + 4 bytes are free.
std::uint32_t ring_write(ConnectionMap& map, std::uint32_t write, std::uint16_t sequence,
                         const KntEvent& event, std::uint32_t length);

}  // namespace mapx
