/*
 * Turns the raw bytes a serial device sends into one decoded packet at a time. ReceiveBuffer keeps
 * what was read in a fixed 1024-byte array whose front is always the start of the next packet.
 * Framer::next finds the first carriage return, decodes the '^' escapes into its own scratch
 * array, hands the Packet to a Protocol and then drops the raw bytes. MotionDecoder,
 * fill_exception and fill_button_event are what a Protocol uses to fill the KntEvent.
 */
#include "kntdev/framing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kntdev/text.h"

namespace kntdev {

// room(bytes.size()) is cut to the free space, so bytes past it are lost: with 1000 bytes held,
// appending 50 takes 24 and returns 24.
std::size_t ReceiveBuffer::append(std::span<const unsigned char> bytes) {
    auto free = room(bytes.size());
    std::copy_n(bytes.begin(), free.size(), free.begin());
    count_ += free.size();
    return free.size();
}

// Shifts what remains to the front, so packet_length and the next read always start at the oldest
// byte; asking for more than is held empties the buffer.
void ReceiveBuffer::consume(std::size_t n) {
    n = std::min(n, count_);
    std::memmove(data_.data(), data_.data() + n, count_ - n);
    count_ -= n;
}

// Only the bytes held are searched: a carriage return at index 15 gives 16.
std::size_t ReceiveBuffer::packet_length() const {
    const void* cr = std::memchr(data_.data(), kCarriageReturn, count_);
    return cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data_.data()) + 1
              : 0;
}

// Decoding never makes a packet longer, so out needs no more than raw.size() bytes. ^M, ^Q and ^S
// clear bit 0x40 of the letter ('M', 0x4D, becomes 0x0D), ^^ gives one '^', and a '^' that is the
// last raw byte is copied as it is.
std::size_t decode_escapes(std::span<const unsigned char> raw, std::span<unsigned char> out) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = raw[i];
        if (c != '^' || i + 1 == raw.size()) {
            out[j++] = c;
            continue;
        }
        unsigned char next = raw[++i];
        if (next == 'M' || next == 'Q' || next == 'S') {
            out[j++] = static_cast<unsigned char>(next & ~0x40);
        } else if (next == '^') {
            out[j++] = '^';
        } else {
            // An unknown escape keeps only the first decoded byte and copies on after it.
            if (j == 0) out[0] = 0;
            j = 1;
        }
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(j),
              out.begin() + static_cast<std::ptrdiff_t>(raw.size()), 0);
    return j;
}

namespace {

// Shows at most the first 20 held bytes, cut at the first NUL and put directly after "Unknown
// packet"; callers log before consuming, so these bytes start with the packet itself.
void log_unknown(const ReceiveBuffer& buffer, const LogSink& log) {
    if (!log) return;
    auto head = buffer.bytes().first(std::min<std::size_t>(buffer.size(), 20));
    auto text = as_text(head);
    text = text.substr(0, text.find('\0'));
    std::string line = "UdDev: Unknown packet";
    line.append(text);
    line += '\n';
    log(line);
}

}  // namespace

std::int32_t Framer::next(ReceiveBuffer& buffer, Protocol& protocol, KntEvent& event,
                          const LogSink& log, bool* power_up) {
    std::size_t raw = buffer.packet_length();
    if (raw == 0) {
        if (!buffer.full()) return UD_OK;
        // A buffer full of bytes without a carriage return would stay stuck for good.
        log_unknown(buffer, log);
        buffer.clear();
        return UD_SKIP_EVENT;
    }
    // The scratch array is as large as the receive buffer, so any raw packet length fits.
    auto out = std::span(scratch_).first(raw);
    std::size_t decoded = decode_escapes(buffer.bytes().first(raw), out);
    PacketResult result = protocol.decode(Packet{out, decoded, raw}, event);
    std::size_t consumed = raw;
    switch (result) {
        case PacketResult::none:
            log_unknown(buffer, log);
            break;
        case PacketResult::power_up:
            // A byte of value 0x10 right after a power-up packet is consumed with it.
            if (buffer.size() > raw && buffer.bytes()[raw] == 0x10) ++consumed;
            if (power_up) *power_up = true;
            [[fallthrough]];
        case PacketResult::exception:
            if (log) log("UdDev: Got a power up packet\n");
            break;
        case PacketResult::event:
            break;
    }
    buffer.consume(consumed);
    return result == PacketResult::none ? UD_SKIP_EVENT : UD_IS_EVENT;
}

// Axes are six big-endian signed 16-bit pairs from byte 3 on: 0x00 0x07 is 7, 0xFF 0xF9 is -7. An
// all-zero packet is delivered once as MX_ZERO_EVENT; the zero packets after it give no event
// until a nonzero one resets last_was_zero.
bool MotionDecoder::decode(const Packet& packet, KntEvent& event) {
    if (packet.decoded_length != 16 || packet.bytes[15] != kCarriageReturn) return false;
    const auto& b = packet.bytes;
    std::int32_t axes[6];
    bool zero = true;
    for (std::size_t k = 0; k < 6; ++k) {
        auto value = static_cast<std::int16_t>((b[3 + 2 * k] << 8) | b[4 + 2 * k]);
        axes[k] = value;
        zero = zero && value == 0;
    }
    if (zero && last_was_zero) return false;
    last_was_zero = zero;
    event.type = zero ? MX_ZERO_EVENT : MX_MOTION_EVENT;
    event.buttonLast = event.buttonCurrent = event.buttonPressed = event.buttonReleased = 0;
    event.tx = axes[0];
    event.ty = axes[1];
    event.tz = axes[2];
    event.rx = axes[3];
    event.ry = axes[4];
    event.rz = axes[5];
    // The first period byte is signed; masked to 24 bits a negative one gives a huge period.
    auto high = static_cast<std::int32_t>(static_cast<std::int8_t>(b[1])) & 0xFFFFFF;
    // Example: b[1] = 0x01 and b[2] = 0x40 give 1 * 16 + 4 = 20.
    event.period = high * 16 + (b[2] >> 4);
    return true;
}

void fill_exception(const Packet& packet, std::size_t from, KntEvent& event) {
    event.type = MX_EXCEPTION_EVENT;
    auto data = knt_event_data(event);
    // The copy runs to raw_length, not decoded_length, so the bytes past the decoded ones are the
    // zeros decode_escapes wrote.
    std::size_t n = packet.raw_length > from ? packet.raw_length - from : 0;
    std::copy_n(packet.bytes.begin() + static_cast<std::ptrdiff_t>(from), n, data.begin());
    data[n] = 0;
}

void fill_button_event(std::uint32_t buttons, KntEvent& event) {
    event.type = MX_BUTTON_EVENT;
    event.buttonLast = 0;
    event.buttonCurrent = buttons;
    event.buttonPressed = event.buttonReleased = 0;
    event.tx = event.ty = event.tz = event.rx = event.ry = event.rz = 0;
    event.period = 0;
}

}  // namespace kntdev
