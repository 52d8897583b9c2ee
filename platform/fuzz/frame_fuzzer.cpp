// Arbitrary packets from a peer through the frame decoder: never trusted for lengths, and a
// frame that decodes must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "message_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::byte> packet(reinterpret_cast<const std::byte*>(data), size);
    std::string error;
    auto frame = plat::detail::decode_frame(packet, 128 * 1024, error);
    if (!frame) return 0;
    std::vector<std::byte> again;
    plat::detail::encode_frame(*frame, again);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    return 0;
}
