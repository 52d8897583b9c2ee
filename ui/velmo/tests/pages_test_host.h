// The third panel's pages on their own, on the shared test display: the layer's forms from the
// built English library, a profile with a few entries of every list, and a host that records
// the boxes the pages show. Questions are answered by the test, later, as the layer's modeless
// boxes are.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "knt/resource_library.h"
#include "page_host.h"
#include "recording_effects.h"

namespace pages_test {

// Key names from the display's keyboard map, as the layer has them.
class Effects : public velmo_test::RecordingEffects {
  public:
    std::string key_name(std::uint32_t keyData) override;
};

class Host : public velmo::PageHost {
  public:
    Host();

    velmo::TlConfig config;
    Effects fx;
    knt::ResourceLibrary resources;
    std::vector<std::string> warnings;
    struct Question {
        std::string text;
        std::function<void(bool yes)> answer;
    };
    std::vector<Question> questions;
    int edits = 0;
    std::function<void()> on_edit;  // the pages refresh, as the layer has every panel follow

    velmo::TlConfig& profile() override { return config; }
    int section() const override { return 1; }
    velmo::TlEffects& effects() override { return fx; }
    void warn(QWidget* parent, const std::string& text, std::function<void()> then) override;
    void ask_yes_no(QWidget* parent, const std::string& text,
                    std::function<void(bool yes)> then) override;
    QWidget* load_form(int number) override;
    void profile_edited() override;

    velmo::TlButtonMap* maps() { return config.section[1].buttonMap[velmo::TL_USER]; }
};

// Runs the Qt event loop until `condition` holds (generous bound).
bool serve_until(const std::function<bool()>& condition);

// The top-level key-sequence dialog, when one is shown.
QWidget* key_sequence_dialog();

// Presses (or releases) a key through the X server into the focused window, as a user would.
void type_key(std::uint32_t vk, bool down);

}  // namespace pages_test
