// config: finds the device, records it and the language in the settings store, and restarts the
// driver server around it.
#include <QApplication>
#include <QMessageBox>

#include "plat/admin.h"
#include "plat/library.h"
#include "plat/msgbox.h"
#include "program.h"
#include "texts.h"

namespace {

constexpr int kExitNotAdministrator = -5;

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

// The program shows only boxes with an OK button.
plat::MsgBoxAnswer show_box(const plat::MsgBox& box) {
    QMessageBox message(
        qt_icon(box.icon),
        QString::fromUtf8(box.caption.data(), static_cast<qsizetype>(box.caption.size())),
        QString::fromUtf8(box.text.data(), static_cast<qsizetype>(box.text.size())),
        QMessageBox::Ok);
    message.exec();
    return plat::MsgBoxAnswer::ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Before the toolkit: a user without rights learns it even where no display is reachable.
    if (!plat::is_administrator()) {
        plat::message_box({config::kFixedCaption, config::kNeedsAdmin, plat::MsgBoxButtons::ok,
                           plat::MsgBoxIcon::error});
        return kExitNotAdministrator;
    }
    QApplication app(argc, argv);
    plat::set_message_box_handler(show_box);
    config::Invocation invocation;
    std::string program = plat::executable_path();
    std::size_t slash = program.rfind('/');
    invocation.program_dir = slash == std::string::npos ? "." : program.substr(0, slash);
    for (int i = 1; i < argc; ++i) {
        if (i > 1) invocation.arguments += ' ';
        invocation.arguments += argv[i];
    }
    return config::run(invocation);
}
