// Windows, menus and icons built from a locale library's numbered data (Qt Designer forms,
// menu texts and pictures kept as bytes in the library, the same in every locale).
//
// In a form, a text written "#n" is text n of the library: window titles, tool tips, the texts
// of buttons, check boxes and labels, group box titles, tab titles, line edit placeholders and
// combo box items. A "#n" the library lacks becomes an empty text; other texts stay as written.
// Controls the program looks up are named "control_<number>".
#pragma once

#include <QIcon>
#include <QMenu>
#include <QString>
#include <QWidget>

#include "knt/resource_library.h"

namespace knt {

// nullptr when the library has no such form or it cannot be read.
QWidget* load_form(const ResourceLibrary& resources, int number, QWidget* parent = nullptr);

// Outer-level popup `submenu` of menu `number` (the format is in knt/menu_text.h), texts
// resolved, each item's command number in its QAction::data(). nullptr when the library has
// no such menu, the menu is not valid or has no such popup.
QMenu* load_menu(const ResourceLibrary& resources, int number, int submenu,
                 QWidget* parent = nullptr);

// An empty icon when the library has none.
QIcon load_icon(const ResourceLibrary& resources, int number);

// "#n" resolved from the library; any other text unchanged.
QString resource_text(const ResourceLibrary& resources, const QString& text);

template <typename Control>
Control* control(const QWidget* form, int number) {
    return form ? form->findChild<Control*>(QStringLiteral("control_%1").arg(number)) : nullptr;
}

}  // namespace knt
