// Plays the window manager's part for tests that switch the window in front or the focus.
#pragma once

struct _XDisplay;  // Xlib's Display; its header's macros stay out of the tests' way

namespace knt_test {

// Announces `window` as the active window on the root, as a window manager does, and returns
// only once the change has been sent to every other client of the display (the driver among
// them), so that what the test does next cannot overtake it.
void announce_active_window(_XDisplay* display, unsigned long window);

// Gives the X input focus to `window` on the tests' display, as a click does where no window
// manager runs; false when the display cannot be opened.
bool give_input_focus(unsigned long window);

// The shown window titled `title` anywhere below the root (a window manager frames top-level
// windows), or 0.
unsigned long find_shown_window(_XDisplay* display, const char* title);

}  // namespace knt_test
