// The configuration program's command line: "-install" and a locale tag, both found anywhere in
// the arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace config {

struct CommandLine {
    bool install = false;
    std::optional<std::string> locale;  // the word that starts with "en_us", "de_de" or "fr_fr"
};

// `arguments` is the command line without the program's own path, whose folders could
// otherwise be taken for a locale. Of several tags "fr_fr" wins over "de_de", "de_de" over
// "en_us".
CommandLine parse_command_line(std::string_view arguments);

}  // namespace config
