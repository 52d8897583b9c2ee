// What both dialogs share: building a numbered form, finding its controls, and the help page.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "knt/forms.h"

namespace config {

class Resources;

// A control of a form by its number ("control_<number>"); nullptr when there is none.
template <typename Control>
Control* control(const QDialog& dialog, int id) {
    return knt::control<Control>(&dialog, id);
}

// Form `number` of the resource library as a dialog, its help button `help_id` and the F1 key
// opening `help_page`, its standard buttons accepting and rejecting it. nullptr when the
// library has no such form or the form is not a dialog.
std::unique_ptr<QDialog> load_dialog(const Resources& resources, int number, int help_id,
                                     const std::string& help_page);

QString qtext(const std::string& text);

// Asks a yes-or-no question in a box that blocks no other window (object name "Question", No
// by default) and answers once the user has: true for Yes.
bool ask_modeless(const std::string& caption, const std::string& text);

}  // namespace config
