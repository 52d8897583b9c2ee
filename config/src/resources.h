// The configuration program's locale resource library ("config.so" in a locale folder): its
// texts, with the built-in ones standing in, and its dialog forms.
#pragma once

#include <string>
#include <string_view>

#include "config/resource_forms.h"
#include "knt/resource_library.h"
#include "plat/library.h"
#include "texts.h"

class QDialog;

namespace config {

class Resources {
  public:
    Resources() = default;
    // From the folder of `tag`, failing that from "en_us"; empty when neither loads.
    static Resources load(const std::string& program_dir, std::string_view tag);

    explicit operator bool() const { return static_cast<bool>(texts_); }
    std::string text(Text number) const;
    // Builds the numbered form into `dialog`; false when the library has no such form.
    bool build_form(int number, QDialog* dialog) const;

  private:
    knt::ResourceLibrary texts_;
    plat::Library forms_library_;  // a second reference to the same file, for its forms
    KntResourceFormFn form_ = nullptr;
};

// The folder of `tag` beside the program (matched ignoring case), else "en_us"'s; empty when
// neither exists. Help pages and libraries are looked up there.
std::string locale_dir(const std::string& program_dir, std::string_view tag);

}  // namespace config
