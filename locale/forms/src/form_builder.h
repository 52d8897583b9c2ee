// Builds the widgets of a Qt Designer form (.ui XML) without the designer's plug-in machinery:
// only the widget classes, layouts and property kinds the suite's forms use are known, so a
// program that shows forms links Qt Widgets alone.
#pragma once

#include <QByteArray>
#include <QWidget>

namespace knt::detail {

// The form's top widget (a window when `parent` is null), or nullptr when the XML cannot be
// read or names a class, layout or property value this builder does not know.
QWidget* build_form(const QByteArray& xml, QWidget* parent);

}  // namespace knt::detail
