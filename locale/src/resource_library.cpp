/*
 * Loads a locale resource library through plat::Library and keeps pointers to its text and data
 * exports. A library without the text export is treated as not loaded; the data export is
 * optional. is_locale_tag defers to locale_folder_name, so both accept the same tags.
 */
#include "knt/resource_library.h"

#include "knt/locale_resources.h"
#include "knt/resource_texts.h"

namespace knt {

bool is_locale_tag(std::string_view tag) {
    return locale_folder_name(tag).has_value();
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
    // The byte count comes from the export, so the data may hold NUL bytes.
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::optional<std::string> ResourceLibrary::text(int number) const {
    if (!text_) return std::nullopt;
    const char* text = text_(number);
    if (!text) return std::nullopt;
    return std::string(text);
}

}  // namespace knt
