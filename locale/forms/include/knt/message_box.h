// The suite's message boxes shown by Qt, for the programs and layers that run Qt: the same
// icons, buttons and default button as the platform's boxes, with Qt's standard buttons in the
// language of the installed Qt translations.
#pragma once

#include <QMessageBox>
#include <memory>

#include "plat/msgbox.h"

namespace knt {

// The box, not yet shown; kept above other windows when `box.topmost` asks for it.
std::unique_ptr<QMessageBox> make_message_box(const plat::MsgBox& box, QWidget* parent = nullptr);

// What a button of such a box answers (a box closed otherwise answers its default button).
plat::MsgBoxAnswer message_box_answer(const plat::MsgBox& box, QMessageBox::StandardButton clicked);

// The handler for plat::set_message_box_handler in a program whose loop is Qt's: shows the box
// and returns the answer once the user closed it.
plat::MsgBoxAnswer show_message_box(const plat::MsgBox& box);

}  // namespace knt
