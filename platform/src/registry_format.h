// The in-memory tree of one registry root and its text file format.
//
// File format (UTF-8 or any byte text, '\n' line ends, a '\r' before one is ignored):
//
//     KINETRA-SETTINGS 1
//     ; comment lines start with ';', blank lines are ignored
//     [software\Norvik\Kinetra]
//     "Home Directory"="/opt/kinetra"
//     "Version"="9.2.21"
//     [software\Norvik\Kinetra\Device 1]
//     "Comm Port"="COM2:"
//
// The first line that is not blank or a comment names the format and its version. A "[path]"
// line starts a key (its parents exist implicitly); the "name"="text" lines after it are its
// values. Inside brackets and quotes the bytes below 0x20, '"', '%' and 0x7f are written as
// %XX (two hex digits). A key appears once, a value name once per key (compared ignoring ASCII
// case); anything else is an error naming the line.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plat::detail {

inline constexpr std::size_t kMaxRegKeyNameLength = 255;
inline constexpr std::size_t kMaxRegValueNameLength = 16383;
inline constexpr std::size_t kMaxRegKeyDepth = 512;

struct RegValue {
    std::string name;  // in the case it was created with
    std::string data;
};

struct RegKeyData {
    std::string name;  // the last component, in the case it was created with
    std::uint32_t index = 0;
    std::uint32_t parent = 0;
    bool declared = false;                         // has its own "[path]" line in the file read
    std::map<std::string, std::uint32_t> subkeys;  // folded name -> key index
    std::map<std::string, RegValue> values;        // folded name -> value
};

// A root's keys as a tree: each component is stored once, so memory and time grow linearly
// with the file however deep its paths are. Keys never move while the document lives.
class RegDocument {
  public:
    RegDocument() { clear(); }
    void clear();

    // The key at `path` (the root for ""); nullptr when absent.
    RegKeyData* find(std::string_view path);
    // Creates the key and its missing parents; `components` must be valid.
    RegKeyData& ensure(const std::vector<std::string>& components);
    // Removes a key that has no subkeys, with its values.
    void erase(RegKeyData& key);

    const RegKeyData& root() const { return keys_.front(); }
    const RegKeyData& at(std::uint32_t index) const { return keys_[index]; }
    // Components joined by '\', each in the case it was created with.
    std::string path_of(const RegKeyData& key) const;

  private:
    std::deque<RegKeyData> keys_;  // [0] is the root
};

// ASCII lower-casing: the comparison key of names and paths.
std::string reg_fold(std::string_view text);

// Splits a backslash path into components; false for an empty component, one longer than
// kMaxRegKeyNameLength, a zero byte or more than kMaxRegKeyDepth components. An empty path
// yields no components.
bool split_reg_path(std::string_view path, std::vector<std::string>* components);

RegValue* find_reg_value(RegKeyData& key, std::string_view name);

// The display names of the direct subkeys of `key`, in folded order.
std::vector<std::string> reg_subkeys(const RegDocument& doc, const RegKeyData& key);

// Parses a whole file; on failure `error` says which line and why and `doc` is unspecified.
bool parse_registry(std::string_view text, RegDocument* doc, std::string* error);
// Writes the keys that hold values or have no subkeys (parents follow from the paths).
std::string format_registry(const RegDocument& doc);

}  // namespace plat::detail
