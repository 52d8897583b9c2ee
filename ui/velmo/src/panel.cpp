/*
 * Turns a loaded form into one panel. Controls are looked up by the numbers in kControls for the
 * panel's index, and their clicks go to VelmoApp. The device buttons are painted by the panel
 * through an event filter, so they can show the device's pressed state kept in pressed_. The
 * window opens at the stored position pulled inside the desktop, and the position and keep-on-top
 * setting are stored again when the panel is destroyed.
 */
#include "panel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "knt/forms.h"
#include "panel_geometry.h"
#include "regstore.h"
#include "velmo_app.h"

namespace velmo {
namespace {

// The control numbers of one panel's form; a 0 marks a control that the panel lacks.
struct PanelControls {
    int buttons[12];
    int keepOnTop, shiftLock;
    int toFirst, toSecond, toThird, status;  // 0 where the panel has none
    int firstLabel;                          // twelve labels of the assignments, or 0
};

// One row per panel index. The first panel only goes to the second, the second goes to the first
// and third and has the status line, and only the third has labels, numbered firstLabel to
// firstLabel + 11 (1099 to 1110).
constexpr PanelControls kControls[kPanelCount] = {
    {{1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044},
     1045,
     1046,
     0,
     1047,
     0,
     0,
     0},
    {{1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1018, 1017, 1016},
     1021,
     1022,
     1020,
     0,
     1019,
     1023,
     0},
    {{1081, 1082, 1083, 1084, 1085, 1086, 1087, 1088, 1089, 1111, 1112, 1113},
     1053,
     1093,
     0,
     1052,
     0,
     0,
     1099},
};

}  // namespace

// index must be below kPanelCount. A control missing from the form is skipped, and its pointer
// stays null.
Panel::Panel(VelmoApp& app, int index, QWidget* form) : app_(app), index_(index), form_(form) {
    const PanelControls& c = kControls[index];
    // The form's own name is kept in the "form" property before the object is renamed.
    form_->setProperty("form", form_->objectName());  // which form it was built from
    form_->setObjectName(QStringLiteral("velmo_panel_%1").arg(index));
    form_->setWindowIcon(app_.icon());
    form_->installEventFilter(this);
    for (int p = 0; p < 12; ++p) {
        QAbstractButton* button = knt::control<QAbstractButton>(form_, c.buttons[p]);
        buttons_[p] = button;
        if (!button) continue;
        // The filter lets the button's Paint events reach paint_button.
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this,
                [this, p] { app_.click_device_button(p); });
    }
    keep_ = knt::control<QCheckBox>(form_, c.keepOnTop);
    shift_ = knt::control<QCheckBox>(form_, c.shiftLock);
    if (keep_)
        connect(keep_, &QCheckBox::clicked, this, [this](bool on) {
            app_.set_keep_on_top(on);
            // The beep sounds only when the switch is turned on.
            if (on) app_.beep();
        });
    if (shift_)
        connect(shift_, &QCheckBox::clicked, this, [this](bool on) { app_.set_shift_lock(on); });
    const std::array<std::pair<int, int>, 3> goes{
        {{c.toFirst, 0}, {c.toSecond, 1}, {c.toThird, 2}}};
    for (const auto& [control, target] : goes) {
        if (control == 0) continue;
        if (auto* button = knt::control<QAbstractButton>(form_, control))
            connect(button, &QAbstractButton::clicked, this,
                    [this, target = target] { app_.select_panel(target); });
    }
    if (c.status) status_ = knt::control<QLabel>(form_, c.status);
    if (c.firstLabel)
        for (int p = 0; p < 12; ++p) labels_[p] = knt::control<QLabel>(form_, c.firstLabel + p);
    // Placed before refresh so the first layout happens at the stored position.
    place();
    refresh();
}

// Panels are stored by number from 1 (index 0 stores as 1). The panel owns its form and deletes it
// here.
Panel::~Panel() {
    const QPoint at = form_->pos();
    UdInitSetWndCoordinate(index_ + 1, at.x(), at.y());
    UdInitSetKeepOnTop(app_.keepOnTop() ? 1 : 0);
    delete form_;
}

