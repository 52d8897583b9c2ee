// What both dialogs share: building a numbered form, finding its controls, and the help page.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "config/resource_forms.h"

namespace config {

class Resources;

template <typename Control>
Control* control(const QDialog& dialog, int id) {
    return dialog.findChild<Control*>(QString(kKntControlNamePrefix) + QString::number(id));
}

// Builds form `number` into `dialog` and wires the help button `help_id` and the F1 key to
// open `help_page`. False when the resource library has no such form.
bool build_dialog(QDialog& dialog, const Resources& resources, int number, int help_id,
                  const std::string& help_page);

QString qtext(const std::string& text);

}  // namespace config
