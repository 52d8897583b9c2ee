// Qt's own texts (standard buttons, its dialogs and menus) in the language a program speaks,
// from the translations Qt ships (Debian package qt6-translations-l10n).
#pragma once

#include <string_view>

namespace knt {

// Installs into the running application Qt's translation for the language of the locale
// folder `locale_folder` ("de_de", or a path ending in it), replacing one installed before.
// False when its texts stay English: an English folder, a language Qt has no translation for,
// a name that is no locale folder, or no application.
bool use_qt_translations(std::string_view locale_folder);

}  // namespace knt
