// The key-sequence dialog: a label and the keys the user presses in its recorder field, with
// pauses, removal of the last key and clearing. It never blocks: the driver keeps serving
// events while it is open, and the result comes through a callback.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "page_host.h"
#include "velmo/key_recorder.h"

class QDialog;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

namespace velmo {

struct KeySequenceRequest {
    std::string label;
    TlKeySequence sequence;
    // Whether another entry of the profile already has this label.
    std::function<bool(const std::string& label)> label_taken;
    std::function<void(const std::string& label, const TlKeySequence& sequence)> done;
};

class KeySequenceDialog : public QObject {
  public:
    // Takes the form; the form deletes itself, and this object with it, when it closes.
    KeySequenceDialog(PageHost& host, QDialog* form, KeySequenceRequest request);

    void show();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void record(const QKeyEvent& key, bool down);
    void apply(TlKeyRecorder::Result result);
    void show_sequence();
    void accept();
    void warn(int text, QWidget* focus);

    PageHost& host_;
    QDialog* form_;
    QLineEdit* label_ = nullptr;
    QPlainTextEdit* keys_ = nullptr;
    KeySequenceRequest request_;
    TlKeyRecorder recorder_;
};

}  // namespace velmo
