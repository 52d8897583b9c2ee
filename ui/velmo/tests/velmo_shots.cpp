// velmo_shots DIR [SUFFIX]: pictures of the layer's windows for the README, taken on the display
// in DISPLAY in the language of the environment: the second panel with device buttons 1 and 3
// held, the first panel, the tray menu while the panels are shown, each page of the third
// panel and the key-sequence dialog. SUFFIX goes before ".png" (for pictures in another language).
// The program hosts the layer as the window tests do.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTabWidget>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <thread>

#include "knt/forms.h"
#include "knt_test/isolated_env.h"
#include "layer_host.h"

namespace {

using velmo_test::Host;
using velmo_test::Layer;

QWidget* top_level(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

// Lets the windows be mapped and painted.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

bool save(QWidget* widget, const std::string& file) {
    if (!widget || !widget->grab().save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "velmo_shots: could not write %s\n", file.c_str());
        return false;
    }
    std::printf("wrote %s\n", file.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: velmo_shots DIR [SUFFIX]\n");
        return 2;
    }
    if (const int status = velmo_test::run_from_suite_folder(argc, argv); status >= 0)
        return status;
    const std::string dir = argv[1];
    const std::string suffix = argc == 3 ? argv[2] : "";
    const auto file = [&](const char* name) { return dir + "/" + name + suffix + ".png"; };
    knt_test::IsolatedEnv env;
    Host::get().device.deviceType = 13;
    Host::get().device.numButtons = 12;
    Host::get().device.orientation = 1;
    const char* line = "";
    std::int32_t reserved = 0;
    if (Layer::get().init(Host::get().table(), nullptr, &line, &reserved) != UD_OK) {
        std::fprintf(stderr, "velmo_shots: the layer did not start\n");
        return 1;
    }
    Layer::get().setMode(-1);
    KntEvent held{};
    held.type = MX_BUTTON_EVENT;
    held.buttonCurrent = (1u << 1) | (1u << 3);
    Layer::get().filter(&held);
    settle();
    bool ok = save(top_level("velmo_panel_1"), file("velmo-second-panel"));
    if (auto* first = knt::control<QAbstractButton>(top_level("velmo_panel_1"), 1020))
        first->click();
    settle();
    ok = save(top_level("velmo_panel_0"), file("velmo-first-panel")) && ok;
    QMenu* menu = top_level("velmo_tray")
                      ? top_level("velmo_tray")->findChild<QMenu*>("velmo_tray_menu_1")
                      : nullptr;
    if (menu) menu->popup(QPoint(200, 200));
    settle();
    ok = save(menu, file("velmo-tray-menu")) && ok;
    if (menu) menu->hide();

    QWidget* third = top_level("velmo_panel_2");
    if (auto* more = knt::control<QAbstractButton>(top_level("velmo_panel_1"), 1019)) {
        if (auto* less = knt::control<QAbstractButton>(top_level("velmo_panel_0"), 1047))
            less->click();
        more->click();
    }
    // A profile of the user's own, so that the page that removes them lists one.
    if (auto* save_button = knt::control<QAbstractButton>(third, 1056)) save_button->click();
    settle();
    if (QWidget* dialog = top_level("velmo_save")) {
        if (auto* name = knt::control<QLineEdit>(dialog, 1155)) name->setText("My CAD profile");
        if (auto* ok_button = knt::control<QAbstractButton>(dialog, 1)) ok_button->click();
    }
    auto* sheet = third ? third->findChild<QTabWidget*>("LargeTab") : nullptr;
    const char* pages[] = {"velmo-third-general", "velmo-third-filters", "velmo-third-buttons",
                           "velmo-third-keys", "velmo-third-remove"};
    for (int i = 0; i < 5 && sheet; ++i) {
        sheet->setCurrentIndex(i);
        settle();
        ok = save(third, file(pages[i])) && ok;
    }
    ok = sheet && ok;

    // The key-sequence dialog, having recorded Ctrl+C and a pause.
    if (sheet) sheet->setCurrentIndex(3);
    if (auto* add = knt::control<QAbstractButton>(third, 1142)) add->click();
    settle();
    QWidget* dialog = top_level("KeySequence");
    if (auto* label = knt::control<QLineEdit>(dialog, 1151)) label->setText("Copy");
    if (auto* keys = knt::control<QWidget>(dialog, 1152)) {
        keys->setFocus();
        // X keycodes (the Linux input code plus 8) of Ctrl and C.
        const std::pair<int, quint32> strokes[] = {{Qt::Key_Control, 37}, {Qt::Key_C, 54}};
        for (const auto& [key, code] : strokes) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier, code, 0, 0);
            QCoreApplication::sendEvent(keys, &down);
        }
        for (auto it = std::rbegin(strokes); it != std::rend(strokes); ++it) {
            QKeyEvent up(QEvent::KeyRelease, it->first, Qt::ControlModifier, it->second, 0, 0);
            QCoreApplication::sendEvent(keys, &up);
        }
    }
    if (auto* pause = knt::control<QAbstractButton>(dialog, 1149)) pause->click();
    settle();
    ok = save(dialog, file("velmo-key-sequence")) && ok;
    if (auto* cancel = knt::control<QAbstractButton>(dialog, 2)) cancel->click();
    Layer::get().term();
    return ok ? 0 : 1;
}
