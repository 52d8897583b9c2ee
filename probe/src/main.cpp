// evtprobe: connects to the driver like an application and lists every event it receives.
#include <QApplication>
#include <optional>
#include <string>

#include "knt/locale_resources.h"
#include "knt/message_box.h"
#include "knt/qt_translations.h"
#include "plat/display.h"
#include "plat/msgbox.h"
#include "plat/program_options.h"
#include "probe_window.h"

namespace {

// The toolkit's own options that take a value stay allowed.
constexpr plat::ProgramOption kOptions[] = {{"-platform", true}, {"-display", true}};
// The usage text handed to answer_command_line together with the allowed options.
constexpr char kUsage[] = R"(Usage: evtprobe
The Kinetra event test program: connects to the driver like any application and lists every
event it receives while it is the window in front, shows the driver's version and describes
the device. Escape ends it, F1 opens its help page.

  --help     this text
  --version  the version
)";

// The name under which the resource library and help page are looked up.
constexpr char kProgram[] = "evtprobe";

}  // namespace

int main(int argc, char** argv) {
    // Command-line requests are answered before anything needs a display; a returned value is the
    // exit code to end with.
    if (std::optional<int> answered = plat::answer_command_line(
            argc, argv, {.name = "evtprobe", .usage = kUsage, .options = kOptions}))
        return *answered;
    // Ends with the returned code when no display is available, before QApplication is built.
    if (std::optional<int> no_display = plat::require_display("evtprobe")) return *no_display;
    QApplication app(argc, argv);
    // Sends plat message boxes through knt's dialog, now that a QApplication exists.
    plat::set_message_box_handler(knt::show_message_box);
    const knt::LocaleResources locale = knt::LocaleResources::for_this_program();
    knt::ResourceLibrary resources = locale.library(kProgram);
    if (!resources) {
        plat::message_box({.caption = "evtprobe",
                           .text = "Unable to load any resources.",
                           .icon = plat::MsgBoxIcon::warning});
        // Without resources there are no texts or forms, so a fixed English warning is shown and
        // the program exits with -1.
        return -1;
    }
    knt::use_qt_translations(knt::folder_of(resources));
    int code = 0;
    {
        // The window lives in its own block, so it is destroyed before MxTerminate runs; if start
        // fails the event loop is skipped and the code stays 0.
        probe::ProbeWindow window(resources, locale.help_page(kProgram));
        if (window.start()) code = QApplication::exec();
    }
    MxTerminate();
    return code;
}
