/*
 * Reads the server options by searching the whole command line for substrings. A flag is set when
 * its text appears anywhere. A numeric option takes the number after the next blank following it,
 * and -protocol may repeat up to kMaxProtocols times. join_command_line builds that text from
 * argv.
 */
#include "command_line.h"

#include <optional>

namespace motiond {
namespace {

constexpr std::string_view kBlanks = " \t";

// The decimal number after the first blank at or after `from`: leading blanks skipped, an
// optional sign. `blank` receives the position of that blank (npos when there is none).
std::optional<std::int32_t> number_after_blank(std::string_view text, std::size_t from,
                                               std::size_t& blank) {
    // Only a space counts as the separator here; tabs are skipped only after it.
    blank = text.find(' ', from);
    if (blank == std::string_view::npos) return std::nullopt;
    std::size_t pos = text.find_first_not_of(kBlanks, blank);
    if (pos == std::string_view::npos) return std::nullopt;
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+') {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return std::nullopt;
    std::int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // The value saturates, so 9999999999 gives INT32_MAX and a minus sign gives -INT32_MAX;
        // INT32_MIN is never produced.
        if (value > INT32_MAX) value = INT32_MAX;  // saturate rather than wrap
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// Only the first occurrence is read; when no number follows it, the default is kept.
void read_number_option(std::string_view text, std::string_view name, std::int32_t& setting) {
    std::size_t at = text.find(name);
    if (at == std::string_view::npos) return;
    std::size_t blank = 0;
    if (auto value = number_after_blank(text, at + name.size(), blank)) setting = *value;
}

}  // namespace

Options parse_command_line(std::string_view text) {
    Options options;
    options.quiet = text.find("-quiet") != std::string_view::npos;
    options.shutdown = text.find("-shutdown") != std::string_view::npos;
    options.log = text.find("-log") != std::string_view::npos;
    read_number_option(text, "-com", options.comPort);
    read_number_option(text, "-dev", options.deviceType);
    read_number_option(text, "-eps", options.eventsPerSecond);

    constexpr std::string_view kProtocol = "-protocol";
    std::size_t at = text.find(kProtocol);
    while (at != std::string_view::npos && options.protocolCount < kMaxProtocols) {
        std::size_t blank = 0;
        auto value = number_after_blank(text, at + kProtocol.size(), blank);
        // A -protocol with no blank after it ends the list. A missing number counts as protocol 0,
        // so "-protocol 3 -protocol x" gives [3, 0].
        if (blank == std::string_view::npos) break;
        options.protocols[options.protocolCount++] = value.value_or(0);
        // The search resumes from the blank, so the same occurrence is not found again.
        at = text.find(kProtocol, blank);
    }
    return options;
}

std::string join_command_line(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        // Arguments are joined unquoted, so an argument containing blanks turns into several
        // words.
        if (i) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace motiond
