/*
 * Serializes an open request into a flat byte stream, parses it back, and turns reply buffers into
 * fixed records. RequestWriter appends fields to a growing byte vector. FieldReader walks a span
 * with a cursor, and every read passes through take, which refuses a field that does not fit in
 * what remains, so a decode stops at the first short field. Reply decoders copy a record out with
 * memcpy and put a NUL in the last byte of each text array.
 */
#include "mapx/codec.h"

#include <algorithm>
#include <cstring>

namespace mapx {

RequestWriter& RequestWriter::bytes(const void* data, std::size_t count) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + count);
    return *this;
}

bool FieldReader::word(std::int32_t& out) {
    std::span<const std::uint8_t> bytes;
    if (!take(4, bytes)) return false;
    std::memcpy(&out, bytes.data(), 4);
    return true;
}

bool FieldReader::handle(std::uint32_t& out) {
    std::int32_t value = 0;
    if (!word(value)) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool FieldReader::take(std::size_t count, std::span<const std::uint8_t>& out) {
    // Compares count with the bytes that remain rather than at_ + count with the size, so a huge
    // count such as 0x7fffffff cannot wrap; at_ only advances by counts this check has passed.
    if (count > data_.size() - at_) return false;
    out = data_.subspan(at_, count);
    at_ += count;
    return true;
}

std::vector<std::uint8_t> encode_open(const OpenRequest& request) {
    RequestWriter out;
    // The length word counts the terminating NUL, and the NUL is written too: "viewer" gives a
    // length of 7, followed by 7 bytes.
    out.word(static_cast<std::int32_t>(request.name.size() + 1))
        .bytes(request.name.c_str(), request.name.size() + 1)
        .word(0)  // not read
        .word(request.rawMotion ? 1 : 0);
    // The 8-byte option block exists only when rawMotion is set, with the value in byte 6 and the
    // other bytes zero; the flag word written before it tells the decoder whether to expect it.
    if (request.rawMotion) {
        std::uint8_t options[8]{};
        options[6] = *request.rawMotion;
        out.bytes(options, sizeof options);
    }
    out.word(request.mode)
        .word(static_cast<std::int32_t>(request.window))
        .word(static_cast<std::int32_t>(request.processId))
        .word(0);  // required, not read
    return {out.data().begin(), out.data().end()};
}

std::optional<OpenRequest> decode_open(std::span<const std::uint8_t> data) {
    FieldReader in(data);
    std::int32_t nameLength = 0, unread = 0, hasOptions = 0, window = 0, process = 0;
    std::span<const std::uint8_t> name, options;
    OpenRequest request;
    // Reads in the order encode_open writes. A negative length, any short field, or a block
    // announced by a nonzero flag but absent fails the whole decode.
    if (!in.word(nameLength) || nameLength < 0 ||
        !in.take(static_cast<std::size_t>(nameLength), name) || !in.word(unread) ||
        !in.word(hasOptions) || (hasOptions != 0 && !in.take(8, options)) ||
        !in.word(request.mode) || !in.word(window) || !in.word(process) || !in.word(unread))
        return std::nullopt;
    // The name ends at its first NUL, or at the end of the declared bytes if there is none.
    request.name.assign(name.begin(), std::find(name.begin(), name.end(), std::uint8_t{0}));
    request.window = static_cast<KntWindow>(window);
    request.processId = static_cast<std::uint32_t>(process);
    // Any nonzero flag word counts as present, not only 1.
    if (!options.empty()) request.rawMotion = options[6];
    return request;
}

namespace {

template <typename Record>
std::optional<Record> record_at(std::span<const std::uint8_t> bytes) {
    // A reply shorter than the record is refused, and bytes past the record are ignored; memcpy
    // also allows an unaligned span.
    if (bytes.size() < sizeof(Record)) return std::nullopt;
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

template <std::size_t N>
void terminate(char (&text)[N]) {
    // Overwrites the last byte whatever it held, so a text that fills its array still ends inside
    // it.
    text[N - 1] = '\0';
}

}  // namespace

std::optional<OpenReply> decode_open_reply(std::span<const std::uint8_t> reply) {
    return record_at<OpenReply>(reply);
}

std::optional<DeviceInfoReply> decode_device_info_reply(std::span<const std::uint8_t> reply) {
    auto out = record_at<DeviceInfoReply>(reply);
    if (out) terminate(out->firmware);
    return out;
}

std::optional<UdDriverVersion> decode_driver_info_reply(std::span<const std::uint8_t> reply) {
    // The record starts 4 bytes into the reply, so the size check is made against the whole reply
    // size.
    if (reply.size() < kDriverInfoReplySize) return std::nullopt;
    auto out = record_at<UdDriverVersion>(reply.subspan(4));
    if (out) {
        terminate(out->name);
        terminate(out->date);
    }
    return out;
}

}  // namespace mapx
