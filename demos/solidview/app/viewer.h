// The viewer's behaviour without its window: settings, the scene, selection and control mode,
// what keys, mouse steps and controller events do. It draws through the renderer, so every
// call needs the window's rendering context current; the window supplies beeps, redraws, the
// help page and the program's end.
#pragma once

#include <functional>

#include "knt/records.h"
#include "solidview/commands.h"
#include "solidview/navigation.h"
#include "solidview/scene.h"
#include "solidview/viewer_settings.h"

namespace solidview {

struct ViewerHooks {
    std::function<void()> requestRedraw;
    std::function<void()> beep;  // the controller's confirmation beep; nothing when unconnected
    std::function<void()> openHelp;
    std::function<void()> exit;
};

class Viewer {
  public:
    Viewer(ViewerSettings settings, ViewerHooks hooks);

    // Takes the loaded scene: compiles its lists and applies every setting without advancing.
    // False (after WinExit) when no display lists could be made.
    bool TakeScene(GrScenePtr scene);
    const GrScene* scene() const { return scene_.get(); }
    GrScene* scene() { return scene_.get(); }
    const ViewerSettings& settings() const { return s_; }
    // Load results that change the settings: the depth range and the selection.
    ViewerSettings& mutable_settings() { return s_; }

    void Resize(int width, int height);
    void Draw() const;

    // A key went down or up; true when the toolkit should also process it.
    bool KeyDown(int vk);
    void KeyUp(int vk);
    void MouseButton(int mode);  // 1 left, 2 right down; 0 either up
    void MouseMove(int x, int y);
    void ControllerEvent(const KntEvent& event);

    void DispatchCommand(int code);
    void Run(Action action);

    void SetAntialias(int advance);
    void SetDepthFunc(int advance);
    void SetLighting(int advance);
    void SetShading(int advance);
    void SetCulling(int advance);
    void SetWireframe(int advance);
    void SetKeepInView(int advance);
    void SetBeeping(int advance);
    void SetControlMode(int advance);
    void SetSelection(int advance);
    void ResetView();
    void ResetAll();
    void WinExit();

  private:
    void ConfirmBeep();
    void Toggle(int& flag, int advance);
    void Redraw();
    void Move(const Motion& m);

    ViewerSettings s_;
    ViewerHooks hooks_;
    GrScenePtr scene_;
    KeepInView keep_;
    DragTracker drag_;
};

}  // namespace solidview
