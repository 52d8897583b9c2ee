/*
 * ViewerWindow owns a Viewer and its OpenGL view. It wires the Viewer's hooks to repaints,
 * controller beeps, the help page and a queued close. Start sizes the window, opens the controller
 * through a hidden endpoint window and then loads the model on a thread. The endpoint's
 * message-queue descriptor wakes a QSocketNotifier, and DrainMessages offers each message to the
 * controller library. Results from the loading thread and diagnostic lines come back to the
 * window's thread as queued calls guarded by a QPointer. cancel_ is set on close and destruction,
 * and it stops the loader at its next progress call.
 */
#include "viewer_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QStatusBar>
#include <cstdio>

#include "knt/forms.h"
#include "plat/message.h"
#include "plat/shell.h"
#include "plat/window.h"
#include "solidview/load_scene.h"

namespace solidview {

namespace {

// The number of the window icon in the resource library; the text numbers below each have an
// English fallback where they are used.
constexpr int kIcon = 101;
constexpr int kTextLoading = 1;      // "Loading the model: %1%"
constexpr int kTextUnconnected = 2;  // the status when no controller could be opened
constexpr int kTextNoWindow = 3;     // no rendering context could be made
// The class of the hidden endpoint window through which the controller's messages arrive.
constexpr char kEndpointClass[] = "solidview";
// Progress lines are written only for files at least this big.
constexpr std::int64_t kBigFile = 1 << 20;

}  // namespace

// Keypad keys are checked first so that their digits get their own codes: keypad 5 gives 96+5 =
// 101. Keypad keys outside the switch fall through to the general mapping, so keypad Enter gives
// 13. Any key not mapped gives 0.
int VirtualKeyOf(int key, bool keypad) {
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
    if (keypad) {
        switch (key) {
            case Qt::Key_Asterisk:
                return 106;
            case Qt::Key_Plus:
                return 107;
            case Qt::Key_Minus:
                return 109;
            case Qt::Key_Period:
                return 110;
            case Qt::Key_Slash:
                return 111;
            default:
                break;
        }
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key;  // the toolkit's codes of digits and letters are their ASCII codes
    // F1 gives 112, so F3 gives 114.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        default:
            return 0;
    }
}

// Strong focus lets keys reach the view. Mouse tracking delivers moves with no button held, and
// the drag tracker decides whether they count.
ViewerView::ViewerView(Viewer& viewer) : viewer_(viewer) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    setFormat(format);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// All scene set-up happens later, in SceneLoaded, with this context current.
void ViewerView::initializeGL() {}

void ViewerView::resizeGL(int width, int height) {
    const qreal ratio = devicePixelRatioF();
    // The viewer works in physical pixels: a 256-wide view at ratio 2 gives 512.
    viewer_.Resize(static_cast<int>(width * ratio), static_cast<int>(height * ratio));
}

void ViewerView::paintGL() {
    viewer_.Draw();
    ++frames_;
    // onFrame runs after every paint; the window uses it to report only the first frame.
    if (onFrame) onFrame();
}

void ViewerView::keyPressEvent(QKeyEvent* event) {
    const int vk = VirtualKeyOf(event->key(), event->modifiers() & Qt::KeypadModifier);
    // The setters that a key can reach call the renderer, so the context must be current around
    // KeyDown.
    makeCurrent();
    const bool pass_on = viewer_.KeyDown(vk);
    doneCurrent();
    if (pass_on) QOpenGLWidget::keyPressEvent(event);
}

void ViewerView::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeated releases are skipped, so a held quit key acts only on its real release.
    if (event->isAutoRepeat()) return;
    viewer_.KeyUp(VirtualKeyOf(event->key(), event->modifiers() & Qt::KeypadModifier));
}

void ViewerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) viewer_.MouseButton(DragTracker::kLeft);
    if (event->button() == Qt::RightButton) viewer_.MouseButton(DragTracker::kRight);
}

void ViewerView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing either button ends the drag, even while the other is still held.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        viewer_.MouseButton(DragTracker::kNone);
}

void ViewerView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    viewer_.MouseMove(at.x(), at.y());
}

