/*
 * Reads and writes a line-based settings text as a RegDocument tree, and implements the tree's
 * lookup and editing. parse_registry feeds each line to a Parser, which checks the format line
 * first, then creates keys through RegDocument::ensure and stores values under ASCII-folded names.
 * format_registry walks the tree depth first and writes it back with the %XX escaping that
 * unescape undoes. The folded name from reg_fold is the map key everywhere, so lookups, duplicate
 * checks and output order ignore ASCII case, while the stored names keep their spelling.
 */
#include "registry_format.h"

#include <algorithm>

namespace plat::detail {
namespace {

constexpr std::string_view kMagic = "KINETRA-SETTINGS";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Control bytes, DEL, the field delimiter '"' and the escape marker itself are escaped, so a
// written field never holds a raw '"' and the reader can end it at the first quote.
bool needs_escape(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == '"' || c == '%';
}

// Each escaped byte becomes three characters in upper-case hex: '"' (0x22) is written as "%22" and
// '%' as "%25".
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (!needs_escape(c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0xf];
    }
}

// Accepts either case, so a hand-edited "%2f" reads the same as "%2F"; -1 marks a non-hex
// character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes each %XX into one byte, so "a%2Fb" gives "a/b". It rejects a raw or escaped zero byte
// and a '%' without two hex digits after it. `out` is cleared first, so on failure it holds a
// partial result.
bool unescape(std::string_view text, std::string* out, std::string* error) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            *error = "zero byte in a name or text";
            return false;
        }
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // The test i + 2 < size ensures both digit positions exist; for "ab%4" at i = 2, 4 < 4
        // fails and the text is rejected.
        const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            *error = "'%' must be followed by two hex digits";
            return false;
        }
        const int byte = high * 16 + low;
        if (byte == 0) {
            *error = "zero byte (%00) in a name or text";
            return false;
        }
        *out += static_cast<char>(byte);
        // Skips the two digits just read; the loop's ++i then moves past them.
        i += 2;
    }
    return true;
}

// Strips only spaces and tabs; an all-blank string gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Reads a quoted string at the start of `text`; `rest` gets what follows the closing quote.
bool take_quoted(std::string_view text, std::string* out, std::string_view* rest,
                 std::string* error) {
    if (text.empty() || text.front() != '"') {
        *error = "expected '\"'";
        return false;
    }
    // The first quote after the opening one closes the string; this relies on the writer turning
    // every inner '"' into %22.
    const auto close = text.find('"', 1);
    if (close == std::string_view::npos) {
        *error = "unterminated string";
        return false;
    }
    if (!unescape(text.substr(1, close - 1), out, error)) return false;
    *rest = text.substr(close + 1);
    return true;
}

class Parser {
  public:
    explicit Parser(RegDocument* doc) : doc_(doc) {}

    // Handles one line without its '\n'. Blank and ';' lines are skipped even before the format
    // line, and the first other line must be the format line.
    bool line(std::string_view text, std::string* error) {
        // The '\r' is removed before trimming because trim does not strip it.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        text = trim(text);
        if (text.empty() || text.front() == ';') return true;
        if (!seen_magic_) return magic(text, error);
        if (text.front() == '[') return key(text, error);
        return value(text, error);
    }

  private:
    bool magic(std::string_view text, std::string* error) {
        // The line must start with the magic text, and the rest, once trimmed, must equal the
        // version exactly: the magic, blanks and "1" pass; the magic followed by "2" fails.
        if (text.substr(0, kMagic.size()) != kMagic) {
            *error = "not a settings file (the first line must be \"KINETRA-SETTINGS 1\")";
            return false;
        }
        if (trim(text.substr(kMagic.size())) != kVersion) {
            *error = "unsupported settings format version";
            return false;
        }
        seen_magic_ = true;
        return true;
    }

    bool key(std::string_view text, std::string* error) {
        if (text.size() < 2 || text.back() != ']') {
            *error = "a key line must end with ']'";
            return false;
        }
        std::string path;
        if (!unescape(text.substr(1, text.size() - 2), &path, error)) return false;
        if (path.empty() || !split_reg_path(path, &components_)) {
            *error =
                "bad key path (empty name, name longer than 255 bytes or more than 512 levels)";
            return false;
        }
        // ensure creates missing parents without marking them declared, so "[a\b]" followed by
        // "[a]" is accepted while "[a]" twice is rejected. current_ stays valid across later key
        // lines because deque growth never moves existing keys.
        current_ = &doc_->ensure(components_);
        if (current_->declared) {
            *error = "key \"" + path + "\" appears twice";
            return false;
        }
        current_->declared = true;
        return true;
    }

    // Expects "name"="text" with optional blanks around '=' and after the text; the value belongs
    // to the most recent key line.
    bool value(std::string_view text, std::string* error) {
        if (!current_) {
            *error = "value line before the first [key] line";
            return false;
        }
        std::string name, data;
        std::string_view rest;
        if (!take_quoted(text, &name, &rest, error)) return false;
        if (name.size() > kMaxRegValueNameLength) {
            *error = "value name longer than 16383 bytes";
            return false;
        }
        rest = trim(rest);
        if (rest.empty() || rest.front() != '=') {
            *error = "expected '=' after the value name";
            return false;
        }
        if (!take_quoted(trim(rest.substr(1)), &data, &rest, error)) return false;
        if (!trim(rest).empty()) {
            *error = "unexpected text after the value";
            return false;
        }
        // The folded name is the map key, so "Port" and "PORT" in one key collide; the stored
        // RegValue keeps the spelling that was read.
        auto [it, inserted] = current_->values.try_emplace(reg_fold(name));
        if (!inserted) {
            *error = "value \"" + name + "\" appears twice in its key";
            return false;
        }
        it->second = {std::move(name), std::move(data)};
        return true;
    }

