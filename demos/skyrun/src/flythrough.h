// What the flythrough remembers between frames and how the controller's events change it: the
// camera, the free-rotation and back-buffer switches, and whether a new frame is due.
#pragma once

#include "flight.h"

namespace skyrun {

// Application buttons (the numbers MxButtonPressed and MxButtonReleased answer).
inline constexpr int kFreeRotationButton = 4;
inline constexpr int kBackBufferButton = 7;
inline constexpr int kHelpButton = 8;
inline constexpr int kResetButton = 31;

// What the window has to do after a button event.
struct ButtonReaction {
    bool beep = false;
    bool open_help = false;
    bool operator==(const ButtonReaction&) const = default;
};

class Flythrough {
  public:
    const Mat4& camera() const { return camera_; }
    bool free_rotation() const { return free_rotation_; }
    bool back_buffer() const { return back_buffer_; }
    bool redraw() const { return redraw_; }

    void motion(const Axes& axes);
    // `released` and `pressed`: the button that went up and the one that went down, or -1.
    ButtonReaction buttons(int released, int pressed);
    void toggle_back_buffer() { back_buffer_ = !back_buffer_; }
    void request_redraw() { redraw_ = true; }
    void drawn() { redraw_ = false; }

  private:
    Mat4 camera_ = start_camera();
    bool free_rotation_ = false;
    bool back_buffer_ = false;
    bool redraw_ = false;
};

}  // namespace skyrun
