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

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plat::detail {

inline constexpr std::size_t kMaxRegKeyNameLength = 255;
inline constexpr std::size_t kMaxRegValueNameLength = 16383;

struct RegValue {
    std::string name;
    std::string data;
};

struct RegKeyData {
    std::string path;  // components joined by '\', each in the case it was created with
    std::vector<RegValue> values;
};

// Keys by folded path. Every key's parent is present too; the root itself is not a key.
using RegDocument = std::map<std::string, RegKeyData>;

// ASCII lower-casing: the comparison key of names and paths.
std::string reg_fold(std::string_view text);

// Splits a backslash path into components; false for an empty component, one longer than
// kMaxRegKeyNameLength, or a zero byte. An empty path yields no components.
bool split_reg_path(std::string_view path, std::vector<std::string>* components);

// The key at `path` (folded on lookup); nullptr when absent.
RegKeyData* find_reg_key(RegDocument& doc, std::string_view path);
// Creates the key and its missing parents; `components` must be valid and non-empty.
RegKeyData& ensure_reg_key(RegDocument& doc, const std::vector<std::string>& components);

RegValue* find_reg_value(RegKeyData& key, std::string_view name);

// The display names of the direct subkeys of `path` ("" for the root), in folded order.
std::vector<std::string> reg_subkeys(const RegDocument& doc, std::string_view path);

// Parses a whole file; on failure `error` says which line and why and `doc` is unspecified.
bool parse_registry(std::string_view text, RegDocument* doc, std::string* error);
std::string format_registry(const RegDocument& doc);

}  // namespace plat::detail
