// Access keys (Alt+letter) of the shipped windows and menus in every locale: no two controls
// shown together in one window answer the same key, or the key would reach only one of them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QTabWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "knt/forms.h"
#include "knt/qt_translations.h"
#include "knt_test/isolated_env.h"
#include "knt_test/qt_desktop.h"

namespace {

// What one window shows at once: forms laid into it, texts of the tabs of a sheet in it, or
// one popup of a menu.
struct Window {
    const char* library;  // "motiond" or "config"
    std::vector<int> forms;
    std::vector<int> tabs = {};
    int menu = 0;
    int popup = 0;
};

// The third panel's frame (105) shows one of its pages at a time, below the titles of all five
// (texts 105 to 109) on its sheet. Dialogs opened over a page are windows of their own.
const std::vector<int> kSheetTitles = {105, 106, 107, 108, 109};
const Window kWindows[] = {
    {"motiond", {101}},
    {"motiond", {102}},
    {"motiond", {103}},
    {"motiond", {104}},
    {"motiond", {105, 106}, kSheetTitles},
    {"motiond", {105, 107}, kSheetTitles},
    {"motiond", {105, 108}, kSheetTitles},
    {"motiond", {105, 109}, kSheetTitles},
    {"motiond", {105, 110}, kSheetTitles},
    {"motiond", {105, 111}, kSheetTitles},
    {"motiond", {120}},
    {"motiond", {125}},
    {"motiond", {136}},
    {"motiond", {}, {}, 122, 0},
    {"motiond", {}, {}, 122, 1},
    {"config", {117}},
    {"config", {119}},
};

using KeyTexts = std::map<QKeySequence, QStringList>;

void add_key(KeyTexts& keys, const QString& text) {
    QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) keys[key] << text;
}

// The texts that give a control of the form an access key, as Qt reads them: buttons, group
// box titles, tab titles, and labels that pass their key on to a buddy.
void add_form_keys(KeyTexts& keys, const QWidget* form) {
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add_key(keys, button->text());
        } else if (auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->buddy()) add_key(keys, label->text());
        } else if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
            add_key(keys, group->title());
        } else if (auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) add_key(keys, tabs->tabText(i));
        }
    }
}

std::string describe(const Window& window) {
    std::string out = window.library;
    for (int form : window.forms) out += " form " + std::to_string(form);
    if (window.menu)
        out += " menu " + std::to_string(window.menu) + "/" + std::to_string(window.popup);
    return out;
}

// Qt's texts go back to English however the test ends, for the tests run after it.
struct EnglishQtTextsAfter {
    ~EnglishQtTextsAfter() { knt::use_qt_translations("en_us"); }
};

TEST(AccessKeys, NoTwoControlsOfAWindowShareOne) {
    ASSERT_TRUE(knt_test::qt_desktop().application);
    EnglishQtTextsAfter english;
    for (const char* locale : {"en_us", "de_de", "fr_fr"}) {
        // The dialogs' standard buttons carry Qt's own texts in the locale's language.
        knt::use_qt_translations(locale);
        std::map<std::string, knt::ResourceLibrary> libraries;
        for (const char* name : {"motiond", "config"})
            libraries.emplace(name, knt::ResourceLibrary::load(knt_test::suite_dir() + "/" +
                                                               locale + "/" + name + ".so"));
        for (const Window& window : kWindows) {
            SCOPED_TRACE(std::string(locale) + " " + describe(window));
            const knt::ResourceLibrary& resources = libraries.at(window.library);
            ASSERT_TRUE(resources);
            KeyTexts keys;
            for (int number : window.forms) {
                std::unique_ptr<QWidget> form(knt::load_form(resources, number));
                ASSERT_TRUE(form) << number;
                add_form_keys(keys, form.get());
            }
            for (int title : window.tabs)
                add_key(keys, QString::fromStdString(resources.text(title).value_or("")));
            if (window.menu) {
                std::unique_ptr<QMenu> menu(knt::load_menu(resources, window.menu, window.popup));
                ASSERT_TRUE(menu);
                for (const QAction* action : menu->actions()) add_key(keys, action->text());
            }
            for (const auto& [key, texts] : keys)
                EXPECT_EQ(texts.size(), 1) << "one access key: " << texts.join(" | ").toStdString();
        }
    }
}

}  // namespace
