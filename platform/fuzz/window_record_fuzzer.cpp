// Arbitrary window files, as another process of the user could leave them, through the
// reader: never trusted for lengths or numbers, and a record that parses is written back to
// a file that parses to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = plat::detail::parse_window_record(text);
    if (!record) return 0;
    auto again = plat::detail::parse_window_record(plat::detail::format_window_record(*record));
    if (!again || again->pid != record->pid || again->endpoint != record->endpoint ||
        again->class_name != record->class_name || again->title != record->title)
        std::abort();
    return 0;
}
