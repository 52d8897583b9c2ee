// The lexical layer of ".scg" files: sections, keys and values, indexed once per text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// Rows of finished item texts (quotes removed, unquoted items upper-cased, escapes resolved).
struct TlValueList {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string>& first() const { return rows.front(); }
};

// A profile text with its sections and key lines found. Lookups follow the file rules: a
// section answers to every name of its header (case-insensitive), the first header naming it
// counts, the first occurrence of a key inside the section counts, and a value never reaches
// past the section's end. The text must outlive the index.
class TlProfileText {
  public:
    // `text` ends at its first 0xFF or NUL byte.
    explicit TlProfileText(std::string_view text);

    // The key's value; nullopt when the key is missing, its value is an empty brace pair or
    // its first row holds no item. An empty section name stands for the lines before the
    // first section header.
    std::optional<TlValueList> get(std::string_view key, std::string_view section) const;

    bool has_section(std::string_view name) const { return find_section(name) != nullptr; }

  private:
    struct Key {
        std::string_view name;
        std::size_t value;  // offset just after '='
    };
    struct Section {
        std::vector<std::string> names;  // upper case
        std::size_t end;                 // offset of the next header line, or the text's end
        std::vector<Key> keys;
    };
    const Section* find_section(std::string_view name) const;

    std::string_view text_;
    Section preamble_;
    std::vector<Section> sections_;
};

// Looks one key up in a text (indexes the text for this one lookup).
bool TlGetKeyValue(std::string_view key, std::string_view section, std::string_view text,
                   TlValueList& out);

}  // namespace velmo
