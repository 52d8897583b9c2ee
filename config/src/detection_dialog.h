// The detection dialog (form 117): the ports to choose from, each with its device path, and
// which device layer finds a device on the selected one. Detection runs on a worker thread, so
// the dialog stays live while a layer waits for a device that does not answer. A port the user
// may not open is not detected on: the dialog says why and what helps.
#pragma once

#include <QDialog>
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device_layers.h"
#include "ports.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace config {

class Resources;

class DetectionDialog : public QObject {
  public:
    DetectionDialog(const Resources& resources, const std::vector<PortEntry>& ports,
                    DeviceLayers& layers, const std::string& help_page);
    ~DetectionDialog() override;

    bool ok() const { return built_; }  // false when the resource library lacks the form
    // Shows the dialog until the user closes it: QDialog::Accepted or Rejected.
    int exec() { return dialog_->exec(); }
    // After OK: the selected port and what was found there.
    const PortEntry& selected_port() const {
        return ports_.at(static_cast<std::size_t>(selected_port_));
    }
    const std::optional<Detected>& detected() const { return detected_; }

  private:
    void detect_selected();
    void start(int port);
    void finished(int port, std::optional<Detected> found);
    void set_busy(bool busy);

    const Resources& resources_;
    const std::vector<PortEntry>& ports_;
    DeviceLayers& layers_;
    std::unique_ptr<QDialog> dialog_;
    bool built_ = false;
    QComboBox* combo_ = nullptr;
    QLabel* device_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;

    int selected_port_ = 0;  // index into ports_
    std::optional<Detected> detected_;
    std::thread worker_;
    bool running_ = false;
    int running_port_ = -1;
    std::optional<int> pending_;  // a port picked while another was being detected
    bool busy_ = false;           // the wait cursor is shown
};

}  // namespace config
