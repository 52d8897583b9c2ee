// Which locale a program speaks and where its locale resources are: every program and layer of
// the suite asks here, so one stored tag gives the same language in all of them.
//
// The locale is the settings store's tag, else the user's default locale's. A program's
// resources are looked up beside its executable in the folder of that tag, then in the other
// folders of the same language, then in "en_us".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "knt/resource_library.h"
#include "plat/locale.h"

namespace knt {

// The folder name of a locale tag: letters, '_' or '-', letters, lower case ("de-DE" and
// "DE_DE" give "de_de"). nullopt for anything else, so a stored value never becomes a path.
std::optional<std::string> locale_folder_name(std::string_view tag);

// The tag of a platform locale as the suite writes it: the first two letters of its abbreviated
// language and country names, upper case ("DEU", "CHE" give "DE_CH").
std::string locale_tag(const plat::LocaleInfo& locale);

struct SuiteLocale {
    std::string tag;            // "DE_DE"
    std::string language_name;  // the language's own name, for the log
};

// The settings store's locale, else the user's default locale.
SuiteLocale suite_locale();

class LocaleResources {
  public:
    // The resources of the suite's locale beside the running program.
    static LocaleResources for_this_program();
    LocaleResources(std::string program_dir, std::string_view tag);

    // The locale folders to look in, best first; each exists.
    const std::vector<std::string>& folders() const { return folders_; }

    // "<program>.so" from the first folder that has a loadable one; empty when none has.
    ResourceLibrary library(std::string_view program) const;

    // "<program>.htm" in the first folder that has one; when none has, the English page's
    // path, so that whoever opens it can say which file is missing.
    std::string help_page(std::string_view program) const;

  private:
    std::string program_dir_;
    std::vector<std::string> folders_;
};

// The folder that holds a loaded library (its locale folder); empty for an empty library.
std::string folder_of(const ResourceLibrary& library);

}  // namespace knt
