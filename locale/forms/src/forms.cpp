/*
 * Turns a resource library's numbered data into Qt objects: forms through detail::build_form,
 * menus through parse_menu_text, and icons through QPixmap. In forms and menus, every text written
 * "#n" is replaced by text n of the same library. That replacement runs only after a form or menu
 * is fully built, so the builder and parser see "#n" as plain strings.
 */
#include "knt/forms.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>

#include "form_builder.h"
#include "knt/menu_text.h"

namespace knt {
namespace {

// Only one branch applies per widget. QAbstractButton covers push, check and radio buttons,
// including the buttons a QDialogButtonBox creates, since load_form visits every descendant.
// Window title and tool tip are resolved for every widget.
void resolve_texts(const ResourceLibrary& resources, QWidget* widget) {
    widget->setWindowTitle(resource_text(resources, widget->windowTitle()));
    widget->setToolTip(resource_text(resources, widget->toolTip()));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(resource_text(resources, button->text()));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(resource_text(resources, label->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(resource_text(resources, group->title()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setPlaceholderText(resource_text(resources, edit->placeholderText()));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, resource_text(resources, combo->itemText(i)));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, resource_text(resources, tabs->tabText(i)));
    }
}

void fill_menu(const ResourceLibrary& resources, const std::vector<MenuEntry>& entries,
               QMenu* menu) {
    for (const MenuEntry& entry : entries) {
        // Separators ignore the text. A popup recurses into a submenu that menu owns.
        QString text = resource_text(resources, QString::fromStdString(entry.text));
        switch (entry.kind) {
            case MenuEntry::Kind::separator:
                menu->addSeparator();
                break;
            case MenuEntry::Kind::item:
                menu->addAction(text)->setData(entry.command);
                break;
            case MenuEntry::Kind::popup:
                fill_menu(resources, entry.entries, menu->addMenu(text));
                break;
        }
    }
}

}  // namespace

QString resource_text(const ResourceLibrary& resources, const QString& text) {
    // Examples: #12 gives text 12; #99, when the library has no text 99, gives an empty text; #,
    // #abc and #12x fail toInt and stay as written.
    if (!text.startsWith(u'#')) return text;
    bool ok = false;
    int number = text.mid(1).toInt(&ok);
    if (!ok) return text;
    std::optional<std::string> found = resources.text(number);
    return found ? QString::fromStdString(*found) : QString();
}

QWidget* load_form(const ResourceLibrary& resources, int number, QWidget* parent) {
    std::optional<std::string> data = resources.data(number);
    if (!data) return nullptr;
    QWidget* form = detail::build_form(QByteArray::fromStdString(*data), parent);
    if (!form) return nullptr;
    resolve_texts(resources, form);
    // findChildren is recursive, so widgets inside layouts, group boxes and tab pages are all
    // reached.
    for (QWidget* widget : form->findChildren<QWidget*>()) resolve_texts(resources, widget);
    return form;
}

QMenu* load_menu(const ResourceLibrary& resources, int number, int submenu, QWidget* parent) {
    std::optional<std::string> data = resources.data(number);
    if (!data) return nullptr;
    std::optional<std::vector<MenuEntry>> popups = parse_menu_text(*data);
    // submenu indexes the outer popups from 0; with three popups, only 0 to 2 give a menu.
    if (!popups || submenu < 0 || submenu >= static_cast<int>(popups->size())) return nullptr;
    const MenuEntry& chosen = (*popups)[static_cast<std::size_t>(submenu)];
    // With a null parent, the caller owns the menu and must delete it.
    auto* menu = new QMenu(resource_text(resources, QString::fromStdString(chosen.text)), parent);
    fill_menu(resources, chosen.entries, menu);
    return menu;
}

QIcon load_icon(const ResourceLibrary& resources, int number) {
    std::optional<std::string> data = resources.data(number);
    QPixmap pixmap;
    // loadFromData picks the image format from the bytes. Unreadable data gives an empty icon,
    // just as absent data does.
    if (!data || !pixmap.loadFromData(QByteArray::fromStdString(*data))) return {};
    return QIcon(pixmap);
}

}  // namespace knt
