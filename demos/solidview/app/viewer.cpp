/*
 * Viewer keeps the settings, the loaded scene, the keep-in-view state and the mouse drag tracker,
 * and turns keys, mouse steps and controller events into Actions. Run sends each Action to a
 * setter, a reset or a hook. Each setter follows one pattern: with advance 1 it steps its setting
 * and may beep, and with any other value it only reapplies the current one. It then pushes the
 * value to the renderer, writes a diagnostic line and asks for a redraw. Beeps, redraws, help and
 * the program's end reach the window only through hooks, and each hook is checked before it is
 * called.
 */
#include "viewer.h"

#include "mxapp.h"
#include "render.h"
#include "solidview/diagnostics.h"

namespace solidview {

// No scene exists until TakeScene, and selection, resets and button events return early while
// scene_ is null.
Viewer::Viewer(ViewerSettings settings, ViewerHooks hooks)
    : s_(std::move(settings)), hooks_(std::move(hooks)) {}

bool Viewer::TakeScene(GrScenePtr scene) {
    scene_ = std::move(scene);
    // scene_ is stored before the lists are built, so a failed build still leaves the viewer
    // holding the scene.
    if (!GrBuildDisplayLists(*scene_)) {
        Diagnostic("Unable to reserve display lists for the scene.\n");
        WinExit();
        return false;
    }
    // Advance 0 makes the renderer match the settings without stepping or beeping. Each of these
    // calls writes its diagnostic line, and SetSelection also rebuilds the home view and box ticks
    // when the whole scene is selected.
    SetDepthFunc(0);
    SetShading(0);
    SetKeepInView(0);
    SetBeeping(0);
    SetCulling(0);
    SetWireframe(0);
    SetLighting(0);
    SetAntialias(0);
    SetControlMode(0);
    SetSelection(0);
    return true;
}

// The size is stored in the settings and the home view is recomputed for the new projection.
void Viewer::Resize(int width, int height) {
    s_.width = width;
    s_.height = height;
    ApplyProjection(width, height, s_.fov, s_.zNear, s_.zFar);
    GrSetHomeView(scene_.get(), s_.fov, s_.zNear, s_.zFar, 0);
}

void Viewer::Draw() const {
    DrawScene(scene_.get(), s_);
}

// Both the beeping setting and a set hook are needed; the window's hook does nothing without an
// open controller.
void Viewer::ConfirmBeep() {
    if (s_.beeping && hooks_.beep) hooks_.beep();
}

void Viewer::Redraw() {
    if (hooks_.requestRedraw) hooks_.requestRedraw();
}

// Help keys open the help page and are never passed on to the toolkit. Every other key is
// dispatched as a command on the way down, and the command's own flag decides whether the toolkit
// also sees it.
bool Viewer::KeyDown(int vk) {
    const KeyCommand command = CommandOfKey(vk);
    if (command.help) {
        if (hooks_.openHelp) hooks_.openHelp();
        return false;
    }
    DispatchCommand(command.code);
    if (vk == kVkEscape) Diagnostic("winmain.c: WindowProc, Got ESC.\n");
    return command.defaultProcessing;
}

// Only a quit command acts on release; every other key did its work in KeyDown.
void Viewer::KeyUp(int vk) {
    const KeyCommand command = CommandOfKey(vk);
    if (command.help || !IsQuitCommand(command.code)) return;
    WinExit();
    if (vk == kVkEscape) Diagnostic("winmain.c: WindowProc, Got ESC.\n");
}

// The mode is set first, so on release the two reset steps run with kNone, and any Motion they
// yield still goes through Move.
void Viewer::MouseButton(int mode) {
    drag_.SetMode(mode);
    if (mode == DragTracker::kNone) {
        // Two steps at the origin reset the tracking for the next drag.
        MouseMove(0, 0);
        MouseMove(0, 0);
    }
}

void Viewer::MouseMove(int x, int y) {
    // Step yields no Motion when the tracker has nothing to report, and then nothing moves.
    if (const auto motion = drag_.Step(x, y)) Move(*motion);
}

void Viewer::Move(const Motion& m) {
    // A redraw is requested only when ApplyMotion reports that the scene changed.
    if (ApplyMotion(scene_.get(), s_, keep_, m)) Redraw();
}

void Viewer::ControllerEvent(const KntEvent& event) {
    switch (event.type) {
        case MX_MOTION_EVENT:
            Move(ControllerMotion(event));
            break;
        case MX_ZERO_EVENT:
            // A zero event sends an empty Motion down the same path as a real one.
            Move(Motion{});
            break;
        case MX_BUTTON_EVENT: {
            // Buttons are ignored until a scene is loaded. A release is handled before a press, so
            // when one event reports both, the release's action runs first.
            if (!scene_) break;
            if (const int released = MxButtonReleased(&event); released >= 0)
                Run(ActionOfButtonRelease(released));
            if (const int pressed = MxButtonPressed(&event); pressed >= 0)
                Run(ActionOfButtonPress(pressed));
            break;
        }
        default:
            break;
    }
}

void Viewer::DispatchCommand(int code) {
    Run(ActionOfCommand(code));
}

// Setters get advance 1 here, so every Action that reaches them steps a setting; None does
// nothing.
void Viewer::Run(Action action) {
    switch (action) {
        case Action::None:
            break;
        case Action::Quit:
            WinExit();
            break;
        case Action::DepthFunc:
            SetDepthFunc(1);
            break;
        case Action::Shading:
            SetShading(1);
            break;
        case Action::Lighting:
            SetLighting(1);
            break;
        case Action::ControlMode:
            SetControlMode(1);
            break;
        case Action::Selection:
            SetSelection(1);
            break;
        case Action::Culling:
            SetCulling(1);
            break;
        case Action::Wireframe:
            SetWireframe(1);
            break;
        case Action::Help:
            if (hooks_.openHelp) hooks_.openHelp();
            break;
        case Action::ResetView:
            ResetView();
            break;
        case Action::Antialias:
            SetAntialias(1);
            break;
        case Action::Beeping:
            SetBeeping(1);
            break;
        case Action::KeepInView:
            SetKeepInView(1);
            break;
        case Action::ResetAll:
            ResetAll();
            break;
    }
}

// Cycles Off 0, Fast 1, Nice 2, then back to 0. Stepping from Nice gives (2+1)%3 = 0, which is Off
// and stays silent. The value indexes kLines, so it must lie between 0 and 2.
void Viewer::SetAntialias(int advance) {
    if (advance == 1) {
        s_.antialias = (s_.antialias + 1) % 3;
        if (s_.antialias != 0) ConfirmBeep();
    }
    ApplyAntialias(s_.antialias);
    static constexpr const char* kLines[3] = {"Antialiasing: Off\n", "Antialiasing: Fast\n",
                                              "Antialiasing: Nice\n"};
    Diagnostic("%s", kLines[s_.antialias]);
    Redraw();
}

// Cycles the four entries of kLines and beeps on every step. From GREATER (3), (3+1)%4 gives LESS
// (0).
void Viewer::SetDepthFunc(int advance) {
    if (advance == 1) {
        s_.depthFunc = (s_.depthFunc + 1) % 4;
        ConfirmBeep();
    }
    ApplyDepthFunc(s_.depthFunc);
    static constexpr const char* kLines[4] = {"Depth Function: LESS\n", "Depth Function: LEQUAL\n",
                                              "Depth Function: GEQUAL\n",
                                              "Depth Function: GREATER\n"};
    Diagnostic("%s", kLines[s_.depthFunc]);
    Redraw();
}

// Flags toggle alike: advancing switches the flag and beeps when it came on.
void Viewer::Toggle(int& flag, int advance) {
    if (advance != 1) return;
    // Negation maps any nonzero value to 0 and 0 to 1.
    flag = !flag;
    if (flag) ConfirmBeep();
}

void Viewer::SetLighting(int advance) {
    Toggle(s_.lighting, advance);
    // Lighting also gets the scene, unlike the other flags.
    ApplyLighting(s_.lighting != 0, scene_.get());
    Diagnostic(s_.lighting ? "Lighting: On\n" : "Lighting: Off\n");
    Redraw();
}

void Viewer::SetShading(int advance) {
    Toggle(s_.smoothShading, advance);
    ApplyShading(s_.smoothShading != 0);
    Diagnostic(s_.smoothShading ? "Shading: Smooth\n" : "Shading: Flat\n");
    Redraw();
}

void Viewer::SetCulling(int advance) {
    Toggle(s_.culling, advance);
    ApplyCulling(s_.culling != 0);
    Diagnostic(s_.culling ? "Back Face Culling: On\n" : "Back Face Culling: Off\n");
    Redraw();
}

void Viewer::SetWireframe(int advance) {
    Toggle(s_.wireframe, advance);
    ApplyWireframe(s_.wireframe != 0);
    Diagnostic(s_.wireframe ? "Wireframe: On\n" : "Wireframe: Off (Fill)\n");
    Redraw();
}

// No renderer call is made: the flag lives in s_, which Move passes to ApplyMotion.
void Viewer::SetKeepInView(int advance) {
    Toggle(s_.keepInView, advance);
    Diagnostic(s_.keepInView ? "Keep In View: on\n" : "Keep In View: off\n");
    Redraw();
}

// No redraw is requested. The beep follows the flip, so switching beeping on beeps, while
// switching it off is silent.
void Viewer::SetBeeping(int advance) {
    Toggle(s_.beeping, advance);
    Diagnostic(s_.beeping ? "Beeping: on\n" : "Beeping: off\n");
}

// Mode 0 moves objects and mode 1 the eye; ResetView reads it.
void Viewer::SetControlMode(int advance) {
    if (advance == 1) {
        s_.controlMode = (s_.controlMode + 1) % 2;
        ConfirmBeep();
    }
    Diagnostic(s_.controlMode == 0 ? "Object Control\n" : "Eyepoint Control\n");
    Redraw();
}

// Values 0 to whole-1 pick an entity and whole picks the scene, so any value out of that range
// falls back to whole. With 3 entities, stepping runs 3→0→1→2→3. Each time the whole scene is
// selected, its bounds, home view and box ticks (a tenth of the radius) are rebuilt.
void Viewer::SetSelection(int advance) {
    if (!scene_) return;
    const int whole = scene_->numEntities;
    if (s_.selected < 0 || s_.selected > whole) s_.selected = whole;
    if (advance == 1) {
        s_.selected = (s_.selected + 1) % (whole + 1);
        ConfirmBeep();
    }
    if (s_.selected == whole) {
        GrComputeBounds(scene_.get());
        GrSetHomeView(scene_.get(), s_.fov, s_.zNear, s_.zFar, 0);
        GrBuildBoxTicks(scene_->bboxList, scene_->bboxMin, scene_->bboxMax, 0.1f * scene_->radius);
    }
    Redraw();
}

// In object mode with one entity selected, only that entity returns to its home transform. With
// the whole scene selected, or in eyepoint mode, the eye returns to the home view, and a negative
// selection is first set to the whole.
void Viewer::ResetView() {
    if (!scene_) return;
    if (s_.controlMode == 0) {
        if (s_.selected < 0) s_.selected = scene_->numEntities;
        if (s_.selected < scene_->numEntities) {
            GrEntity& e = scene_->entities[static_cast<std::size_t>(s_.selected)];
            e.obj2world = e.home;
        } else {
            scene_->world2eye = scene_->homeView;
        }
    } else {
        scene_->world2eye = scene_->homeView;
    }
    ConfirmBeep();
    Redraw();
}

// Entities return home before the bounds and home view are recomputed, so the eye lands on a home
// view built from their home positions.
void Viewer::ResetAll() {
    if (!scene_) return;
    for (std::int32_t i = 0; i < scene_->numEntities; ++i) {
        GrEntity& e = scene_->entities[static_cast<std::size_t>(i)];
        e.obj2world = e.home;
    }
    GrComputeBounds(scene_.get());
    GrSetHomeView(scene_.get(), s_.fov, s_.zNear, s_.zFar, 0);
    scene_->world2eye = scene_->homeView;
    ConfirmBeep();
    Redraw();
}

// The hook runs before the line is written.
void Viewer::WinExit() {
    if (hooks_.exit) hooks_.exit();
    Diagnostic("winmain.c: WinExit, Got Exit.\n");
}

}  // namespace solidview
