// Taking the next record out of a connection's event ring. Pure: whatever offsets and lengths
// the map holds, nothing outside the ring or the event record is read or written.
#pragma once

#include <cstdint>

#include "knt/event.h"
#include "mapx/protocol.h"

namespace mapx {

enum class RingRead { event, empty, corrupt };

// Copies the oldest unread record into `event` (the rest of the record zeroed) and advances the
// read offset past it. A corrupt ring (offsets outside it, a bad record length) is skipped to
// the write offset.
RingRead read_record(ConnectionMap& map, KntEvent& event, std::uint16_t* sequence = nullptr);

}  // namespace mapx
