#include "registry_format.h"

#include <algorithm>
#include <set>

namespace plat::detail {
namespace {

constexpr std::string_view kMagic = "KINETRA-SETTINGS";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool needs_escape(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == '"' || c == '%';
}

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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
        i += 2;
    }
    return true;
}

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

    bool line(std::string_view text, std::string* error) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        text = trim(text);
        if (text.empty() || text.front() == ';') return true;
        if (!seen_magic_) return magic(text, error);
        if (text.front() == '[') return key(text, error);
        return value(text, error);
    }

  private:
    bool magic(std::string_view text, std::string* error) {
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
        std::vector<std::string> components;
        if (path.empty() || !split_reg_path(path, &components)) {
            *error = "bad key path (empty name or name longer than 255 bytes)";
            return false;
        }
        if (!declared_.insert(reg_fold(path)).second) {
            *error = "key \"" + path + "\" appears twice";
            return false;
        }
        current_ = &ensure_reg_key(*doc_, components);
        return true;
    }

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
        if (find_reg_value(*current_, name)) {
            *error = "value \"" + name + "\" appears twice in its key";
            return false;
        }
        current_->values.push_back({std::move(name), std::move(data)});
        return true;
    }

    RegDocument* doc_;
    RegKeyData* current_ = nullptr;
    std::set<std::string> declared_;
    bool seen_magic_ = false;
};

}  // namespace

std::string reg_fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool split_reg_path(std::string_view path, std::vector<std::string>* components) {
    components->clear();
    if (path.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(path.find('\\', start), path.size());
        const auto name = path.substr(start, end - start);
        if (name.empty() || name.size() > kMaxRegKeyNameLength ||
            name.find('\0') != std::string_view::npos)
            return false;
        components->emplace_back(name);
        if (end == path.size()) return true;
        start = end + 1;
    }
}

RegKeyData* find_reg_key(RegDocument& doc, std::string_view path) {
    auto it = doc.find(reg_fold(path));
    return it == doc.end() ? nullptr : &it->second;
}

RegKeyData& ensure_reg_key(RegDocument& doc, const std::vector<std::string>& components) {
    std::string display;
    RegKeyData* key = nullptr;
    for (const auto& name : components) {
        std::string path = display.empty() ? name : display + '\\' + name;
        auto [it, inserted] = doc.try_emplace(reg_fold(path));
        if (inserted) it->second.path = std::move(path);
        key = &it->second;
        display = key->path;
    }
    return *key;
}

RegValue* find_reg_value(RegKeyData& key, std::string_view name) {
    const std::string folded = reg_fold(name);
    auto it = std::find_if(key.values.begin(), key.values.end(),
                           [&](const RegValue& v) { return reg_fold(v.name) == folded; });
    return it == key.values.end() ? nullptr : &*it;
}

std::vector<std::string> reg_subkeys(const RegDocument& doc, std::string_view path) {
    const std::string prefix = path.empty() ? std::string() : reg_fold(path) + '\\';
    std::vector<std::string> names;
    for (auto it = doc.lower_bound(prefix); it != doc.end(); ++it) {
        const std::string& folded = it->first;
        if (folded.compare(0, prefix.size(), prefix) != 0) break;
        if (folded.size() == prefix.size() || folded.find('\\', prefix.size()) != std::string::npos)
            continue;
        names.push_back(it->second.path.substr(prefix.size()));
    }
    return names;
}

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
    for (const auto& [folded, key] : doc) {
        out += "\n[";
        append_escaped(out, key.path);
        out += "]\n";
        for (const auto& value : key.values) {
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
