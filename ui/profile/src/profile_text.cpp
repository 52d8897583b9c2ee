/*
 * Indexes profile text in one pass and parses a key's value only when asked. The constructor
 * splits the text into a nameless preamble and bracketed sections, and records each key with the
 * offset just after its '='. get looks up the section by its upper-cased name and takes the first
 * key whose name matches exactly. It then parses from that key's offset up to the section's end,
 * so a braced value may span several lines. A value becomes a TlValueList: a bare item is one row
 * of one item, and a braced list is one row or several nested rows.
 */
#include "velmo/profile_text.h"

#include <algorithm>

namespace velmo {
namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// Excludes the newline, so scanning for a header or a key never runs onto the next line.
bool is_blank(char c) {
    return is_white(c) && c != '\n';
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
    return s;
}

// Quoted items lose their quotes and keep their case; others are upper-cased. Then every
// backslash goes and the character after it stays.
std::string finish_item(std::string_view raw) {
    // A lone '"' is too short to count as quoted and is kept as an ordinary character.
    bool quoted = raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
    if (quoted) raw = raw.substr(1, raw.size() - 2);
    std::string item;
    item.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            // A trailing backslash with nothing after it is dropped. For example, unquoted `ab\,c`
            // becomes "AB,C".
            if (++i == raw.size()) break;
            c = raw[i];
        }
        item.push_back(quoted ? c : upper(c));
    }
    return item;
}

// One row of items from just after its '{' up to the matching '}' (or `end`). Returns the
// offset after the row.
std::size_t parse_row(std::string_view text, std::size_t p, std::size_t end,
                      std::vector<std::string>& row) {
    std::size_t start = p;
    // A row's last item is dropped only when the row is blank: "{ }" holds no item.
    auto push = [&](std::size_t stop, bool last) {
        std::string_view raw = trim(text.substr(start, stop - start));
        // For example, "{ }" gives no items, "{ a, }" gives "A" and "", and "{ , }" gives two
        // empty items.
        if (!last || !raw.empty() || !row.empty()) row.push_back(finish_item(raw));
    };
    while (p < end) {
        const char c = text[p];
        if (c == '\\') {
            // Skips the escaped character, so an escaped ',' or '}' neither splits the row nor
            // closes it.
            p += 2;
            continue;
        }
        if (c == ',') {
            push(p, false);
            start = ++p;
            continue;
        }
        if (c == '}') {
            push(p, true);
            return p + 1;
        }
        ++p;
    }
    // An unterminated row keeps whatever text remains up to end.
    push(std::min(p, end), true);
    return end;
}

std::size_t skip_white(std::string_view text, std::size_t p, std::size_t end) {
    while (p < end && is_white(text[p])) ++p;
    return p;
}

std::optional<TlValueList> parse_value(std::string_view text, std::size_t p, std::size_t end) {
    // The whitespace skip crosses newlines, so a value may start on the line after "KEY =", as the
    // writer's list layout does.
    p = skip_white(text, p, end);
    if (p >= end) return std::nullopt;
    TlValueList list;
    if (text[p] != '{') {
        std::size_t stop = p;
        while (stop < end && text[stop] != '\n') ++stop;
        list.rows.push_back({finish_item(trim(text.substr(p, stop - p)))});
        return list;
    }
    const std::size_t q = skip_white(text, p + 1, end);
    // "{ }" counts as no value.
    if (q >= end || text[q] == '}') return std::nullopt;
    // A '{' followed by anything other than another '{' is a single row. For example, "{ a, b }"
    // gives one row of two items.
    if (text[q] != '{') {
        list.rows.emplace_back();
        parse_row(text, p + 1, end, list.rows.back());
    } else {
        p = q;
        while (p < end && text[p] == '{') {
            list.rows.emplace_back();
            p = parse_row(text, p + 1, end, list.rows.back());
            while (p < end && (is_white(text[p]) || text[p] == ',')) ++p;
        }
    }
    // Callers index the first row's first item, so an empty first row is reported as no value.
    if (list.rows.front().empty()) return std::nullopt;
    return list;
}

}  // namespace

TlProfileText::TlProfileText(std::string_view text) {
    // Everything from the first 0xFF or NUL byte onward is ignored.
    const std::size_t cut = text.find_first_of(std::string_view("\xFF\0", 2));
    text_ = text.substr(0, cut);
    Section* current = &preamble_;
    std::size_t line = 0;
    while (line < text_.size()) {
        std::size_t eol = text_.find('\n', line);
        if (eol == std::string_view::npos) eol = text_.size();
        std::size_t p = line;
        while (p < eol && is_blank(text_[p])) ++p;
        if (p < eol && text_[p] == '[') {
            // Each section ends where the next header line starts, which bounds value parsing in
            // get.
            current->end = line;
            sections_.emplace_back();
            current = &sections_.back();
            const std::size_t close = text_.find(']', p);
            // The section is still opened, so keys that follow belong to a section no lookup can
            // reach.
            if (close < eol) {  // a header without ']' on its line answers to no name
                std::string_view names = text_.substr(p + 1, close - p - 1);
                while (true) {
                    const std::size_t comma = names.find(',');
                    std::string name(trim(names.substr(0, comma)));
                    // Names are upper-cased here and in find_section, so "[Foo, bar]" answers to
                    // "foo" and "BAR".
                    std::transform(name.begin(), name.end(), name.begin(), upper);
                    current->names.push_back(std::move(name));
                    if (comma == std::string_view::npos) break;
                    names.remove_prefix(comma + 1);
                }
            }
        } else if (p < eol && text_[p] != ';') {
            // The key name ends at whitespace or '=', so "A B = 1" is not recorded.
            std::size_t k = p;
            while (k < eol && !is_white(text_[k]) && text_[k] != '=') ++k;
            std::size_t eq = k;
            while (eq < eol && is_blank(text_[eq])) ++eq;
            if (eq < eol && text_[eq] == '=')
                current->keys.push_back({text_.substr(p, k - p), eq + 1});
        }
        line = eol + 1;
    }
    current->end = text_.size();
}

const TlProfileText::Section* TlProfileText::find_section(std::string_view name) const {
    // An empty section name selects the preamble, meaning keys before any header.
    if (name.empty()) return &preamble_;
    std::string wanted(name);
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), upper);
    for (const Section& s : sections_)
        if (std::find(s.names.begin(), s.names.end(), wanted) != s.names.end()) return &s;
    return nullptr;
}

std::optional<TlValueList> TlProfileText::get(std::string_view key,
                                              std::string_view section) const {
    const Section* s = find_section(section);
    if (s == nullptr) return std::nullopt;
    // When a key is repeated in a section, only its first occurrence is read.
    for (const Key& k : s->keys)
        if (k.name == key) return parse_value(text_, k.value, s->end);
    return std::nullopt;
}

bool TlGetKeyValue(std::string_view key, std::string_view section, std::string_view text,
                   TlValueList& out) {
    // Builds a new index on each call. out is left unchanged when the key is missing or has no
    // value.
    auto value = TlProfileText(text).get(key, section);
    if (!value) return false;
    out = std::move(*value);
    return true;
}

}  // namespace velmo
