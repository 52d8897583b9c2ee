// A window's file in the registry, as text: what it holds and how it is read and written.
// No system calls here, so that it can be fuzzed:
//   kinetra-window 1\n
//   pid <decimal, not 0>\n
//   endpoint <e<pid>-<16 hex>>\n
//   class <class name, no line break, at most 255 bytes>\n
//   title <the rest of the file, at most 4096 bytes>
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::detail {

struct WindowRecord {
    std::uint32_t pid = 0;
    std::string endpoint;
    std::string class_name;
    std::string title;
};

inline constexpr std::size_t kMaxTitle = 4096;
inline constexpr std::size_t kMaxClassName = 255;

// Endpoint names are "e" + pid + "-" + 16 hex digits; anything else read from a file is refused.
bool valid_endpoint_name(std::string_view name);

// The file's text for a record; the title is cut to kMaxTitle.
std::string format_window_record(const WindowRecord& record);

// The record in a file's text; nullopt for anything that does not follow the layout.
std::optional<WindowRecord> parse_window_record(std::string_view text);

}  // namespace plat::detail
