// The shared-memory protocol's request and reply data as both peers read and write them:
// little-endian words and bytes in order. The driver decodes what any client wrote, and the
// client decodes what the driver replied; neither trusts the other's lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "knt/records.h"
#include "mapx/protocol.h"

namespace mapx {

// Builds request data.
class RequestWriter {
  public:
    RequestWriter& word(std::int32_t value) { return bytes(&value, 4); }
    RequestWriter& bytes(const void* data, std::size_t count);
    std::span<const std::uint8_t> data() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Reads request or reply fields in order; a field that is not all there reads false.
class FieldReader {
  public:
    explicit FieldReader(std::span<const std::uint8_t> data) : data_(data) {}
    bool word(std::int32_t& out);
    bool handle(std::uint32_t& out);
    bool take(std::size_t count, std::span<const std::uint8_t>& out);
    std::span<const std::uint8_t> rest() const { return data_.subspan(at_); }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

// The open request (113). The seventh word, which older clients leave 0, names the requesting
// process: the driver serves only a window of that process.
struct OpenRequest {
    std::string name;  // sent with its terminating NUL
    std::int32_t mode = 1;
    KntWindow window = 0;
    std::uint32_t processId = 0;
    std::optional<std::uint8_t> rawMotion;  // byte 6 of the option block, when there is one
};
std::vector<std::uint8_t> encode_open(const OpenRequest& request);
// nullopt when a field is missing (an underflow); the name ends at its first NUL.
std::optional<OpenRequest> decode_open(std::span<const std::uint8_t> data);

// Replies as the client reads them; nullopt when the reply is too short for the record.
std::optional<OpenReply> decode_open_reply(std::span<const std::uint8_t> reply);
std::optional<DeviceInfoReply> decode_device_info_reply(std::span<const std::uint8_t> reply);
// The driver's version record after the status word (request 104), texts NUL-terminated.
std::optional<UdDriverVersion> decode_driver_info_reply(std::span<const std::uint8_t> reply);

}  // namespace mapx