    RegDocument* doc_;
    RegKeyData* current_ = nullptr;
    std::vector<std::string> components_;
    bool seen_magic_ = false;
};

}  // namespace

// Only A to Z change; bytes from 0x80 up stay as they are, so non-ASCII letters compare
// case-sensitively.
std::string reg_fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// Each component is checked before it is added, so a 513th component fails at size() == 512. "a\b"
// gives {"a","b"}, while "a\", "\a" and "a\\b" fail on an empty component.
bool split_reg_path(std::string_view path, std::vector<std::string>* components) {
    components->clear();
    if (path.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(path.find('\\', start), path.size());
        const auto name = path.substr(start, end - start);
        if (name.empty() || name.size() > kMaxRegKeyNameLength ||
            name.find('\0') != std::string_view::npos || components->size() == kMaxRegKeyDepth)
            return false;
        components->emplace_back(name);
        if (end == path.size()) return true;
        start = end + 1;
    }
}

void RegDocument::clear() {
    keys_.clear();
    keys_.emplace_back();
}

// Walks from the root one folded component at a time. An empty component, as in "a\\b", looks up
// "", which ensure never stores from split_reg_path output, so the result is nullptr.
RegKeyData* RegDocument::find(std::string_view path) {
    RegKeyData* key = &keys_.front();
    if (path.empty()) return key;
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(path.find('\\', start), path.size());
        auto it = key->subkeys.find(reg_fold(path.substr(start, end - start)));
        if (it == key->subkeys.end()) return nullptr;
        key = &keys_[it->second];
        if (end == path.size()) return key;
        start = end + 1;
    }
}

// Returns the root for no components. A name already present under any case is reused with its
// first spelling. Appending to the deque keeps existing elements in place, so `it`, an iterator
// into an earlier key's subkeys map, stays valid; `next` is the index the new key receives.
RegKeyData& RegDocument::ensure(const std::vector<std::string>& components) {
    std::uint32_t current = 0;
    for (const auto& name : components) {
        const auto next = static_cast<std::uint32_t>(keys_.size());
        auto [it, inserted] = keys_[current].subkeys.try_emplace(reg_fold(name), next);
        if (inserted) {
            RegKeyData& key = keys_.emplace_back();
            key.name = name;
            key.index = next;
            key.parent = current;
        }
        current = it->second;
    }
    return keys_[current];
}

// Unlinks the key from its parent and drops its values. Its slot stays in the deque so every other
// index keeps its meaning, but it is no longer reachable from the root; the root (index 0) is
// never erased.
void RegDocument::erase(RegKeyData& key) {
    if (key.index == 0) return;
    keys_[key.parent].subkeys.erase(reg_fold(key.name));
    key.values.clear();
}

// Collects names from the key up to, but not including, the root, then joins them root first; the
// root itself gives "".
std::string RegDocument::path_of(const RegKeyData& key) const {
    std::vector<const std::string*> names;
    for (const RegKeyData* at = &key; at->index != 0; at = &keys_[at->parent])
        names.push_back(&at->name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '\\';
        path += **it;
    }
    return path;
}

RegValue* find_reg_value(RegKeyData& key, std::string_view name) {
    auto it = key.values.find(reg_fold(name));
    return it == key.values.end() ? nullptr : &it->second;
}

std::vector<std::string> reg_subkeys(const RegDocument& doc, const RegKeyData& key) {
    std::vector<std::string> names;
    names.reserve(key.subkeys.size());
    for (const auto& [folded, index] : key.subkeys) names.push_back(doc.at(index).name);
    return names;
}

// Splits on '\n' and numbers lines from 1 for the error text; a final '\n' adds no empty line.
// Empty text, or text with only blanks and comments, succeeds and leaves just the root.
bool parse_registry(std::string_view text, RegDocument* doc, std::string* error) {
    doc->clear();
    Parser parser(doc);
    std::size_t line_number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++line_number;
        const auto end = std::min(text.find('\n', start), text.size());
        std::string why;
        if (!parser.line(text.substr(start, end - start), &why)) {
            *error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        }
        start = end + 1;
    }
    return true;  // a file without the format line holds no keys yet
}

std::string format_registry(const RegDocument& doc) {
    std::string out;
    out += kMagic;
    out += ' ';
    out += kVersion;
    out +=
        "\n; Kinetra settings: one [key] line per key, then its values as \"name\"=\"text\".\n"
        "; Bytes below 0x20, '\"', '%' and 0x7f are written as %XX.\n";
    // Depth first in folded order; the stack holds the keys still to visit, last one first.
    std::vector<std::uint32_t> pending;
    // Children are pushed in reverse, so the smallest folded name is popped first: a depth-first
    // pre-order sorted by folded name, which never writes the root itself.
    for (auto it = doc.root().subkeys.rbegin(); it != doc.root().subkeys.rend(); ++it)
        pending.push_back(it->second);
    while (!pending.empty()) {
        const RegKeyData& key = doc.at(pending.back());
        pending.pop_back();
        for (auto it = key.subkeys.rbegin(); it != key.subkeys.rend(); ++it)
            pending.push_back(it->second);
        // A key without values but with subkeys is skipped because its path appears in its
        // descendants' lines; an empty leaf is still written as a bare [path], so it survives a
        // reload.
        if (key.values.empty() && !key.subkeys.empty()) continue;
        out += "\n[";
        // Backslashes are not escaped, so they remain separators when the file is read back.
        append_escaped(out, doc.path_of(key));
        out += "]\n";
        for (const auto& [folded, value] : key.values) {
            out += '"';
            append_escaped(out, value.name);
            out += "\"=\"";
            append_escaped(out, value.data);
            out += "\"\n";
        }
    }
    return out;
}

}  // namespace plat::detail
