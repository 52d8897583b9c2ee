// The ring writer and reader together, across the wrap at the end of the ring.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "mapx/ring_reader.h"
#include "mapx/ring_writer.h"

namespace {

TEST(Ring, RecordsComeBackWholeAcrossTheWrap) {
    mapx::ConnectionMap map{};
    std::uint32_t write = mapx::kRingSize - 30;  // the third record straddles the end
    // Equal offsets make the ring start empty 30 bytes before its end.
    map.read = write;
    map.write = write;
    for (std::int32_t i = 1; i <= 40; ++i) {
        KntEvent event{};
        event.type = MX_MOTION_EVENT;
        event.tx = i;
        event.period = 16;
        const mapx::RecordRule rule = mapx::record_rule(event.type);
        // Asserts only the length + 4 precondition of ring_write, not rule.room.
        ASSERT_GE(*mapx::ring_free(map.read, write), rule.length + 4);
        write = mapx::ring_write(map, write, static_cast<std::uint16_t>(i), event, rule.length);
        // ring_write leaves the shared offset alone, so the test publishes it as a writer would.
        map.write = write;
        KntEvent got{};
        std::uint16_t sequence = 0;
        ASSERT_EQ(mapx::read_record(map, got, &sequence), mapx::RingRead::event);
        EXPECT_EQ(std::tuple(got.type, got.tx, got.period, sequence),
                  std::tuple(MX_MOTION_EVENT, i, 16, static_cast<std::uint16_t>(i)));
        // After each read the ring is empty again, so 40 rounds never fill it.
        EXPECT_EQ(mapx::read_record(map, got), mapx::RingRead::empty);
    }
}

TEST(Ring, OffsetsOutsideTheRingOrABadLengthAreSkipped) {
    mapx::ConnectionMap map{};
    KntEvent event{};
    map.write = 8;
    // A read offset past the ring is moved to the write offset, 8.
    map.read = mapx::kRingSize + 4;
    EXPECT_EQ(mapx::read_record(map, event), mapx::RingRead::corrupt);
    EXPECT_EQ(map.read, 8u);
    map.read = 0;
    // 47 is neither record length, so the record is dropped and read jumps to 8 again.
    const mapx::RecordHeader header{1, 47};
    std::memcpy(map.ring, &header, sizeof header);
    EXPECT_EQ(mapx::read_record(map, event), mapx::RingRead::corrupt);
    EXPECT_EQ(map.read, 8u);
    // A read offset equal to the ring size is outside the ring.
    EXPECT_FALSE(mapx::ring_free(mapx::kRingSize, 0));
}

}  // namespace
