// evtprobe: connects to the driver like an application and lists every event it receives.
#include <QApplication>
#include <string>

#include "knt/locale_resources.h"
#include "knt/message_box.h"
#include "knt/qt_translations.h"
#include "plat/msgbox.h"
#include "probe_window.h"

namespace {
constexpr char kProgram[] = "evtprobe";
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plat::set_message_box_handler(knt::show_message_box);
    const knt::LocaleResources locale = knt::LocaleResources::for_this_program();
    knt::ResourceLibrary resources = locale.library(kProgram);
    if (!resources) {
        plat::message_box({.caption = "evtprobe",
                           .text = "Unable to load any resources.",
                           .icon = plat::MsgBoxIcon::warning});
        return -1;
    }
    knt::use_qt_translations(knt::folder_of(resources));
    int code = 0;
    {
        probe::ProbeWindow window(resources, locale.help_page(kProgram));
        if (window.start()) code = QApplication::exec();
    }
    MxTerminate();
    return code;
}
