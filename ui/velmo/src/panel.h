// One panel window built from its form: the twelve device buttons drawn by the layer to mirror
// the device, the keep-on-top and shift-lock switches, the buttons that go to the other panels,
// the status line on the second panel and the buttons' assignments on the third.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QWidget;

namespace velmo {

class VelmoApp;

class Panel : public QObject {
  public:
    // Takes the form; `index` 0 is the first panel, 1 the second, 2 the third.
    Panel(VelmoApp& app, int index, QWidget* form);
    ~Panel() override;  // stores the window's position

    QWidget* window() const { return form_; }
    void set_pressed(int position, bool pressed);
    void refresh();  // switches, enabled buttons, tooltips, assignments
    void set_status(const QString& text);
    void set_status_tooltip(const QString& text);
    void apply_keep_on_top(bool on);
    void place_at(QPoint at);  // pulled back inside the desktop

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
    QLabel* labels_[12] = {};
};

}  // namespace velmo
