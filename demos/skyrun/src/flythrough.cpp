/*
 * Turns controller input into view changes. Motion moves the camera and marks a redraw. Buttons
 * reset the view, toggle free rotation or the back buffer, or ask for help, and the caller acts on
 * the returned reaction.
 */
#include "flythrough.h"

namespace skyrun {

void Flythrough::motion(const Axes& axes) {
    apply_motion(camera_, axes, free_rotation_);
    redraw_ = true;
}

ButtonReaction Flythrough::buttons(int released, int pressed) {
    ButtonReaction reaction;
    // Reset acts on release, the others on press, so one call handles both.
    if (released == kResetButton) {
        camera_ = start_camera();
        reaction.beep = true;
        redraw_ = true;
    }
    switch (pressed) {
        case kFreeRotationButton:
            free_rotation_ = !free_rotation_;
            // Beeps only when free rotation turns on.
            if (free_rotation_) reaction.beep = true;
            break;
        case kBackBufferButton:
            toggle_back_buffer();
            break;
        case kHelpButton:
            reaction.open_help = true;
            break;
        default:
            break;
    }
    return reaction;
}

}  // namespace skyrun
