/*
 * Helpers both dialogs share: load_dialog turns a numbered form into a dialog wired to its help
 * page and standard buttons, qtext converts UTF-8 for Qt, and ask_modeless waits for a yes-or-no
 * answer without blocking other windows.
 */
#include "dialog_support.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>

#include "plat/msgbox.h"
#include "plat/shell.h"
#include "resources.h"

namespace config {

std::unique_ptr<QDialog> load_dialog(const Resources& resources, int number, int help_id,
                                     const std::string& help_page) {
    std::unique_ptr<QWidget> form(knt::load_form(resources.library(), number));
    auto* dialog = qobject_cast<QDialog*>(form.get());
    if (!dialog) return nullptr;
    // Ownership passes to the returned dialog only after the cast succeeds; a form that is not a
    // dialog is deleted on return.
    form.release();
    // Copies help_page, as the handler lives as long as the dialog; a page that does not open is
    // reported in a warning box.
    auto open_help = [help_page] {
        if (std::string why = plat::open_page(help_page); !why.empty())
            plat::message_box(
                {kFixedCaption, why, plat::MsgBoxButtons::ok, plat::MsgBoxIcon::warning});
    };
    if (auto* help = control<QAbstractButton>(*dialog, help_id))
        QObject::connect(help, &QAbstractButton::clicked, dialog, open_help);
    // Parented to the dialog, which deletes it.
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
    QObject::connect(key, &QShortcut::activated, dialog, open_help);
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
    return std::unique_ptr<QDialog>(dialog);
}

QString qtext(const std::string& text) {
    // Passes the size, so the text is not cut at an embedded zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool ask_modeless(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, qtext(caption), qtext(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setObjectName("Question");
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::NonModal);
    QEventLoop answered;
    QObject::connect(&box, &QMessageBox::finished, &answered, &QEventLoop::quit);
    box.show();
    // Runs a local event loop until the box finishes; closing it without clicking Yes answers
    // false.
    answered.exec();
    return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

}  // namespace config
