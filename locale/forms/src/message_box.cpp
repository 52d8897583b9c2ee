/*
 * Turns a platform message-box description into a Qt QMessageBox and maps the button the user
 * clicked back to a platform answer. make_message_box sets the icon, caption and text, adds the
 * buttons in platform order and picks the default button by its position in that order.
 * message_box_answer translates the clicked standard button. show_message_box chains the two
 * around a modal exec(). The helpers in the anonymous namespace only translate enums and convert
 * UTF-8 views to QString.
 */
#include "knt/message_box.h"

#include <vector>

namespace knt {
namespace {

// MsgBoxIcon::none breaks out of the switch, so it and any value the switch does not list get
// NoIcon.
QMessageBox::Icon qt_icon(plat::MsgBoxIcon icon) {
    switch (icon) {
        case plat::MsgBoxIcon::information:
            return QMessageBox::Information;
        case plat::MsgBoxIcon::warning:
            return QMessageBox::Warning;
        case plat::MsgBoxIcon::error:
            return QMessageBox::Critical;
        case plat::MsgBoxIcon::question:
            return QMessageBox::Question;
        case plat::MsgBoxIcon::none:
            break;
    }
    return QMessageBox::NoIcon;
}

// The box's buttons in their platform order (the default button is a position among them).
std::vector<QMessageBox::StandardButton> qt_buttons(plat::MsgBoxButtons buttons) {
    // The ok case breaks to the final return, so ok and any unlisted value both give a lone Ok.
    // The result is therefore never empty, which make_message_box relies on when it calls front().
    switch (buttons) {
        case plat::MsgBoxButtons::ok:
            break;
        case plat::MsgBoxButtons::ok_cancel:
            return {QMessageBox::Ok, QMessageBox::Cancel};
        case plat::MsgBoxButtons::yes_no:
            return {QMessageBox::Yes, QMessageBox::No};
        case plat::MsgBoxButtons::yes_no_cancel:
            return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    }
    return {QMessageBox::Ok};
}

QString qtext(std::string_view text) {
    // The view's explicit length is passed, so the text need not be null-terminated and is cut
    // exactly at size().
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::unique_ptr<QMessageBox> make_message_box(const plat::MsgBox& box, QWidget* parent) {
    // NoButton makes the constructor add no buttons. The loop below then adds them in the order
    // qt_buttons returns, which is the order default_button indexes.
    auto message = std::make_unique<QMessageBox>(qt_icon(box.icon), qtext(box.caption),
                                                 qtext(box.text), QMessageBox::NoButton, parent);
    const std::vector<QMessageBox::StandardButton> buttons = qt_buttons(box.buttons);
    for (QMessageBox::StandardButton button : buttons) message->addButton(button);
    // A negative default_button becomes a huge size_t here, but the >= 0 test below rejects it
    // first. Example: yes_no with default_button 7 gives position 7, which is not below 2, so the
    // first button (Yes) becomes the default.
    const auto position = static_cast<std::size_t>(box.default_button);
    message->setDefaultButton(
        box.default_button >= 0 && position < buttons.size() ? buttons[position] : buttons.front());
    if (box.topmost) message->setWindowFlag(Qt::WindowStaysOnTopHint);
    return message;
}

plat::MsgBoxAnswer message_box_answer(const plat::MsgBox& box,
                                      QMessageBox::StandardButton clicked) {
    // Any other value, such as NoButton when no standard button was clicked, falls to
    // plat::default_answer for this box.
    switch (clicked) {
        case QMessageBox::Ok:
            return plat::MsgBoxAnswer::ok;
        case QMessageBox::Cancel:
            return plat::MsgBoxAnswer::cancel;
        case QMessageBox::Yes:
            return plat::MsgBoxAnswer::yes;
        case QMessageBox::No:
            return plat::MsgBoxAnswer::no;
        default:
            return plat::default_answer(box);
    }
}

plat::MsgBoxAnswer show_message_box(const plat::MsgBox& box) {
    std::unique_ptr<QMessageBox> message = make_message_box(box);
    // exec() blocks until the box closes, so clickedButton() below reflects the user's choice.
    message->exec();
    return message_box_answer(box, message->standardButton(message->clickedButton()));
}

}  // namespace knt
