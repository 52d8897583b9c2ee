/*
 * Runs the non-modal key-sequence form. An event filter on the keys field turns every key press
 * and release into recorder_ calls, and each change redraws the sequence as text. OK checks the
 * label and the keys before handing both to request_.done. Warnings go through the host's box and,
 * once closed, return focus to the field at fault. The form is this object's parent and deletes
 * itself on close, so the recorder and the request live only while the form is open.
 */
#include "key_sequence_dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

#include "knt/forms.h"
#include "plat/keyboard.h"
#include "velmo/keys.h"

namespace velmo {
namespace {

constexpr int kLabelField = 1151;
constexpr int kKeysField = 1152;
constexpr int kPauseButton = 1149;
constexpr int kRemoveButton = 1153;
constexpr int kClearButton = 1154;
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

constexpr int kTextFull = 63;
constexpr int kTextLabelTooLong = 64;
constexpr int kTextNoLabel = 65;
constexpr int kTextNoKeys = 66;
constexpr int kTextLabelTaken = 67;

// X key events carry the keycode, the Linux input code plus 8.
constexpr quint32 kKeycodeOffset = 8;

}  // namespace

KeySequenceDialog::KeySequenceDialog(PageHost& host, QDialog* form, KeySequenceRequest request)
    : QObject(form),
      host_(host),
      form_(form),
      request_(std::move(request)),
      recorder_(request_.sequence) {
    // Together with the QObject(form) parent, closing the form in any way deletes both the form
    // and this object.
    form_->setAttribute(Qt::WA_DeleteOnClose);
    form_->setModal(false);
    label_ = knt::control<QLineEdit>(form_, kLabelField);
    keys_ = knt::control<QPlainTextEdit>(form_, kKeysField);
    if (label_) label_->setText(QString::fromStdString(request_.label));
    if (keys_) keys_->installEventFilter(this);
    const auto button = [this](int number, auto action) {
        if (auto* b = knt::control<QAbstractButton>(form_, number))
            connect(b, &QAbstractButton::clicked, this, action);
    };
    // A pause can fill the recorder too, so it goes through apply to get the same full warning as
    // a key.
    button(kPauseButton, [this] { apply(recorder_.add_pause()); });
    button(kRemoveButton, [this] {
        recorder_.remove_last();
        show_sequence();
    });
    button(kClearButton, [this] {
        recorder_.clear();
        show_sequence();
    });
    button(kOkButton, [this] { accept(); });
    button(kCancelButton, [this] { form_->reject(); });
    show_sequence();
}

void KeySequenceDialog::show() {
    form_->show();
    form_->raise();
    form_->activateWindow();
    if (label_) label_->setFocus();
}

bool KeySequenceDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only the keys field is filtered. Events for the label field and the buttons pass through
    // untouched.
    if (watched != keys_) return false;
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Every key is the sequence's, even one that is a shortcut of the dialog.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            record(static_cast<QKeyEvent&>(*event), event->type() == QEvent::KeyPress);
            return true;  // Tab, Enter and Esc are keys of the sequence too
        default:
            return false;
    }
}

void KeySequenceDialog::record(const QKeyEvent& key, bool down) {
    // Auto-repeated releases are dropped. Auto-repeated presses are kept and reach key_down like
    // any other press.
    if (!down && key.isAutoRepeat()) return;
    const quint32 code = key.nativeScanCode();
    // The X keycode minus 8 gives the Linux code, so keycode 38 looks up Linux code 30. Keycodes
    // of 8 or less have no Linux code and are ignored.
    const auto info = code > kKeycodeOffset ? plat::key_by_evdev(code - kKeycodeOffset)
                                            : std::optional<plat::KeyInfo>{};
    if (!info) return;  // a key the keystroke player could not type again
    // Packs the scan code and the extended flag into the data word the recorder stores with the
    // virtual key.
    const std::uint32_t data = plat::key_data(info->scan, info->extended);
    apply(down ? recorder_.key_down(info->vk, data) : recorder_.key_up(info->vk, data));
}

void KeySequenceDialog::apply(TlKeyRecorder::Result result) {
    // Only a full recorder warns. Every other result just redraws the sequence.
    if (result == TlKeyRecorder::Result::full) warn(kTextFull, keys_);
    show_sequence();
}

void KeySequenceDialog::show_sequence() {
    if (!keys_) return;
    const TlKeySequence& sequence = recorder_.sequence();
    keys_->setPlainText(
        QString::fromStdString(TranslateTlKeyboardEvent(&sequence, host_.effects())));
    // Moves the cursor to the end so the newest key stays in view in a long sequence.
    keys_->moveCursor(QTextCursor::End);
}

void KeySequenceDialog::accept() {
    const std::string label = label_ ? label_->text().toStdString() : std::string();
    // A profile keeps this many bytes of a label: a longer one would come back cut.
    if (label.size() > kEntryTextMax) return warn(kTextLabelTooLong, label_);
    if (label.empty()) return warn(kTextNoLabel, label_);
    // label_taken is optional. Without it, any label passes this check.
    if (request_.label_taken && request_.label_taken(label)) return warn(kTextLabelTaken, label_);
    if (recorder_.empty()) return warn(kTextNoKeys, keys_);
    // done receives the label and the finished sequence before accept() closes, and so deletes,
    // the form.
    if (request_.done) request_.done(label, recorder_.finished());
    form_->accept();
}

void KeySequenceDialog::warn(int text, QWidget* focus) {
    // The focus widget may be gone by the time the box is answered. QPointer then reads null and
    // the refocus is skipped.
    QPointer<QWidget> back(focus);
    host_.warn(form_, host_.effects().text(text), [back] {
        if (back) back->setFocus();
    });
}

}  // namespace velmo
