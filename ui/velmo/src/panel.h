// One panel window (first or second) built from its form: the twelve device buttons drawn by
// the layer to mirror the device, the keep-on-top and shift-lock switches, the buttons that go
// to the other panels and, on the second panel, the status line.
#pragma once

#include <QObject>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QWidget;

namespace velmo {

class VelmoApp;

class Panel : public QObject {
  public:
    // Takes the form; `index` 0 is the first panel, 1 the second.
    Panel(VelmoApp& app, int index, QWidget* form);
    ~Panel() override;  // stores the window's position

    QWidget* window() const { return form_; }
    void set_pressed(int position, bool pressed);
    void refresh();  // switches, enabled buttons, tooltips, status line
    void set_status(const QString& text);
    void set_status_tooltip(const QString& text);
    void apply_keep_on_top(bool on);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();
    void paint_button(int position);

    VelmoApp& app_;
    int index_;
    QWidget* form_;
    QAbstractButton* buttons_[12] = {};
    bool pressed_[12] = {};
    QCheckBox* keep_ = nullptr;
    QCheckBox* shift_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace velmo
