// skyrun: fly an eye point with the motion controller through a wire-frame town.
#include <QApplication>
#include <optional>
#include <string>

#include "controller.h"
#include "knt/forms.h"
#include "knt/locale_resources.h"
#include "plat/display.h"
#include "plat/program_options.h"
#include "skyrun_texts.h"
#include "skyrun_window.h"

namespace {

constexpr int kIcon = 119;
// The toolkit's own options that take a value stay allowed.
constexpr plat::ProgramOption kOptions[] = {{"-platform", true}, {"-display", true}};

}  // namespace

int main(int argc, char** argv) {
    const knt::LocaleResources locale = knt::LocaleResources::for_this_program();
    const knt::ResourceLibrary resources = locale.library("skyrun");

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
    skyrun::SkyrunWindow window(*controller, locale.help_page("skyrun"),
                                knt::load_icon(resources, kIcon));
    window.show();
    return QApplication::exec();
}
