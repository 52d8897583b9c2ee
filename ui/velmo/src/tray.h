// The tray window (hidden, from its form), the notification-area icon and its menu.
#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace velmo {

class VelmoApp;

class Tray : public QObject {
  public:
    // nullptr window: the tray window could not be made.
    Tray(VelmoApp& app, QWidget* window);
    ~Tray() override;

    bool ok() const { return window_ != nullptr; }
    void set_tooltip(const QString& text);
    void set_present(bool present);       // the icon greyed while the device is not there
    QMenu* menu(bool panelsShown) const;  // popup 1 while the panels are shown, else 0
    QWidget* window() const { return window_; }

  private:
    void popup_menu();

    VelmoApp& app_;
    QWidget* window_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menus_[2] = {nullptr, nullptr};
};

}  // namespace velmo
