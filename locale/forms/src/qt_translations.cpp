/*
 * Installs Qt's own qtbase translations for the locale named by the last component of a locale
 * folder path. Any translator an earlier call installed is removed first, so at most one is
 * active. The function returns true only when a non-English catalog is loaded and installed; every
 * other outcome leaves Qt's built-in English texts in use.
 */
#include "knt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <string>

#include "knt/resource_library.h"

namespace knt {
namespace {

// Marks the translator this installs, so that a second call replaces it.
constexpr const char* kTranslatorName = "knt-qt-translations";

}  // namespace

bool use_qt_translations(std::string_view locale_folder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // Removal runs before any check below. Because of this, a call that fails or names English
    // still takes away the previous language.
    for (QTranslator* old : app->findChildren<QTranslator*>(QString::fromLatin1(kTranslatorName),
                                                            Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    // rfind gives npos when there is no '/', and npos + 1 wraps to 0, so the whole string is used.
    // Examples: "/suite/de_de" gives "de_de"; "../de_de/x" gives "x".
    const std::string_view name = locale_folder.substr(locale_folder.rfind('/') + 1);
    if (!is_locale_tag(name)) return false;
    const QLocale locale(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    if (locale.language() == QLocale::English) return false;  // Qt's texts are English already
    // Parenting to the application keeps the translator alive and lets the next call find it by
    // its object name.
    auto* translator = new QTranslator(app);
    translator->setObjectName(QString::fromLatin1(kTranslatorName));
    // The catalog is searched as qtbase_<locale> in Qt's translations directory. On a load or
    // install failure the translator is deleted, so nothing stale is left under the marker name.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace knt
