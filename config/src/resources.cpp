#include "resources.h"

namespace config {
namespace {
constexpr const char* kLibraryFile = "config.so";
}

Resources Resources::load(const std::string& program_dir, std::string_view tag) {
    Resources resources;
    resources.texts_ = knt::load_first(knt::locale_dirs_for_tag(program_dir, tag), kLibraryFile);
    if (!resources.texts_)
        resources.texts_ =
            knt::load_first(knt::locale_dirs_for_tag(program_dir, "en_us"), kLibraryFile);
    if (!resources.texts_) return {};
    resources.forms_library_ = plat::Library::load(resources.texts_.path());
    resources.form_ = resources.forms_library_.function<KntResourceFormFn>(kKntResourceFormExport);
    return resources;
}

std::string Resources::text(Text number) const {
    if (auto text = texts_.text(static_cast<int>(number))) return *text;
    return std::string(fallback_text(number));
}

bool Resources::build_form(int number, QDialog* dialog) const {
    return form_ && form_(number, dialog) == 1;
}

std::string locale_dir(const std::string& program_dir, std::string_view tag) {
    for (std::string_view candidate : {tag, std::string_view("en_us")}) {
        auto dirs = knt::locale_dirs_for_tag(program_dir, candidate);
        if (!dirs.empty()) return dirs.front();
    }
    return {};
}

}  // namespace config