ViewerWindow::ViewerWindow(const ViewerSettings& settings, const knt::ResourceLibrary& resources,
                           std::string helpPage)
    : resources_(resources),
      helpPage_(std::move(helpPage)),
      viewer_(settings, ViewerHooks{
                            .requestRedraw = [this] { view_->update(); },
                            .beep =
                                [this] {
                                    // Beeps go out only when a controller is open.
                                    if (handle_ != 0) MxBeep(handle_, "CcC");
                                },
                            .openHelp =
                                [this] {
                                    // A set onHelp replaces opening the help page.
                                    if (onHelp)
                                        onHelp();
                                    else
                                        plat::shell_open(helpPage_);
                                },
                            .exit =
                                [this] {
                                    // By default the close is queued, so it runs after the current
                                    // handler returns.
                                    if (onExit)
                                        onExit();
                                    else
                                        QMetaObject::invokeMethod(this, &QWidget::close,
                                                                  Qt::QueuedConnection);
                                },
                        }) {
    // setCentralWidget makes the window own the view. The hooks above use view_, so they must not
    // fire before this line.
    view_ = new ViewerView(viewer_);
    setCentralWidget(view_);
    setWindowTitle(QString::fromStdString(settings.caption));
    setWindowIcon(knt::load_icon(resources_, kIcon));
    // firstFramePending_ is set only by a successful SceneLoaded, so onFirstFrame fires once per
    // loaded scene.
    view_->onFrame = [this] {
        if (!firstFramePending_) return;
        firstFramePending_ = false;
        if (onFirstFrame) onFirstFrame();
    };
    // Status and diagnostic lines come from the loading thread too: the status line is set on
    // the window's thread, and only while the window lives.
    QPointer<ViewerWindow> self(this);
    // The previous sink is kept and restored by the destructor. Each line goes to stderr at once,
    // on whatever thread wrote it.
    previousSink_ = SetDiagnosticSink([self](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        QMetaObject::invokeMethod(
            qApp,
            [self, text] {
                // Trimming drops the line's trailing newline before the status bar shows it.
                if (self) self->ShowStatus(text.trimmed());
            },
            Qt::QueuedConnection);
    });
}

ViewerWindow::~ViewerWindow() {
    // Setting cancel_ first makes the loader's next progress call return false, so the join does
    // not wait for a whole file. A SceneLoaded still queued afterwards finds its QPointer null.
    cancel_ = true;
    if (loader_.joinable()) loader_.join();
    SetDiagnosticSink(std::move(previousSink_));
    if (handle_ != 0) {
        MxClose(handle_);
        MxTerminate();
    }
    if (endpoint_ != 0) plat::destroy_window(endpoint_);
}

QString ViewerWindow::Text(int number, const char* fallback) const {
    // Returns the library's text when there is one, else the English fallback.
    const std::optional<std::string> text = resources_.text(number);
    return QString::fromStdString(text ? *text : fallback);
}

void ViewerWindow::ShowStatus(const QString& text) {
    // Only the part after the last newline is shown: "a\nb" shows "b".
    if (!text.isEmpty()) statusBar()->showMessage(text.section('\n', -1));
}

void ViewerWindow::Start() {
    const ViewerSettings& s = viewer_.settings();
    // Sizes of zero or less become 1. The controller is opened before the window is shown, and
    // loading starts after.
    resize(s.width > 0 ? s.width : 1, s.height > 0 ? s.height : 1);
    move(0, 0);
    ConnectController();
    show();
    StartLoading();
}

void ViewerWindow::ConnectController() {
    // The notifier is set up even when no controller opens, so other messages are still
    // dispatched.
    plat::register_window_class(kEndpointClass, plat::default_window_proc);
    endpoint_ = plat::create_window(kEndpointClass, viewer_.settings().caption);
    notifier_ = new QSocketNotifier(plat::message_queue_fd(), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { DrainMessages(); });
    if (endpoint_ != 0 && MxInitialize() == 0) {
        MxOpenData open{};
        MxOpenWinInit(&open, endpoint_);
        handle_ = MxOpen(viewer_.settings().caption.c_str(), -1, 0, 1, &open);
        if (handle_ != 0) MxSetUiMode(handle_, -1);
    }
    // handle_ stays 0 when the endpoint, MxInitialize or MxOpen fails.
    if (handle_ == 0) {
        Diagnostic("No controller: the mouse and the keyboard move the model.\n");
        ShowStatus(Text(kTextUnconnected, "No controller: mouse and keyboard only"));
    }
}

