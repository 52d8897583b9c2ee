// evtprobe: connects to the driver like an application and lists every event it receives.
#include <QApplication>
#include <QMessageBox>
#include <cstring>
#include <optional>
#include <string>

#include "knt/resource_library.h"
#include "plat/directory.h"
#include "plat/display.h"
#include "plat/library.h"
#include "plat/locale.h"
#include "plat/msgbox.h"
#include "plat/program_options.h"
#include "probe_window.h"
#include "regstore.h"

namespace {

// The toolkit's own options that take a value stay allowed.
constexpr plat::ProgramOption kOptions[] = {{"-platform", true}, {"-display", true}};
constexpr char kUsage[] = R"(Usage: evtprobe
The Kinetra event test program: connects to the driver like any application and lists every
event it receives while it is the window in front, shows the driver's version and describes
the device. Escape ends it, F1 opens its help page.

  --help     this text
  --version  the version
)";

constexpr char kResourceFile[] = "evtprobe.so";
constexpr char kHelpPage[] = "evtprobe.htm";

// The stored locale, else the user's: two letters of the language and of the country.
std::string locale_tag() {
    UdLocaleInfo stored{};
    if (UdInitGetCurrentLocale(&stored) == 0) {
        std::string tag(stored.tag, ::strnlen(stored.tag, sizeof stored.tag));
        if (knt::is_locale_tag(tag)) return tag;
    }
    const plat::LocaleInfo& user = plat::user_default_locale();
    return std::string(user.language_abbrev.substr(0, 2)) + "_" +
           std::string(user.country_abbrev.substr(0, 2));
}

std::vector<std::string> candidate_dirs(const std::string& dir, const std::string& tag) {
    std::vector<std::string> dirs = knt::locale_dirs_for_tag(dir, tag);
    for (std::string& other : knt::locale_dirs_for_language(dir, tag)) dirs.push_back(other);
    return dirs;
}

// The help page of the tag's folder, else of the first folder of its language that has one,
// else the English one (unchecked).
std::string help_page(const std::string& dir, const std::string& tag) {
    for (const std::string& folder : candidate_dirs(dir, tag)) {
        if (!plat::list_directory(folder, kHelpPage).empty()) return folder + "/" + kHelpPage;
    }
    return dir + "/en_us/" + kHelpPage;
}

plat::MsgBoxAnswer show_box(const plat::MsgBox& box) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.icon) {
        case plat::MsgBoxIcon::information:
            icon = QMessageBox::Information;
            break;
        case plat::MsgBoxIcon::warning:
            icon = QMessageBox::Warning;
            break;
        case plat::MsgBoxIcon::error:
            icon = QMessageBox::Critical;
            break;
        case plat::MsgBoxIcon::question:
            icon = QMessageBox::Question;
            break;
        case plat::MsgBoxIcon::none:
            break;
    }
    QMessageBox message(icon, QString::fromUtf8(box.caption.data(), qsizetype(box.caption.size())),
                        QString::fromUtf8(box.text.data(), qsizetype(box.text.size())),
                        QMessageBox::Ok);
    message.exec();
    return plat::MsgBoxAnswer::ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::optional<int> answered = plat::answer_command_line(
            argc, argv, {.name = "evtprobe", .usage = kUsage, .options = kOptions}))
        return *answered;
    if (std::optional<int> no_display = plat::require_display("evtprobe")) return *no_display;
    QApplication app(argc, argv);
    plat::set_message_box_handler(show_box);
    const std::string program = plat::executable_path();
    const std::string dir = program.substr(0, program.rfind('/'));
    const std::string tag = locale_tag();

    std::vector<std::string> dirs = candidate_dirs(dir, tag);
    for (std::string& english : knt::locale_dirs_for_tag(dir, "en_us")) dirs.push_back(english);
    knt::ResourceLibrary resources = knt::load_first(dirs, kResourceFile);
    if (!resources) {
        plat::message_box({.caption = "evtprobe",
                           .text = "Unable to load any resources.",
                           .icon = plat::MsgBoxIcon::warning});
        return -1;
    }
    int code = 0;
    {
        probe::ProbeWindow window(resources, help_page(dir, tag));
        if (window.start()) code = QApplication::exec();
    }
    MxTerminate();
    return code;
}
