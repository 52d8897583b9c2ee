/*
 * Turns a window record into the registry's text layout and back. Formatting writes the header,
 * then the pid, endpoint and class lines, then the title with no line break after it. Parsing
 * checks the header, reads the three key lines in fixed order through field, which advances one
 * shared position, validates each value, and takes the rest of the text as the title.
 */
#include "window_record.h"

#include <charconv>

namespace plat::detail {
namespace {

constexpr std::string_view kWindowHeader = "kinetra-window 1\n";

// Reads "key value\n" at `pos`; the value without its line break.
std::optional<std::string_view> field(std::string_view text, std::size_t& pos,
                                      std::string_view key) {
    // The key must start exactly at pos and be followed by a space. For example, "pid 42\n" gives
    // "42" and moves pos past the line break.
    if (text.substr(pos, key.size()) != key || pos + key.size() >= text.size() ||
        text[pos + key.size()] != ' ')
        return std::nullopt;
    std::size_t start = pos + key.size() + 1;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;
    pos = end + 1;
    return text.substr(start, end - start);
}

}  // namespace

// For example, "e42-0123456789abcdef": the dash is at 3, only digits come before it, and 16
// lowercase hex digits follow. A second dash fails the hex check.
bool valid_endpoint_name(std::string_view name) {
    if (name.size() < 4 || name.size() > 40 || name[0] != 'e') return false;
    std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash < 2 || name.size() - dash - 1 != 16) return false;
    for (std::size_t i = 1; i < name.size(); ++i) {
        char c = name[i];
        bool digit = c >= '0' && c <= '9';
        bool hex = digit || (c >= 'a' && c <= 'f');
        if (i < dash ? !digit : (i > dash && !hex)) return false;
    }
    return true;
}

std::string format_window_record(const WindowRecord& record) {
    std::string text(kWindowHeader);
    text += "pid " + std::to_string(record.pid) + "\n";
    text += "endpoint " + record.endpoint + "\n";
    text += "class " + record.class_name + "\n";
    text += "title " + record.title.substr(0, kMaxTitle);
    return text;
}

std::optional<WindowRecord> parse_window_record(std::string_view text) {
    if (text.substr(0, kWindowHeader.size()) != kWindowHeader) return std::nullopt;
    std::size_t pos = kWindowHeader.size();
    WindowRecord record;
    auto pid = field(text, pos, "pid");
    auto endpoint = field(text, pos, "endpoint");
    auto class_name = field(text, pos, "class");
    if (!pid || !endpoint || !class_name) return std::nullopt;
    auto [end, ec] = std::from_chars(pid->data(), pid->data() + pid->size(), record.pid);
    // The whole value must be decimal digits that fit in 32 bits; a pid of 0 is refused.
    if (ec != std::errc{} || end != pid->data() + pid->size() || record.pid == 0)
        return std::nullopt;
    if (!valid_endpoint_name(*endpoint) || class_name->size() > kMaxClassName) return std::nullopt;
    if (text.substr(pos, 6) != "title ") return std::nullopt;
    record.endpoint = *endpoint;
    record.class_name = *class_name;
    // The title may hold line breaks because it runs to the end of the text; it is cut to
    // kMaxTitle.
    record.title = text.substr(pos + 6, kMaxTitle);
    return record;
}

}  // namespace plat::detail
