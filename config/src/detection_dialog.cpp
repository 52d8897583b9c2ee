/*
 * Drives form 117: the combo box lists the ports by index, and picking one runs detection on a
 * worker thread whose answer is posted back to the dialog's thread. At most one detection runs at
 * a time; a port picked meanwhile waits in pending_, and only an answer for the port still
 * selected is shown and enables OK. set_busy keeps the wait cursor up while a detection remains to
 * report.
 */
#include "detection_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "dialog_support.h"
#include "knt/text_format.h"
#include "resources.h"

namespace config {

DetectionDialog::DetectionDialog(const Resources& resources, const std::vector<PortEntry>& ports,
                                 DeviceLayers& layers, const std::string& help_page)
    : resources_(resources), ports_(ports), layers_(layers) {
    dialog_ = load_dialog(resources, kDetectionDialog, kDetectionHelp, help_page);
    if (!dialog_) return;
    combo_ = control<QComboBox>(*dialog_, kPortCombo);
    device_ = control<QLabel>(*dialog_, kDeviceText);
    status_ = control<QLabel>(*dialog_, kStatusText);
    auto* buttons = dialog_->findChild<QDialogButtonBox*>();
    ok_ = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    // A form lacking any of these controls leaves built_ false and nothing connected, which ok()
    // reports.
    if (!combo_ || !device_ || !status_ || !ok_) return;
    built_ = true;

    for (std::size_t i = 0; i < ports_.size(); ++i)
        combo_->addItem(qtext(port_text(resources_, ports_[i])), static_cast<int>(i));
    // The first port is detected at once when the port map names it; a device no map names
    // waits for the user to choose it.
    combo_->setCurrentIndex(!ports_.empty() && ports_.front().com == 1 ? 0 : -1);
    device_->setText(qtext(knt::format_text("...%s...", {resources_.text(Text::detecting)})));
    status_->clear();
    ok_->setEnabled(false);
    connect(combo_, &QComboBox::currentIndexChanged, this, &DetectionDialog::detect_selected);
    // Connected after the initial selection, so setting it fires nothing; the timer runs the first
    // detection once the event loop turns, and it does nothing when no port is selected.
    QTimer::singleShot(1, this, &DetectionDialog::detect_selected);
}

DetectionDialog::~DetectionDialog() {
    // Waits for a running detection before the members it uses go away, then removes the wait
    // cursor if it is shown.
    if (worker_.joinable()) worker_.join();
    set_busy(false);
}

void DetectionDialog::detect_selected() {
    QVariant port = combo_->currentData();
    // Index -1, nothing chosen, carries no item data.
    if (!port.isValid()) return;
    selected_port_ = port.toInt();
    detected_.reset();
    device_->setText(qtext(knt::format_text("...%s...", {resources_.text(Text::detecting)})));
    status_->clear();
    ok_->setEnabled(false);
    const PortEntry& entry = ports_[static_cast<std::size_t>(selected_port_)];
    if (std::string problem = permission_problem(resources_, entry); !problem.empty()) {
        device_->setText(qtext(resources_.text(Text::no_device_name)));
        status_->setText(qtext(problem));
        pending_.reset();  // a detection still running ends unseen
        // A detection still running keeps the cursor until finished() ends it.
        if (!running_) set_busy(false);
        return;
    }
    status_->setText(qtext(knt::format_text(
        "%s %s...", {resources_.text(Text::detecting_on), port_text(resources_, entry)})));
    set_busy(true);
    // Example: port 0 is being detected and the user picks 2, so 2 waits; picking 0 again drops 2
    // and lets 0's answer count.
    if (!running_)
        start(selected_port_);
    else if (selected_port_ == running_port_)
        pending_.reset();  // the port being detected is picked again: its answer counts
    else
        pending_ = selected_port_;  // started when the current detection ends
}

void DetectionDialog::start(int port) {
    running_ = true;
    running_port_ = port;
    std::string name = ports_[static_cast<std::size_t>(port)].port_name();
    // The worker uses only layers_ and its copied port name; the queued call makes finished() run
    // on the dialog's thread, where the widgets are changed.
    worker_ = std::thread([this, port, name] {
        std::optional<Detected> found = layers_.detect(name);
        QMetaObject::invokeMethod(
            this, [this, port, found] { finished(port, found); }, Qt::QueuedConnection);
    });
}

void DetectionDialog::finished(int port, std::optional<Detected> found) {
    // The worker has already posted its answer, so the join waits only for it to end and frees
    // worker_ for the next start().
    worker_.join();
    running_ = false;
    // A pending pick is detected next and this answer is dropped; the wait cursor stays.
    if (pending_) {
        int next = *pending_;
        pending_.reset();
        start(next);
        return;
    }
    set_busy(false);
    if (port != selected_port_) return;  // the port picked since cannot be opened, as it says
    const std::string name = port_text(resources_, ports_[static_cast<std::size_t>(port)]);
    if (!found) {
        device_->setText(qtext(resources_.text(Text::no_device_name)));
        // Both stay visible: what happened, and what to do next.
        status_->setText(qtext(resources_.text(Text::select_port) + "\n" +
                               resources_.text(Text::no_device_found)));
        return;
    }
    detected_ = found;
    device_->setText(QString::fromUtf8(layers_.layer(found->layer).info.familyName));
    status_->setText(qtext(knt::format_text("%s %s", {resources_.text(Text::found_on), name})));
    ok_->setEnabled(true);
}

void DetectionDialog::set_busy(bool busy) {
    // Only a change of state touches the cursor, so each setOverrideCursor is matched by exactly
    // one restore.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace config
