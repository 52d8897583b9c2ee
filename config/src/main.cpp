// config: finds the device, records it and the language in the settings store, and restarts the
// driver server around it.
#include <QApplication>

#include "knt/message_box.h"
#include "plat/admin.h"
#include "plat/display.h"
#include "plat/library.h"
#include "plat/msgbox.h"
#include "plat/program_options.h"
#include "program.h"
#include "texts.h"

namespace {

constexpr int kExitNotAdministrator = -5;

// The toolkit's own options that take a value stay allowed.
constexpr plat::ProgramOption kOptions[] = {{"-install"}, {"-platform", true}, {"-display", true}};
constexpr char kUsage[] = R"(Usage: config [-install] [en_us | de_de | fr_fr]
The Kinetra configuration program: detects the device on a port of the port map and records
it, and the language of the driver's texts, for the driver, which it restarts around that.

  -install   preselect English in the language dialog
  en_us, de_de, fr_fr
             use this language without asking
  --help     this text
  --version  the version
)";

}  // namespace

int main(int argc, char** argv) {
    if (std::optional<int> answered = plat::answer_command_line(
            argc, argv, {.name = "config", .usage = kUsage, .options = kOptions}))
        return *answered;
    // Before the toolkit: a user without rights learns it even where no display is reachable.
    if (!plat::is_administrator()) {
        plat::message_box({config::kFixedCaption, config::kNeedsAdmin, plat::MsgBoxButtons::ok,
                           plat::MsgBoxIcon::error});
        return kExitNotAdministrator;
    }
    if (std::optional<int> no_display = plat::require_display("config")) return *no_display;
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
