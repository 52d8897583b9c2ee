// What the profile engine asks of its surroundings: the panels, the server and the profile
// files. The UI layer implements it; tests record the calls.
#pragma once

#include <functional>

#include <cstdint>
#include <string>
#include <string_view>

#include "knt/records.h"

namespace velmo {

class TlEffects {
  public:
    virtual ~TlEffects() = default;

    // One finished log line (the engine's lines start "Velmo->" and end with '\n').
    virtual void log(std::string_view line) = 0;
    // A numbered text of the locale resource library.
    virtual std::string text(int number) = 0;
    // The keyboard layout's name of a key, from a key message's data (scan code in bits 16 to
    // 23, extended flag in bit 24); empty when unknown.
    virtual std::string key_name(std::uint32_t keyData) = 0;

    // Server services.
    virtual void beep() = 0;  // acknowledgement beep; the layer decides whether it sounds
    virtual void rezero() = 0;
    virtual void send_event(KntEvent& event) = 0;

    // Panels.
    virtual bool panel_is_foreground() = 0;
    virtual void show_status(std::string_view text) = 0;
    virtual bool toggle_panels() = 0;            // true when the panels are now shown
    virtual bool toggle_keep_on_top() = 0;       // true when keep-on-top is now on
    virtual void step_panel(int direction) = 0;  // +1 next panel, -1 previous, foreground
    virtual void set_button_picture(int position, bool pressed) = 0;
    virtual void refresh_button_pictures() = 0;
    virtual void refresh_button_labels() = 0;
    virtual void refresh_panels() = 0;                 // every control from the profile
    virtual void sensitivity_moved(int position) = 0;  // overall slider to this position
    virtual void set_orientation(int handedness) = 0;  // re-create the panels, selected in front

    // Questions, boxes and profile files. Questions and the save dialog never block the
    // driver's thread: they answer later through `then`.
    virtual void ask_yes_no(int text, int caption, std::function<void(bool yes)> then) = 0;
    virtual void error_box(int text, int caption) = 0;
    virtual void save_dialog(
        std::function<void(int result)> then) = 0;  // 0 saved, 1 cancelled, -1 failed
    virtual bool revert() = 0;  // re-read the current profile file; false on failure
};

}  // namespace velmo
