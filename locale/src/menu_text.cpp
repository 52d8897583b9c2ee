/*
 * Parses the menu text into a tree of MenuEntry values in one pass, keeping a stack of pointers to
 * the popups still open. Each statement is routed by its first word. "popup" pushes onto the stack
 * and "end" pops it. Separators and items go into the innermost open popup. Any malformed line
 * returns nullopt at once, so callers get the whole menu or nothing.
 */
#include "knt/menu_text.h"

#include <charconv>

namespace knt {
namespace {

// Newline is not listed because lines are split on '\n' first; '\r' is trimmed, so CRLF texts read
// the same.
constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Splits "<word> <rest>" at the first blank; rest is trimmed and may be empty.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
    std::size_t blank = line.find_first_of(kBlanks);
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), trim(line.substr(blank))};
}

std::optional<int> command_number(std::string_view word) {
    int value = 0;
    // from_chars accepts a leading '-' but no '+'. "-5" parses and then fails the range check,
    // "12x" stops early and fails the end check, and "99999999999" sets an out-of-range error.
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<MenuEntry>> parse_menu_text(std::string_view text) {
    std::vector<MenuEntry> outer;
    // The open popups, innermost last; each points into its parent's entries, which are not
    // touched while a child is open, so the pointers stay valid.
    std::vector<MenuEntry*> open;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // The last line may have no '\n'. In that case npos empties `text`, so the loop ends after
        // that line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;

        auto [word, rest] = split_word(line);
        if (word == "popup") {
            if (rest.empty()) return std::nullopt;
            MenuEntry popup{MenuEntry::Kind::popup, 0, std::string(rest), {}};
            std::vector<MenuEntry>& into = open.empty() ? outer : open.back()->entries;
            into.push_back(std::move(popup));
            open.push_back(&into.back());
        } else if (word == "end") {
            if (open.empty() || !rest.empty()) return std::nullopt;
            open.pop_back();
        } else if (word == "separator") {
            if (open.empty() || !rest.empty()) return std::nullopt;
            open.back()->entries.push_back({MenuEntry::Kind::separator, 0, {}, {}});
        } else {
            std::optional<int> command = command_number(word);
            // A word that is no number ("Show"), a command with no text ("12") or an item before
            // any popup all reject the whole menu.
            if (!command || rest.empty() || open.empty()) return std::nullopt;
            open.back()->entries.push_back(
                {MenuEntry::Kind::item, *command, std::string(rest), {}});
        }
    }
    // A popup still open at the end of the text makes the menu invalid.
    if (!open.empty()) return std::nullopt;
    return outer;
}

}  // namespace knt
