/*
 * Builds the notification-area icon on the hidden tray window and loads two popup menus from one
 * resource, one for each shown state of the panels. A menu choice passes its action's data to
 * VelmoApp::tray_command. A single click raises the selected panel, a double click shows the
 * panels, and the context click opens the menu. The icon is a child of the tray window, which the
 * destructor deletes.
 */
#include "tray.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "knt/forms.h"
#include "velmo_app.h"

namespace velmo {
namespace {

constexpr int kTrayMenu = 122;
constexpr int kTooltipText = 25;
constexpr int kMaxTooltip = 63;

}  // namespace

Tray::Tray(VelmoApp& app, QWidget* window) : app_(app), window_(window) {
    if (!window_) return;
    window_->setObjectName(QStringLiteral("velmo_tray"));
    window_->setWindowIcon(app_.icon());
    // Menu 0 serves hidden panels and menu 1 shown ones; a menu that fails to load stays nullptr,
    // and menu() then returns nullptr, so popup_menu shows nothing.
    for (int k = 0; k < 2; ++k) {
        menus_[k] = knt::load_menu(app_.resources(), kTrayMenu, k, window_);
        if (!menus_[k]) continue;
        menus_[k]->setObjectName(QStringLiteral("velmo_tray_menu_%1").arg(k));
        connect(menus_[k], &QMenu::triggered, this,
                [this](QAction* action) { app_.tray_command(action->data().toInt()); });
    }
    icon_ = new QSystemTrayIcon(app_.icon(), window_);
    icon_->setObjectName(QStringLiteral("velmo_tray_icon"));
    set_tooltip(QString::fromStdString(app_.resource_text(kTooltipText)));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                    case QSystemTrayIcon::Trigger:
                        app_.bring_selected_to_front();
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        app_.tray_command(kTrayShow);
                        break;
                    case QSystemTrayIcon::Context:
                        popup_menu();
                        break;
                    default:
                        break;
                }
            });
    // Without a tray area the icon is still made but never shown, so set_tooltip and set_present
    // always have an object to act on.
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
}

Tray::~Tray() {
    delete window_;  // takes the icon and the menus with it
}

void Tray::set_tooltip(const QString& text) {
    // Longer texts are cut to kMaxTooltip characters, whatever the resource text holds.
    if (icon_) icon_->setToolTip(text.left(kMaxTooltip));
}

void Tray::set_present(bool present) {
    if (icon_)
        icon_->setIcon(present ? app_.icon() : QIcon(app_.icon().pixmap(64, QIcon::Disabled)));
}

QMenu* Tray::menu(bool panelsShown) const {
    return menus_[panelsShown ? 1 : 0];
}

void Tray::popup_menu() {
    QMenu* m = menu(app_.shown());
    if (m) m->popup(QCursor::pos());
}

}  // namespace velmo
