/*
 * Loads the program's resource library for a locale through knt::LocaleResources under the name
 * "config" and serves its texts by number. fallback_text covers any number the library lacks and
 * an empty library.
 */
#include "resources.h"

#include "knt/locale_resources.h"

namespace config {
namespace {
constexpr std::string_view kProgram = "config";
}

Resources Resources::load(const std::string& program_dir, std::string_view tag) {
    Resources resources;
    resources.library_ = knt::LocaleResources(program_dir, tag).library(kProgram);
    return resources;
}

std::string help_page(const std::string& program_dir, std::string_view tag) {
    return knt::LocaleResources(program_dir, tag).help_page(kProgram);
}

std::string Resources::text(Text number) const {
    if (auto text = library_.text(static_cast<int>(number))) return *text;
    return std::string(fallback_text(number));
}

}  // namespace config
