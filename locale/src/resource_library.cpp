#include "knt/resource_library.h"

#include <cctype>

#include "knt/resource_texts.h"
#include "plat/directory.h"

namespace knt {
namespace {

bool all_letters(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

std::vector<std::string> matching_locale_dirs(const std::string& program_dir,
                                              const std::string& pattern) {
    std::vector<std::string> dirs;
    for (const std::string& name :
         plat::list_directory(program_dir, pattern, false, plat::MatchCase::insensitive)) {
        if (is_locale_tag(name)) dirs.push_back(program_dir + "/" + name);
    }
    return dirs;
}

}  // namespace

bool is_locale_tag(std::string_view tag) {
    std::size_t bar = tag.find('_');
    return bar != std::string_view::npos && all_letters(tag.substr(0, bar)) &&
           all_letters(tag.substr(bar + 1));
}

ResourceLibrary ResourceLibrary::load(const std::string& path) {
    ResourceLibrary resources;
    resources.library_ = plat::Library::load(path);
    if (!resources.library_) return {};
    resources.text_ = resources.library_.function<const char* (*)(int)>(kKntResourceTextExport);
    if (!resources.text_) return {};
    resources.data_ = resources.library_.function<KntResourceDataFn>(kKntResourceDataExport);
    return resources;
}

std::optional<std::string> ResourceLibrary::data(int number) const {
    if (!data_) return std::nullopt;
    std::uint32_t size = 0;
    const unsigned char* bytes = data_(number, &size);
    if (!bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::optional<std::string> ResourceLibrary::text(int number) const {
    if (!text_) return std::nullopt;
    const char* text = text_(number);
    if (!text) return std::nullopt;
    return std::string(text);
}

std::vector<std::string> locale_dirs_for_tag(const std::string& program_dir, std::string_view tag) {
    if (!is_locale_tag(tag)) return {};
    return matching_locale_dirs(program_dir, std::string(tag));
}

std::vector<std::string> locale_dirs_for_language(const std::string& program_dir,
                                                  std::string_view tag) {
    if (tag.size() < 2 || !all_letters(tag.substr(0, 2))) return {};
    return matching_locale_dirs(program_dir, std::string(tag.substr(0, 2)) + "_*");
}

ResourceLibrary load_first(const std::vector<std::string>& dirs, std::string_view library_file) {
    for (const std::string& dir : dirs) {
        ResourceLibrary resources = ResourceLibrary::load(dir + "/" + std::string(library_file));
        if (resources) return resources;
    }
    return {};
}

}  // namespace knt
