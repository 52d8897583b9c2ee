// A TlEffects that records what the engine asked for, with scripted answers.
#pragma once

#include <string>
#include <vector>

#include "velmo/effects.h"

namespace velmo_test {

// Fake TlEffects that records each request as a word in calls, with its arguments appended.
// Answers come from the public fields: answerYes, revertOk, saveResult and foreground. ask_yes_no
// and save_dialog run their callbacks before returning, so a test sees the whole effect of a
// dialog at once. text(n) returns "<n>", so output shows which text number was asked for. key_name
// reads the scan code from bits 16 to 23 and names only five keys; any other gives "".
class RecordingEffects : public velmo::TlEffects {
  public:
    std::vector<std::string> calls;  // one word per call, with its argument
    std::vector<std::string> logs;
    // Only presses are recorded; releases are dropped.
    std::vector<int> pictures;  // positions shown pressed
    std::vector<KntEvent> sent;
    std::string status;
    bool panelsShown = false, keepOnTop = false, foreground = false;
    bool answerYes = true, revertOk = true;
    int saveResult = 0;

    void log(std::string_view line) override { logs.emplace_back(line); }
    std::string text(int number) override { return "<" + std::to_string(number) + ">"; }
    std::string key_name(std::uint32_t keyData) override {
        switch ((keyData >> 16) & 0xFF) {
            case 0x2A:
                return "Shift";
            case 0x1D:
                return "Ctrl";
            case 0x38:
                return "Alt";
            case 0x1E:
                return "A";
            case 0x01:
                return "Esc";
            default:
                return "";
        }
    }
    void beep() override { calls.push_back("beep"); }
    void rezero() override { calls.push_back("rezero"); }
    void send_event(KntEvent& event) override {
        calls.push_back("send");
        sent.push_back(event);
    }
    bool panel_is_foreground() override { return foreground; }
    void show_status(std::string_view text) override { status = text; }
    // Toggles flip the stored state and return the new value, so the first call returns true.
    bool toggle_panels() override { return panelsShown = !panelsShown; }
    bool toggle_keep_on_top() override { return keepOnTop = !keepOnTop; }
    void step_panel(int direction) override {
        calls.push_back("panel" + std::to_string(direction));
    }
    void set_button_picture(int position, bool pressed) override {
        if (pressed) pictures.push_back(position);
    }
    void refresh_button_pictures() override { calls.push_back("pictures"); }
    void refresh_button_labels() override { calls.push_back("labels"); }
    void refresh_panels() override { calls.push_back("refresh"); }
    void sensitivity_moved(int position) override {
        calls.push_back("sens" + std::to_string(position));
    }
    void set_orientation(int handedness) override {
        calls.push_back("orient" + std::to_string(handedness));
    }
    void ask_yes_no(int text, int caption, std::function<void(bool)> then) override {
        calls.push_back("ask" + std::to_string(text) + "/" + std::to_string(caption));
        then(answerYes);
    }
    void error_box(int text, int caption) override {
        calls.push_back("error" + std::to_string(text) + "/" + std::to_string(caption));
    }
    void save_dialog(std::function<void(int)> then) override {
        calls.push_back("save");
        then(saveResult);
    }
    bool revert() override {
        calls.push_back("revert");
        return revertOk;
    }
    // Counts exact matches only, so "ask1/2" is not counted under "ask".
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

}  // namespace velmo_test
