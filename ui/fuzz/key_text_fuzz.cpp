// Key texts: parsing anything must give a sequence whose written form parses back to the
// same sequence, and the display text must be built without reading outside the sequence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "velmo/keys.h"

namespace {

// Stands in for the UI: each panel and server call does nothing, each question answers no, the
// save dialog reports 0 (saved) and text numbers all read "pause".
class NamesOnly : public velmo::TlEffects {
  public:
    void log(std::string_view) override {}
    std::string text(int) override { return "pause"; }
    std::string key_name(std::uint32_t keyData) override {
        // Gives a name of 0 to 3 'k's from bits 16 up, so empty (unknown) names occur too; keyData
        // 0x00050000 gives 5 % 4 = 1, "k".
        return std::string((keyData >> 16) % 4, 'k');
    }
    void beep() override {}
    void rezero() override {}
    void send_event(KntEvent&) override {}
    bool panel_is_foreground() override { return false; }
    void show_status(std::string_view) override {}
    bool toggle_panels() override { return false; }
    bool toggle_keep_on_top() override { return false; }
    void step_panel(int) override {}
    void set_button_picture(int, bool) override {}
    void refresh_button_pictures() override {}
    void refresh_button_labels() override {}
    void refresh_panels() override {}
    void sensitivity_moved(int) override {}
    void set_orientation(int) override {}
    void ask_yes_no(int, int, std::function<void(bool)> then) override { then(false); }
    void error_box(int, int) override {}
    void save_dialog(std::function<void(int)> then) override { then(0); }
    bool revert() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const velmo::TlKeySequence sequence = velmo::TlParseKeyText(text);
    // Aborts when parsing yields more entries than the input has bytes.
    if (sequence.entries.size() > size) std::abort();
    const std::string written = velmo::TlWriteKeyText(&sequence);
    // Round trip: writing and re-parsing must give an equal sequence, or the run aborts.
    if (!(velmo::TlParseKeyText(written) == sequence)) std::abort();
    NamesOnly names;
    // The display text is discarded; this runs only so out-of-range reads show up.
    velmo::TranslateTlKeyboardEvent(&sequence, names);
    KntEvent event;
    // The event is cut to TL_MAX_EVENT_KEYS entries however long the sequence is.
    velmo::TlBuildKeystrokeEvent(sequence, event);
    return 0;
}
