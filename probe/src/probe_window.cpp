/*
 * Builds the probe's main window, and on request a device dialog, from resource forms, connects to
 * the driver through the Mx binding, and lists each driver event as one line. Control runs from
 * start, which makes a platform endpoint window and a socket notifier on the platform message
 * queue, to drain_messages, which hands each waiting message to handle_message. Messages the
 * binding reports as events go through show_event to show_line; those it does not claim go on to
 * the platform dispatcher. One application-wide event filter maps Escape to closing the main
 * window and F1 to opening the help page. Deleting the main window ends the application.
 */
#include "probe_window.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <cstring>

#include "knt/forms.h"
#include "plat/message.h"
#include "plat/msgbox.h"
#include "plat/shell.h"
#include "plat/window.h"

namespace probe {
namespace {

using knt::control;
using knt::load_form;
using knt::load_icon;

constexpr char kCaption[] = "evtprobe";
constexpr char kEndpointClass[] = "evtprobe";
constexpr int kMainForm = 102;
constexpr int kDeviceForm = 104;
constexpr int kIcon = 106;

void error_box(const char* text) {
    plat::message_box({.caption = kCaption, .text = text});
}

// Whole numbers in the user's locale format, with the locale's two decimals; nothing when the
// text would not fit the list's nine-character fields.
std::optional<std::string> locale_number(std::int32_t value) {
    // Fixed notation with two decimals, so 1664 reads "1,664.00" in a US English locale (8
    // characters, kept), while -12345678 becomes "-12,345,678.00" (14 characters) and gives
    // nullopt.
    QString text = QLocale().toString(static_cast<double>(value), 'f', 2);
    if (text.size() > 9) return std::nullopt;
    return text.toStdString();
}

void set_text(QWidget* form, int number, const std::string& text) {
    if (auto* label = control<QLabel>(form, number)) label->setText(QString::fromStdString(text));
}

// A window without the Size and Maximize commands.
void fix_frame(QWidget* window, const QIcon& icon) {
    // The flag set has no maximize button; together with the fixed size below, the window cannot
    // be resized.
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    // Takes the larger of the size hint and the current size in each dimension, so fixing the size
    // never shrinks a form below what it already shows.
    window->setFixedSize(window->sizeHint().expandedTo(window->size()));
    window->setWindowIcon(icon);
}

}  // namespace

ProbeWindow::ProbeWindow(const knt::ResourceLibrary& resources, std::string help_page)
    : resources_(resources), help_page_(std::move(help_page)) {
    // Installed on the application rather than one widget, so key presses reach the filter from
    // every window, the device dialog included; the destructor removes it.
    qApp->installEventFilter(this);
}

ProbeWindow::~ProbeWindow() {
    qApp->removeEventFilter(this);
    // Both members are QPointers, which become null once a window has deleted itself on close, so
    // these deletes only reach windows still alive.
    delete device_dialog_;
    delete main_;
    // Zero means start never created the endpoint.
    if (endpoint_ != 0) plat::destroy_window(endpoint_);
}

bool ProbeWindow::start() {
    main_ = load_form(resources_, kMainForm);
    // Every control lookup below is checked for null, so an empty widget lets start continue
    // without the form's controls.
    if (!main_) main_ = new QWidget;  // a missing form gives no message of its own
    main_->setAttribute(Qt::WA_DeleteOnClose);
    // The main window's end is the program's end, even with the device dialog open.
    QObject::connect(main_, &QObject::destroyed, qApp, [] { QApplication::exit(0); });
    list_ = control<QListWidget>(main_, 1007);

    plat::register_window_class(kEndpointClass, plat::default_window_proc);
    endpoint_ = plat::create_window(kEndpointClass, kCaption);
    // Parented to main_, so it is deleted with the main window; it fires when the platform message
    // queue's descriptor becomes readable.
    notifier_ = new QSocketNotifier(plat::message_queue_fd(), QSocketNotifier::Read, main_);
    QObject::connect(notifier_, &QSocketNotifier::activated, main_, [this] { drain_messages(); });
    // The endpoint must exist first: connect_driver passes it to MxOpenWinInit so the driver posts
    // its messages there.
    if (!connect_driver()) return false;

    show_driver_info();
    // all_axes_ starts true, so the first run checks button 1006; 1005 selects dominant-axis mode.
    if (auto* button = control<QRadioButton>(main_, all_axes_ ? 1006 : 1005))
        button->setChecked(true);
    // Each connection uses main_ as its context object, so it drops when the main window is
    // destroyed; a number with no button on the form is skipped.
    auto on_click = [this](int number, auto action) {
        if (auto* button = control<QAbstractButton>(main_, number))
            QObject::connect(button, &QAbstractButton::clicked, main_, action);
    };
    on_click(1000, [this] { main_->close(); });
    on_click(1001, [this] {
        if (list_) list_->clear();
    });
    on_click(1003, [this] { open_device_dialog(); });
    on_click(1005, [this] { all_axes_ = false; });
    on_click(1006, [this] { all_axes_ = true; });
    if (list_) list_->setFocus();
    fix_frame(main_, load_icon(resources_, kIcon));
    main_->show();
    return true;
}

bool ProbeWindow::connect_driver() {
    if (MxInitialize() != 0) {
        error_box("MxInitialze returning error");
        return false;
    }
    MxOpenData open{};
    MxOpenWinInit(&open, endpoint_);
    // A zero handle means the open failed; handle_message treats zero as "not connected" too.
    handle_ = MxOpen("evtprobe", -1, 0, 1, &open);
    if (handle_ == 0) {
        error_box("MxOpen returning error");
        return false;
    }
    // A failure here is only reported; the connection stays in use and start still succeeds.
    if (MxSetUiMode(handle_, -1) != 0) error_box("MxSetUiMode returning error");
    return true;
}

void ProbeWindow::show_driver_info() {
    UdDriverVersion version{};
    MxGetDriverInfo(&version);
    set_text(main_, 1009, version_line(version, [this](int n) { return text(n); }));
    // strnlen keeps the read inside the array when the date text has no terminating NUL.
    std::string date_text(version.date, ::strnlen(version.date, sizeof version.date));
    Date date = parse_driver_date(date_text);
    // Parsed values that form no real date make the QDate invalid, and the raw driver text is then
    // shown instead.
    QDate shown(date.year, date.month, date.day);
    set_text(
        main_, 1011,
        shown.isValid() ? QLocale().toString(shown, QLocale::LongFormat).toStdString() : date_text);
}

void ProbeWindow::open_device_dialog() {
    // Allows one dialog at a time; the QPointer goes null once the dialog deletes itself on close,
    // so a later click builds a new one.
    if (device_dialog_) return;
    MxDeviceInfo info{};
    // Device information is fetched before the form loads, so a failed request leaves no empty
    // dialog behind.
    if (MxGetDeviceInfo(handle_, &info) != 0) {
        error_box("MxGetDeviceInfo returning error");
        return;
    }
    device_dialog_ = load_form(resources_, kDeviceForm);
    if (!device_dialog_) return;
    device_dialog_->setAttribute(Qt::WA_DeleteOnClose);
    auto source = [this](int n) { return text(n); };
    set_text(device_dialog_, 1014, std::to_string(info.deviceType));
    set_text(device_dialog_, 1016, device_type_name(info.deviceType, source));
    set_text(device_dialog_, 1018, std::to_string(info.numButtons));
    set_text(device_dialog_, 1020, std::to_string(info.numDof));
    set_text(device_dialog_, 1024, can_beep_text(info.canBeep, source));
    set_text(device_dialog_, 1026,
             std::string(info.firmware, ::strnlen(info.firmware, sizeof info.firmware)));
    if (auto* close = control<QAbstractButton>(device_dialog_, 1011))
        QObject::connect(close, &QAbstractButton::clicked, device_dialog_, &QWidget::close);
    fix_frame(device_dialog_, load_icon(resources_, kIcon));
    device_dialog_->show();
}

void ProbeWindow::drain_messages() {
    plat::Message message;
    // Empties the whole queue on each notification; only messages the probe did not take are
    // dispatched.
    while (plat::peek_message(message)) {
        if (!handle_message(message.message, message.wparam, message.lparam))
            plat::dispatch_message(message);
    }
}

bool ProbeWindow::handle_message(std::uint32_t number, std::uint32_t wparam, std::uint32_t lparam) {
    // Before connect_driver succeeds there is no handle, so every message goes on to the platform
    // dispatcher.
    if (handle_ == 0) return false;
    MxMessageData data{};
    MxGetEventWinInit(&data, number, wparam, lparam);
    KntEvent event{};
    switch (std::int32_t result = MxGetEvent(handle_, 0, &data, &event)) {
        case MX_IS_EVENT:
            show_event(event);
            return true;
        case MX_SKIP_EVENT:
        case MX_NOT_EVENT:
            return false;
        // These driver-state results are consumed (true) so they are not dispatched, and each
        // leaves a line in the list.
        case MX_NO_DRIVER:  // the library opens the connection again when a driver serves
            show_line("driver stopped, waiting for it");
            return true;
        case MX_DRIVER_BACK:
            show_line("driver back");
            return true;
        default:
            (void)result;
            error_box("MxGetEvent returning error");
            return true;
    }
}

void ProbeWindow::show_event(KntEvent event) {
    // The event arrives by value, so trimming it to one axis does not change the caller's record.
    if (!all_axes_) keep_dominant_axis(event);
    show_line(event_line(
        event, [this](int n) { return text(n); }, locale_number));
}

void ProbeWindow::show_line(const std::string& line) {
    if (!list_) return;
    // The oldest line is removed before adding while more than 50 remain: at 51 lines, removal
    // gives 50 and the new line makes 51 again.
    if (list_->count() > 50) delete list_->takeItem(0);
    list_->addItem(QString::fromStdString(line));
    // Selecting the last row keeps the newest event in view.
    list_->setCurrentRow(list_->count() - 1);
}

bool ProbeWindow::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event once for each object it is sent to; only widget targets are
    // handled.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (main_) main_->close();
            // Returning true consumes the key, so no widget also acts on Escape or F1.
            return true;
        }
        if (key->key() == Qt::Key_F1) {
            // open_page returns an empty string on success; any other text is the reason, shown as
            // a warning.
            if (std::string why = plat::open_page(help_page_); !why.empty())
                plat::message_box(
                    {.caption = kCaption, .text = why, .icon = plat::MsgBoxIcon::warning});
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace probe
