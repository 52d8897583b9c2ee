/*
 * Scans the raw argument text for "-install" and for the tags in the order fr_fr, de_de, en_us,
 * taking the first found from the tag to the next space or tab: "-install de_de.UTF-8 x" gives
 * locale "de_de.UTF-8".
 */
#include "command_line.h"

namespace config {

CommandLine parse_command_line(std::string_view arguments) {
    CommandLine result;
    result.install = arguments.find("-install") != std::string_view::npos;
    for (std::string_view tag : {"fr_fr", "de_de", "en_us"}) {
        std::size_t at = arguments.find(tag);
        if (at == std::string_view::npos) continue;
        std::size_t end = arguments.find_first_of(" \t", at);
        result.locale =
            std::string(arguments.substr(at, end == std::string_view::npos ? end : end - at));
        break;
    }
    return result;
}

}  // namespace config
