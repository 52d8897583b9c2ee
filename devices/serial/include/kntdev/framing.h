// Packet framing shared by both device layers: the receive buffer, carriage-return packets and
// the '^' escapes. Pure logic: no port, no process around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "knt/records.h"
#include "knt/status.h"

namespace kntdev {

inline constexpr std::size_t kReceiveBufferSize = 1024;
inline constexpr std::size_t kReadChunk = 128;  // one read of UdDevParse
inline constexpr unsigned char kCarriageReturn = 0x0D;

class ReceiveBuffer {
  public:
    // Free room for the next read, at most `max` bytes; bytes that do not fit stay in the port.
    std::span<unsigned char> room(std::size_t max = kReadChunk) {
        std::size_t free = kReceiveBufferSize - count_;
        return std::span(data_).subspan(count_, max < free ? max : free);
    }
    void commit(std::size_t n) { count_ += n; }
    // Appends what fits; returns the bytes taken.
    std::size_t append(std::span<const unsigned char> bytes);
    std::span<const unsigned char> bytes() const { return std::span(data_).first(count_); }
    std::size_t size() const { return count_; }
    bool full() const { return count_ == kReceiveBufferSize; }
    void clear() { count_ = 0; }
    void consume(std::size_t n);
    // The raw length of the first packet (through its carriage return), 0 when none is complete.
    std::size_t packet_length() const;

  private:
    std::array<unsigned char, kReceiveBufferSize> data_{};
    std::size_t count_ = 0;
};

// Decodes the escapes of one raw packet into `out` (at least raw.size() bytes), zero-filling it
// beyond the decoded bytes. Returns the decoded length.
std::size_t decode_escapes(std::span<const unsigned char> raw, std::span<unsigned char> out);

// One framed packet as a protocol sees it.
struct Packet {
    std::span<const unsigned char> bytes;  // decoded; zero-filled up to raw_length
    std::size_t decoded_length;
    std::size_t raw_length;  // escapes and the carriage return included
    unsigned char at(std::size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
};

// What a protocol made of one packet.
enum class PacketResult {
    none,       // no event
    event,      // an event to deliver
    exception,  // an exception event to deliver, nothing else to do
    power_up,   // an '@' report: deliver, then pause and set the device up again
};

class Protocol {
  public:
    virtual ~Protocol() = default;
    virtual PacketResult decode(const Packet& packet, KntEvent& event) = 0;
};

using LogSink = std::function<void(std::string_view)>;

// Frames the next packet of the buffer and hands it to the protocol. Returns UD_OK when no
// packet is complete, UD_IS_EVENT or UD_SKIP_EVENT when one was consumed. A full buffer without
// a carriage return is dropped as an unknown packet so that framing recovers at the next one.
// `power_up` is set when the packet asks for the device to be set up again.
class Framer {
  public:
    std::int32_t next(ReceiveBuffer& buffer, Protocol& protocol, KntEvent& event,
                      const LogSink& log, bool* power_up = nullptr);

  private:
    std::array<unsigned char, kReceiveBufferSize> scratch_{};
};

// Motion packets ('D', 16 bytes), the same in both families.
struct MotionDecoder {
    bool last_was_zero = false;
    // Fills type, button masks, axes and period; false for a repeated zero packet (no event).
    bool decode(const Packet& packet, KntEvent& event);
};

// The exception report of an '@' packet (or of a line-feed packet from `from` on) into the
// event's data area, NUL-terminated.
void fill_exception(const Packet& packet, std::size_t from, KntEvent& event);

// A button event: every member zero but buttonCurrent.
void fill_button_event(std::uint32_t buttons, KntEvent& event);

}  // namespace kntdev
