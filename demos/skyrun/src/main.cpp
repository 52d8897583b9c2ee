// skyrun: fly an eye point with the motion controller through a wire-frame town.
#include <QApplication>
#include <optional>
#include <string>

#include "controller.h"
#include "knt/forms.h"
#include "knt/resource_library.h"
#include "locale_files.h"
#include "plat/display.h"
#include "plat/library.h"
#include "plat/program_options.h"
#include "skyrun_texts.h"
#include "skyrun_window.h"

namespace {

constexpr int kIcon = 119;
// The toolkit's own options that take a value stay allowed.
constexpr plat::ProgramOption kOptions[] = {{"-platform", true}, {"-display", true}};

}  // namespace

int main(int argc, char** argv) {
    const std::string program = plat::executable_path();
    const std::string dir = program.substr(0, program.rfind('/'));
    const std::string tag = skyrun::user_locale_tag();
    const knt::ResourceLibrary resources =
        knt::load_first(skyrun::locale_dirs(dir, tag), "skyrun.so");

    std::optional<std::string> usage;
    if (resources) usage = resources.text(skyrun::kUsageText);
    if (std::optional<int> answered = plat::answer_command_line(
            argc, argv,
            {.name = "skyrun", .usage = usage.value_or(skyrun::kUsage), .options = kOptions}))
        return *answered;
    if (std::optional<int> no_display = plat::require_display("skyrun")) return *no_display;

    // The flythrough needs the controller: without one it ends before any window exists.
    std::unique_ptr<skyrun::Controller> controller = skyrun::Controller::open();
    if (!controller) return 1;

    QApplication app(argc, argv);
    skyrun::SkyrunWindow window(*controller, skyrun::help_page_path(dir, tag, "skyrun.htm"),
                                knt::load_icon(resources, kIcon));
    window.show();
    return QApplication::exec();
}
