// Windows built from a locale library's numbered forms (Qt Designer files kept as data in the
// library). Texts written "#n" in a form are the library's text n; controls are named
// "control_<number>".
#pragma once

#include <QIcon>
#include <QString>

#include "knt/resource_library.h"

#include <QWidget>

namespace probe {

// nullptr when the library has no such form or it cannot be read.
QWidget* load_form(const knt::ResourceLibrary& resources, int number, QWidget* parent = nullptr);
// An empty icon when the library has none.
QIcon load_icon(const knt::ResourceLibrary& resources, int number);

template <typename Control>
Control* control(QWidget* form, int number) {
    return form ? form->findChild<Control*>(QStringLiteral("control_%1").arg(number)) : nullptr;
}

}  // namespace probe
