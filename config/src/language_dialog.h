// The language dialog (form 119): the locale folders beside the program, by language name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "locale_choice.h"

namespace config {

class Resources;

enum class LanguageOutcome { chosen, cancelled, failed };

struct LanguageAnswer {
    LanguageOutcome outcome;
    std::string folder;  // the chosen entry when chosen
};

// Shows the dialog centred on the desktop with the entry of `initial` selected.
LanguageAnswer ask_language(const Resources& resources, const std::vector<LanguageEntry>& entries,
                            const std::string& initial, const std::string& help_page);

}  // namespace config