void ViewerWindow::StartLoading() {
    // The loader gets its own copy of the settings, so it never reads the viewer's while the
    // window thread changes them.
    ViewerSettings s = viewer_.settings();
    SceneLoadSettings load{s.fileType,      s.fileName,     s.invertNormals,
                           s.smoothNormals, s.reverseOrder, {}};
    const QString loading = Text(kTextLoading, "Loading the model: %1%");
    QPointer<ViewerWindow> self(this);
    // decile starts at -1 so that the first call reports. A drop in done means a fallback file has
    // started, and the decile is reset. Files of at least 1<<20 bytes report each tenth: 3,500,000
    // of 10,000,000 gives 3 and prints "30%".
    load.progress = [this, self, loading, decile = -1, last = std::int64_t{0}](
                        std::int64_t done, std::int64_t total) mutable {
        if (done < last) decile = -1;  // a fallback file
        last = done;
        if (total >= kBigFile) {
            const int now = static_cast<int>(done * 10 / total);
            if (now != decile) {
                decile = now;
                std::fprintf(stderr, "Loading: %d%%\n", now * 10);
                const QString text = loading.arg(now * 10);
                QMetaObject::invokeMethod(
                    qApp,
                    [self, text] {
                        if (self) self->ShowStatus(text);
                    },
                    Qt::QueuedConnection);
            }
        }
        return !cancel_;
    };
    // LoadScene may update the copy's depth range and selection; SceneLoaded copies them back.
    loader_ = std::thread([this, self, load = std::move(load), s]() mutable {
        // The shared_ptr keeps the queued lambda copyable while the scene is handed over by move.
        auto scene =
            std::make_shared<GrScenePtr>(LoadScene(load, s.fov, s.zNear, s.zFar, s.selected));
        QMetaObject::invokeMethod(
            qApp,
            [self, scene, s] {
                if (self) self->SceneLoaded(std::move(*scene), s);
            },
            Qt::QueuedConnection);
    });
}

void ViewerWindow::SceneLoaded(GrScenePtr scene, const ViewerSettings& loaded) {
    // The thread's last step was posting this call, so the join returns promptly.
    if (loader_.joinable()) loader_.join();
    loaded_ = true;
    // Without a valid context nothing can be drawn, and the program ends with status 1.
    if (!view_->isValid()) {
        QMessageBox::critical(this, QString::fromStdString(viewer_.settings().caption),
                              Text(kTextNoWindow, "Could not create window"));
        QApplication::exit(1);
        return;
    }
    if (!scene) {
        viewer_.WinExit();
        return;
    }
    // The loaded values are copied in before TakeScene, because its SetSelection reads the
    // selection.
    ViewerSettings& s = viewer_.mutable_settings();
    s.zNear = loaded.zNear;
    s.zFar = loaded.zFar;
    s.selected = loaded.selected;
    // TakeScene and Resize build display lists and set the projection, so they need this context.
    view_->makeCurrent();
    if (viewer_.TakeScene(std::move(scene))) {
        const qreal ratio = view_->devicePixelRatioF();
        viewer_.Resize(static_cast<int>(view_->width() * ratio),
                       static_cast<int>(view_->height() * ratio));
        firstFramePending_ = true;
    }
    view_->doneCurrent();
    view_->update();
}

void ViewerWindow::DrainMessages() {
    plat::Message message;
    // Every queued message is drained. Any message the controller library does not take gets
    // ordinary dispatch.
    while (plat::peek_message(message)) {
        if (!HandleMessage(message.message, message.wparam, message.lparam))
            plat::dispatch_message(message);
    }
}

// Returns true when the message is consumed. Only MX_IS_EVENT reaches the viewer, with the context
// current; skipped messages and non-events go to dispatch.
bool ViewerWindow::HandleMessage(std::uint32_t number, std::uint32_t wparam, std::uint32_t lparam) {
    if (handle_ == 0) return false;
    MxMessageData message_data{};
    MxGetEventWinInit(&message_data, number, wparam, lparam);
    KntEvent event{};
    const std::int32_t result = MxGetEvent(handle_, 0, &message_data, &event);
    if (result == MX_SKIP_EVENT || result == MX_NOT_EVENT) return false;
    if (result == MX_IS_EVENT) {
        view_->makeCurrent();
        viewer_.ControllerEvent(event);
        view_->doneCurrent();
    }
    return true;
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
    // The loader stops at its next progress call; the window's own destruction joins it.
    cancel_ = true;
    event->accept();
}

}  // namespace solidview
