// The viewer's window: an OpenGL view with a status line, the platform window through which
// the controller's events arrive, and the scene loaded off the toolkit's thread (its display
// lists are then built on it). Keys, mouse and controller events go to the Viewer.
#pragma once

#include <QMainWindow>
#include <QOpenGLWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "knt/resource_library.h"
#include "mxapp.h"
#include "solidview/diagnostics.h"
#include "viewer.h"

class QSocketNotifier;

namespace solidview {

class ViewerView : public QOpenGLWidget {
  public:
    explicit ViewerView(Viewer& viewer);
    // Frames drawn so far.
    int frames() const { return frames_; }
    // Called after every frame.
    std::function<void()> onFrame;

  protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    Viewer& viewer_;
    int frames_ = 0;
};

// The virtual-key code of a toolkit key (0 when the key has none).
int VirtualKeyOf(int qtKey, bool keypad);

class ViewerWindow : public QMainWindow {
  public:
    ViewerWindow(const ViewerSettings& settings, const knt::ResourceLibrary& resources,
                 std::string helpPage);
    ~ViewerWindow() override;

    // Connects to the controller, shows the window and starts loading the scene.
    void Start();

    Viewer& viewer() { return viewer_; }
    ViewerView* view() { return view_; }
    bool connected() const { return handle_ != 0; }
    // Set once the scene is shown, or loading found none (the window then closes).
    bool loaded() const { return loaded_; }
    // Called when the first frame of the loaded scene has been drawn.
    std::function<void()> onFirstFrame;
    // Called on WinExit instead of closing, for a caller that owns the window's end.
    std::function<void()> onExit;
    // Called instead of opening the help page.
    std::function<void()> onHelp;
    // Handles one message of the platform window; true when the viewer took it.
    bool HandleMessage(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ConnectController();
    void StartLoading();
    void SceneLoaded(GrScenePtr scene, const ViewerSettings& loaded);
    void DrainMessages();
    void ShowStatus(const QString& text);
    QString Text(int number, const char* fallback) const;

    const knt::ResourceLibrary& resources_;
    std::string helpPage_;
    Viewer viewer_;
    ViewerView* view_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::uint32_t endpoint_ = 0;
    MxHandle handle_ = 0;
    DiagnosticSink previousSink_;
    std::thread loader_;
    std::atomic<bool> cancel_{false};
    bool loaded_ = false;
    bool firstFramePending_ = false;
};

}  // namespace solidview
