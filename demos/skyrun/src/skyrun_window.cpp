/*
 * Drives the flythrough window. A socket notifier on the controller's message descriptor calls
 * take_messages, which feeds each event to handle_event. handle_event changes the Flythrough, and
 * a repaint is queued when it asks for one. paintEvent draws both models either straight onto the
 * window or into a pixmap that is then copied, depending on the back-buffer switch. resizeEvent
 * drops the pixmap and requests a redraw. Keys toggle the buffer, open help or close the window.
 */
#include "skyrun_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>

#include "draw_model.h"
#include "plat/shell.h"

namespace skyrun {

SkyrunWindow::SkyrunWindow(const Controller& controller, std::string help_page, const QIcon& icon)
    : controller_(controller), help_page_(std::move(help_page)) {
    setWindowTitle(QStringLiteral("Skyrun"));
    setWindowIcon(icon);
    setCursor(Qt::ArrowCursor);
    // Every frame paints the whole window: nothing is erased before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // For example, a 1920 × 1080 desktop gives a side of 0.8 × 1080 = 864.
    const int side = static_cast<int>(0.8 * std::min(desktop.width(), desktop.height()));
    setGeometry(0, 0, side, side);
    // Parented to the window, so Qt deletes it with the window; it fires whenever the descriptor
    // becomes readable.
    auto* notifier = new QSocketNotifier(controller_.message_fd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { take_messages(); });
}

void SkyrunWindow::take_messages() {
    controller_.take_messages([this](const KntEvent& event) { handle_event(event); });
    // One update after the whole batch of messages, not one per event; Qt merges pending update
    // requests.
    if (flight_.redraw()) update();
}

void SkyrunWindow::handle_event(const KntEvent& event) {
    if (event.type == MX_MOTION_EVENT) {
        flight_.motion({event.tx, event.ty, event.tz, event.rx, event.ry, event.rz});
        return;
    }
    // The binding is asked for the released button first, then the pressed one.
    const int released = MxButtonReleased(&event);
    const int pressed = MxButtonPressed(&event);
    // The button state lives in flight_; the window only carries out the returned beep and help
    // requests.
    const ButtonReaction reaction = flight_.buttons(released, pressed);
    if (reaction.beep) controller_.beep();
    if (reaction.open_help) open_help();
}

void SkyrunWindow::resizeEvent(QResizeEvent* event) {
    width_ = width();
    height_ = height();
    side_ = std::min(width_, height_);
    // The old pixmap has the old size; paintEvent builds a new one at the new size on demand.
    buffer_.reset();
    flight_.request_redraw();
    QWidget::resizeEvent(event);
}

void SkyrunWindow::paintEvent(QPaintEvent*) {
    if (!buffer_) buffer_.emplace(width_ + 1, height_ + 1);
    // The flag is cleared before drawing, so a motion handled after this frame requests another
    // update.
    flight_.drawn();
    QPainter window(this);
    if (!flight_.back_buffer()) {
        draw_frame(window);
        return;
    }
    {
        // The inner scope ends this painter before the pixmap is copied onto the window.
        QPainter buffer(&*buffer_);
        draw_frame(buffer);
    }
    window.drawPixmap(0, 0, *buffer_, 0, 0, width_, height_);
}

void SkyrunWindow::draw_frame(QPainter& painter) {
    // The fill reaches one pixel beyond every edge.
    painter.fillRect(QRect(QPoint(-1, -1), QPoint(width_ + 1, height_ + 1)), Qt::black);
    // Built from side_, so the scene is centred in the square of the window's smaller side.
    const Mat4 screen = screen_transform(static_cast<float>(side_));
    auto line = [&painter](int x0, int y0, int x1, int y1) { painter.drawLine(x0, y0, x1, y1); };
    painter.setPen(building_pen_);
    DrawModel(buildings_, flight_.camera(), screen, width_, height_, line);
    painter.setPen(grid_pen_);
    // The grid is drawn after the buildings, so its lines paint over theirs where they cross.
    DrawModel(grid_, flight_.camera(), screen, width_, height_, line);
}

void SkyrunWindow::keyPressEvent(QKeyEvent* event) {
    const bool keypad_four =
        event->key() == Qt::Key_4 && (event->modifiers() & Qt::KeypadModifier) != 0;
    if (event->key() == Qt::Key_D || keypad_four) flight_.toggle_back_buffer();
    if (event->key() == Qt::Key_F1) open_help();
    QWidget::keyPressEvent(event);
}

void SkyrunWindow::keyReleaseEvent(QKeyEvent* event) {
    // Acts on the release and ignores auto-repeats, so holding Escape closes the window once.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) close();
    QWidget::keyReleaseEvent(event);
}

void SkyrunWindow::open_help() const {
    plat::shell_open(help_page_);
}

}  // namespace skyrun
