// config: finds the device, records it and the language in the settings store, and restarts the
// driver server around it.
#include <QApplication>

#include "knt/message_box.h"
#include "plat/admin.h"
#include "plat/library.h"
#include "plat/msgbox.h"
#include "program.h"
#include "texts.h"

namespace {

constexpr int kExitNotAdministrator = -5;

}  // namespace

int main(int argc, char** argv) {
    // Before the toolkit: a user without rights learns it even where no display is reachable.
    if (!plat::is_administrator()) {
        plat::message_box({config::kFixedCaption, config::kNeedsAdmin, plat::MsgBoxButtons::ok,
                           plat::MsgBoxIcon::error});
        return kExitNotAdministrator;
    }
    QApplication app(argc, argv);
    plat::set_message_box_handler(knt::show_message_box);
    config::Invocation invocation;
    invocation.program_dir = plat::executable_dir();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) invocation.arguments += ' ';
        invocation.arguments += argv[i];
    }
    return config::run(invocation);
}