void Panel::place() {
    std::int32_t x = 0, y = 0;
    // A nonzero result means no stored position, and the window stays where Qt puts it.
    if (UdInitGetWndCoordinate(index_ + 1, &x, &y) != 0) return;
    place_at(QPoint(x, y));
}

void Panel::place_at(QPoint at) {
    const int x = at.x(), y = at.y();
    // Sized first so that frameGeometry gives the final size. For example, with a 1920x1080
    // desktop, a 300x200 frame and a stored x of 1800, x becomes 1620.
    form_->adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a 640x480 desktop is assumed.
    const QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 640, 480);
    const QSize size = form_->frameGeometry().size();
    const PanelPlace inside =
        pull_inside(x, y, size.width(), size.height(), desktop.x() + desktop.width(),
                    desktop.y() + desktop.height());
    form_->move(inside.x, inside.y);
}

// Positions outside 0..11 and unchanged states are ignored. The state is kept even for a missing
// button.
void Panel::set_pressed(int position, bool pressed) {
    if (position < 0 || position >= 12 || pressed_[position] == pressed) return;
    pressed_[position] = pressed;
    if (!buttons_[position]) return;
    buttons_[position]->setProperty("devicePressed", pressed);  // what the picture shows
    buttons_[position]->update();
}

void Panel::refresh() {
    for (int p = 0; p < 12; ++p) {
        if (!buttons_[p]) continue;
        // Buttons at or beyond the device's button count are disabled.
        buttons_[p]->setEnabled(p < app_.numButtons());
        buttons_[p]->setToolTip(app_.button_tooltip(p));
        buttons_[p]->update();
    }
    for (int p = 0; p < 12; ++p)
        if (labels_[p]) labels_[p]->setText(QString::fromStdString(app_.assignment_label(p)));
    if (keep_) keep_->setChecked(app_.keepOnTop());
    // Checked only when the app's shift state is 2.
    if (shift_) shift_->setChecked(app_.shift() == 2);
}

void Panel::set_status(const QString& text) {
    if (status_) status_->setText(text);
}

void Panel::set_status_tooltip(const QString& text) {
    if (status_) status_->setToolTip(text);
}

void Panel::apply_keep_on_top(bool on) {
    if (keep_) keep_->setChecked(on);
    // The checkbox follows even when the window flag already matches.
    if (form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const bool visible = form_->isVisible();
    form_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) form_->show();  // changing the flags hides the window
}

// Fills with the Window colour when the button is disabled, Highlight when the device or the mouse
// holds it down, and Button otherwise. The 1.5 inset keeps the 1-pixel outline inside the button's
// rectangle.
void Panel::paint_button(int position) {
    QAbstractButton* button = buttons_[position];
    QPainter painter(button);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = button->palette();
    const bool down = pressed_[position] || button->isDown();
    QRectF frame = QRectF(button->rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(palette.color(QPalette::Shadow), 1));
    painter.setBrush(!button->isEnabled() ? palette.color(QPalette::Window)
                     : down               ? palette.color(QPalette::Highlight)
                                          : palette.color(QPalette::Button));
    painter.drawRoundedRect(frame, 5, 5);
    painter.setPen(!button->isEnabled() ? palette.color(QPalette::Disabled, QPalette::ButtonText)
                   : down               ? palette.color(QPalette::HighlightedText)
                                        : palette.color(QPalette::ButtonText));
    painter.drawText(button->rect(), Qt::AlignCenter, button->text());
}

// Closing the form is refused and hides every panel instead. A device button's paint is handled
// wholly here, returning true so Qt's own button drawing does not run.
bool Panel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::Close) {
        event->ignore();
        app_.hide_panels();
        return true;
    }
    if (event->type() == QEvent::Paint) {
        for (int p = 0; p < 12; ++p) {
            if (buttons_[p] == watched) {
                paint_button(p);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmo
