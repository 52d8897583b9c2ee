// A program's locale resource library: its numbered texts for one locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plat/library.h"

namespace knt {

// A locale tag is two or three letters, '_' or '-', two or three letters ("en_us", "DE-de").
// Nothing else is ever used to build a path, so a stored value cannot make a program load a
// library from elsewhere.
bool is_locale_tag(std::string_view tag);

class ResourceLibrary {
  public:
    ResourceLibrary() = default;
    // Empty when the file does not load or exports no texts.
    static ResourceLibrary load(const std::string& path);

    explicit operator bool() const { return text_ != nullptr; }
    const std::string& path() const { return library_.path(); }
    std::optional<std::string> text(int number) const;
    // Numbered data (a form, a menu, an icon); nullopt when the library has none.
    std::optional<std::string> data(int number) const;

  private:
    plat::Library library_;
    const char* (*text_)(int) = nullptr;
    const unsigned char* (*data_)(std::int32_t, std::uint32_t*) = nullptr;
};

}  // namespace knt
