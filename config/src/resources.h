// The configuration program's locale resource library ("config.so" in a locale folder, found
// like every program's): its texts, with the built-in ones standing in, and its dialog forms.
#pragma once

#include <string>
#include <string_view>

#include "knt/resource_library.h"
#include "texts.h"

namespace config {

class Resources {
  public:
    Resources() = default;
    // Those of `tag` beside the program, else of its language, else English; the library is
    // empty when none loads.
    static Resources load(const std::string& program_dir, std::string_view tag);

    explicit operator bool() const { return static_cast<bool>(library_); }
    std::string text(Text number) const;
    // Where the dialogs' forms are.
    const knt::ResourceLibrary& library() const { return library_; }

  private:
    knt::ResourceLibrary library_;
};

// The help page of `tag` (found like the library), for the dialogs' help buttons.
std::string help_page(const std::string& program_dir, std::string_view tag);

}  // namespace config
