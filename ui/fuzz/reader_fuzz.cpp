// Feeds arbitrary bytes to the profile reader as a profile text, then writes what it read and
// reads that again: the second reading must succeed whenever the first did.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velmo/reader.h"
#include "velmo/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    velmo::TlConfig config;
    if (velmo::TlReadConfigText(&config, text) != velmo::TL_READ_OK) return 0;
    velmo::TlValueList value;
    velmo::TlReadKeyFromText("APPLICATION_NAME", "IDENTIFICATION", text, value);
    const std::string written = velmo::TlFormatConfig(config);
    velmo::TlConfig again;
    if (velmo::TlReadConfigText(&again, written) != velmo::TL_READ_OK) std::abort();
    return 0;
}
