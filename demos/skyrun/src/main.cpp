// skyrun: fly an eye point with the motion controller through a wire-frame town.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "controller.h"
#include "knt/forms.h"
#include "knt/resource_library.h"
#include "knt/text_format.h"
#include "locale_files.h"
#include "plat/library.h"
#include "skyrun_texts.h"
#include "skyrun_window.h"

namespace {

constexpr int kIcon = 119;

std::string text_or(const knt::ResourceLibrary& resources, int number, const char* fallback) {
    if (resources)
        if (std::optional<std::string> text = resources.text(number)) return *text;
    return fallback;
}

bool display_reachable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = plat::executable_path();
    const std::string dir = program.substr(0, program.rfind('/'));
    const std::string tag = skyrun::user_locale_tag();
    const knt::ResourceLibrary resources =
        knt::load_first(skyrun::locale_dirs(dir, tag), "skyrun.so");

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(text_or(resources, skyrun::kUsageText, skyrun::kUsage).c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("skyrun (Kinetra) %s\n", KNT_VERSION);
            return 0;
        }
        const std::string pattern = text_or(resources, skyrun::kBadOptionText, skyrun::kBadOption);
        std::fprintf(stderr, "%s\n", knt::format_text(pattern, {arg}).c_str());
        return 2;
    }
    if (!display_reachable()) {
        std::fprintf(stderr, "%s\n",
                     text_or(resources, skyrun::kNoDisplayText, skyrun::kNoDisplay).c_str());
        return 1;
    }
    // The flythrough needs the controller: without one it ends before any window exists.
    std::unique_ptr<skyrun::Controller> controller = skyrun::Controller::open();
    if (!controller) return 1;

    QApplication app(argc, argv);
    skyrun::SkyrunWindow window(*controller, skyrun::help_page_path(dir, tag, "skyrun.htm"),
                                knt::load_icon(resources, kIcon));
    window.show();
    return QApplication::exec();
}
