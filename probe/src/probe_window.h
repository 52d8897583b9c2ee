// evtprobe's two windows: the main window listing events as they arrive, and the device
// dialog. Both are built from the locale library's forms; the connection to the driver is
// made through the client binding, its messages read from the program's platform window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "event_lines.h"
#include "knt/resource_library.h"
#include "mxapp.h"

class QListWidget;
class QSocketNotifier;

namespace probe {

class ProbeWindow : public QObject {
  public:
    ProbeWindow(const knt::ResourceLibrary& resources, std::string help_page);
    ~ProbeWindow() override;

    // Connects to the driver and shows the window; false when connecting failed (the program
    // then ends normally).
    bool start();
    // Handles one message of the platform window; true when the probe took it.
    bool handle_message(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
    void show_event(KntEvent event);
    // Appends a line to the list, keeping its last 51.
    void show_line(const std::string& line);
    QWidget* main_window() const { return main_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool connect_driver();
    void show_driver_info();
    void open_device_dialog();
    void drain_messages();
    std::optional<std::string> text(int number) const { return resources_.text(number); }

    const knt::ResourceLibrary& resources_;
    std::string help_page_;
    QPointer<QWidget> main_;
    QPointer<QWidget> device_dialog_;
    QListWidget* list_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::uint32_t endpoint_ = 0;  // the platform window the driver posts to
    MxHandle handle_ = 0;
    bool all_axes_ = true;
};

}  // namespace probe
