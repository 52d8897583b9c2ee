// The third panel under a private X server: its pages' controls edit the profile (seen in the
// file a save writes), the refusals, saving, choosing and removing profiles, and the frame's
// buttons. The test program is the layer's host, as in velmo_gui_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "gui_fixture.h"
#include "knt_test/xvfb.h"
#include "regstore.h"
#include "velmo/reader.h"

namespace {

using namespace velmo_test;
namespace fs = std::filesystem;

// The application name in the shipped any.scg. `sizeof kAny - 1` is its length without the
// terminating null, which put_user_profile uses to replace it.
constexpr char kAny[] = "Any Application";

// Adds helpers that drive the third panel's controls and read back what they store. They read the
// saved profile file, the stored per-executable choice and the message-box log.
class ThirdPanel : public Gui {
  protected:
    // Saves the profile under `name` through the save dialog; the file it became, or "".
    std::string save_as(const std::string& name) {
        // Clicking 1056 opens the save dialog. The dialog is found by its top-level name, given
        // the name, and confirmed with control 1. Each wait returns "" on timeout. A save writes a
        // file whose name the test does not choose, so the user profiles are scanned and the first
        // file whose applicationName equals `name` is returned.
        control<QAbstractButton>(2, 1056)->click();
        if (!serve_until([] { return top_level("velmo_save") != nullptr; })) return "";
        QWidget* dialog = top_level("velmo_save");
        knt::control<QLineEdit>(dialog, 1155)->setText(QString::fromStdString(name));
        knt::control<QAbstractButton>(dialog, 1)->click();
        if (!serve_until([] { return top_level("velmo_save") == nullptr; })) return "";
        // The scan is recursive and stops at the first match. Two files that carry the same
        // application name would make the result depend on iteration order.
        for (const auto& entry : fs::recursive_directory_iterator(env.user_profiles())) {
            velmo::TlConfig c;
            if (velmo::TlReadConfigFile(&c, entry.path().string()) == 0 &&
                c.applicationName == name)
                return entry.path().string();
        }
        return "";
    }
    std::string chosen_for_unknown() {
        // Asks for the profile file currently chosen for the executable "unknown". A nonzero
        // status yields "". The 260-byte buffer bounds the returned file name.
        char exe[] = "unknown";
        char file[260] = {};
        return UdInitGetCurrentConfigEx(exe, file, sizeof file) == 0 ? file : "";
    }
    std::string user_folder() {
        char user[256] = {};
        UdInitGetCurrentUser(user, sizeof user);
        const std::string name = user;
        // An empty user name or "default" maps to the folder "none". This matches the "none" that
        // the tests pass to UdInitSetCurrentConfigEx.
        return env.user_profiles() + "/" + (name.empty() || name == "default" ? "none" : name);
    }
    static void choose(const std::string& name) {
        auto* combo = control<QComboBox>(2, 1048);
        const int index = combo->findText(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name;
        // setCurrentIndex alone does not emit activated, which Qt emits only for user choices. The
        // signal is emitted by hand so that the panel reacts as if the user had picked the entry.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static std::string current_profile() {
        return control<QComboBox>(2, 1048)->currentText().toStdString();
    }
    std::string boxes() { return knt_test::read_file(env.msgbox_log()); }
    // A user profile made from the shipped any.scg named `name`, with each (from, to) replaced
    // once; `leaf` in the user's folder.
    void put_user_profile(const std::string& leaf, const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& edits) {
        // An ASSERT here ends only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        // If kAny is missing from the shipped file, find gives npos and replace throws
        // std::out_of_range.
        std::string text =
            knt_test::read_file(knt_test::suite_dir() + "/en_us/profiles/default/any.scg");
        text.replace(text.find(kAny), sizeof kAny - 1, name);
        for (const auto& [from, to] : edits) {
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        fs::create_directories(user_folder());
        // The temporary ofstream is flushed and closed at the end of the statement, before any
        // later read of the file.
        std::ofstream(user_folder() + "/" + leaf) << text;
    }
};

// Does the same as ThirdPanel::choose, but for any combo box and a C string.
void pick(QComboBox* combo, const char* item) {
    const int index = combo->findText(item);
    ASSERT_GE(index, 0) << item;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}
void check(QCheckBox* box) {
    // Uses click rather than setChecked so that the clicked and toggled signals fire as they would
    // for the user, including any refusal.
    box->click();
}
void step_up(QSlider* slider) {
    // triggerAction moves the slider by one singleStep and emits its action, as a keyboard step
    // would.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}
void step_down(QSlider* slider) {
    slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

// kAxes is the union kTranslations | kRotations: 0xE0 | 0x700 = 0x7E0.
constexpr std::uint32_t kAxes = 0x7E0;
constexpr std::uint32_t kTranslations = 0xE0;
constexpr std::uint32_t kRotations = 0x700;

TEST_F(ThirdPanel, EachControlChangesItsProfileField) {
    using velmo::TlConfig;
    const float* (*sens)(const TlConfig&) = [](const TlConfig& c) {
        // Points at the user-level sensitivities of section 1. The rows read index 6 for overall,
        // 0 and 1 for pan, 2 for zoom, and 3 and 5 for rotation.
        return static_cast<const float*>(c.section[1].sens[velmo::TL_BEG_USER]);
    };
    struct Row {
        const char* what;
        std::function<void()> act;
        // The expected beep count after the action. A value of -1 skips the check.
        int beeps;
        std::function<bool(const TlConfig&)> holds;
    };
    const auto mask = [](const TlConfig& c) { return c.axisFilterMask[velmo::TL_BEG_USER]; };
    // Example: "X off" expects the axis bits 0x7E0 & ~0x20 = 0x7C0. "dominant axis on" expects bit
    // 1 set while all six axis bits stay on.
    const Row rows[] = {
        {"X off", [] { check(control<QCheckBox>(2, 1118)); }, 0,
         [&](const TlConfig& c) { return (mask(c) & kAxes) == (kAxes & ~0x20u); }},
        {"translations off (filters)", [] { check(control<QCheckBox>(2, 1117)); }, 0,
         [&](const TlConfig& c) { return (mask(c) & kAxes) == kRotations && !(mask(c) & 8); }},
        {"rotations off (general)", [] { check(control<QCheckBox>(2, 1096)); }, 0,
         [&](const TlConfig& c) { return (mask(c) & kAxes) == kTranslations; }},
        {"dominant axis on", [] { check(control<QCheckBox>(2, 1097)); }, 1,
         [&](const TlConfig& c) { return (mask(c) & 1) && (mask(c) & kAxes) == kAxes; }},
        {"vertical", [] { check(control<QCheckBox>(2, 1125)); }, 1,
         [](const TlConfig& c) { return c.orientation == velmo::TL_VERTICAL; }},
        {"overall up", [] { step_up(control<QSlider>(2, 1098)); }, 1,
         [&](const TlConfig& c) { return sens(c)[6] == 2.0f && sens(c)[0] == 1.0f; }},
        {"pan down", [] { step_down(control<QSlider>(2, 1114)); }, 1,
         [&](const TlConfig& c) {
             // One step down from 1.0 halves both pan sensitivities to 0.5. Zoom at index 2 must
             // stay 1.0.
             return sens(c)[0] == 0.5f && sens(c)[1] == 0.5f && sens(c)[2] == 1.0f;
         }},
        {"rotation up", [] { step_up(control<QSlider>(2, 1115)); }, 1,
         [&](const TlConfig& c) {
             return sens(c)[3] == 2.0f && sens(c)[5] == 2.0f && sens(c)[0] == 1.0f;
         }},
        {"zoom up", [] { step_up(control<QSlider>(2, 1116)); }, 1,
         [&](const TlConfig& c) { return sens(c)[2] == 2.0f && sens(c)[3] == 1.0f; }},
        {"button 3 to shift (buttons page)", [] { pick(control<QComboBox>(2, 1059), "Shift"); }, -1,
         [](const TlConfig& c) {
             const velmo::TlButtonMap* maps = c.section[1].buttonMap[velmo::TL_USER];
             // Button 3 is entry 2 (zero-based) of the user button map. It must refer to the
             // number entry 28, and entry 14 must point at the same entry.
             return maps[2].kind == velmo::TL_KIND_NUMBER &&
                    c.buttonNumbers[static_cast<std::size_t>(maps[2].index)].number == 28 &&
                    maps[14].kind == maps[2].kind && maps[14].index == maps[2].index;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a fresh layer, so one row's edits cannot leak into the next row's saved
        // file.
        ASSERT_NO_FATAL_FAILURE(start());
        // The row before saved a profile, which became the choice: each row edits any.scg.
        if (current_profile() != kAny) {
            ASSERT_NO_FATAL_FAILURE(choose(kAny));
        }
        row.act();
        if (row.beeps >= 0) {
            EXPECT_EQ(Host::get().beeps, row.beeps);
        }
        // The row's label doubles as the profile name, which is how save_as finds the file again.
        const std::string file = save_as(row.what);
        ASSERT_FALSE(file.empty());
        TlConfig saved;
        ASSERT_EQ(velmo::TlReadConfigFile(&saved, file), 0);
        // On failure, the axis mask is printed in hex for comparison with the constants above.
        EXPECT_TRUE(row.holds(saved)) << std::hex << mask(saved);
        // The layer is terminated and the fixture set up again before the next row calls start.
        Layer::get().term();
        SetUp();
    }
}

TEST_F(ThirdPanel, TheLastAxisStaysOnWithAWarning) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Turns off five axis checkboxes one by one.
    for (int axis : {1118, 1119, 1120, 1122, 1123}) check(control<QCheckBox>(2, axis));
    EXPECT_FALSE(control<QCheckBox>(2, 1117)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(2, 1095)->isChecked());  // the general page mirrors it
    // Clicking 1124 is refused: it stays checked, and the warning is recorded in the message-box
    // log.
    check(control<QCheckBox>(2, 1124));
    EXPECT_TRUE(control<QCheckBox>(2, 1124)->isChecked());
    EXPECT_TRUE(control<QCheckBox>(2, 1121)->isChecked());
    EXPECT_THAT(boxes(), testing::HasSubstr("At least one axis must stay switched on."));
}

TEST_F(ThirdPanel, AStoredSensitivityShowsAtTheHighestPositionNotAboveIt) {
    ASSERT_NO_FATAL_FAILURE(
        put_user_profile("user00.scg", "Slow",
                         {{"SENS_BEG_USER = { 1.00, 1.00, 1.00, 1.00, 1.00, 1.00, 1.00 }",
                           "SENS_BEG_USER = { 0.2, 0.2, 1.00, 1.00, 1.00, 1.00, 64 }"}}));
    char exe[] = "unknown";
    ASSERT_EQ(UdInitSetCurrentConfigEx(exe, "user00.scg", "none"), 0);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(current_profile(), "Slow");
    // Slider positions come from the stored sensitivities, not from the shipped defaults.
    EXPECT_EQ(control<QSlider>(2, 1114)->value(), 3);  // 0.2 shows as 0.13
    // The stored 64 shows at position 12 rather than beyond it, which the test's name calls the
    // highest position.
    EXPECT_EQ(control<QSlider>(2, 1098)->value(), 12);
    EXPECT_EQ(control<QSlider>(2, 1116)->value(), 6);
}

// Button 1 of both profiles isolates the X axis; pressing it again would restore the axes saved
// when the isolation began, which belong to the profile it began in.
TEST_F(ThirdPanel, ReadingAProfileEndsAnAxisIsolation) {
    // The first edit adds a number entry "X only" with number 21 after Rezero. The second binds
    // button 1 to N_X with HOLD, so a press isolates X.
    const std::vector<std::pair<std::string, std::string>> isolating = {
        {"{ N_REZERO, \"Rezero\", 27 }",
         "{ N_REZERO, \"Rezero\", 27 },\n   { N_X, \"X only\", 21 }"},
        {"BUTTON_1_USER = { N_APP_1, HOLD }", "BUTTON_1_USER = { N_X, HOLD }"}};
    ASSERT_NO_FATAL_FAILURE(put_user_profile("user00.scg", "First", isolating));
    ASSERT_NO_FATAL_FAILURE(put_user_profile("user01.scg", "Second", isolating));
    char exe[] = "unknown";
    ASSERT_EQ(UdInitSetCurrentConfigEx(exe, "user00.scg", "none"), 0);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(current_profile(), "First");
    const auto press_button_1 = [] {
        // Bit 1 of the button mask stands for button 1. Press and release both pass through the
        // layer's filter, as device events would.
        auto press = buttons(1u << 1);
        Layer::get().filter(&press);
        auto release = buttons(0);
        Layer::get().filter(&release);
    };
    press_button_1();
    EXPECT_FALSE(control<QCheckBox>(2, 1119)->isChecked());  // X only
    choose("Second");
    // Reading "Second" ends the isolation begun in "First", so 1119 is on again.
    EXPECT_TRUE(control<QCheckBox>(2, 1119)->isChecked());
    press_button_1();  // a new isolation, not the end of the first one
    EXPECT_TRUE(control<QCheckBox>(2, 1118)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(2, 1119)->isChecked());
}

TEST_F(ThirdPanel, SavingUnderANewNameMakesAUserFileThatIsOfferedAndChosen) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(current_profile(), kAny);
    const std::string file = save_as("My profile");
    // The first profile saved into an empty user folder becomes user00.scg.
    EXPECT_EQ(file, user_folder() + "/user00.scg");
    EXPECT_EQ(current_profile(), "My profile");
    // Saving also stores the new file as the choice for the executable.
    EXPECT_EQ(chosen_for_unknown(), "user00.scg");
    auto* own = control<QListWidget>(2, 1147);
    ASSERT_EQ(own->count(), 1);
    EXPECT_EQ(own->item(0)->text(), "My profile");
}

TEST_F(ThirdPanel, RemovingTheCurrentProfileFallsBackToAny) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string file = save_as("Doomed");
    ASSERT_FALSE(file.empty());
    auto* own = control<QListWidget>(2, 1147);
    auto* remove = control<QAbstractButton>(2, 1148);
    // Removal stays disabled until a row of the user's own list is selected.
    EXPECT_FALSE(remove->isEnabled());
    own->setCurrentRow(0);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();  // the question's default answer is yes
    EXPECT_THAT(boxes(), testing::HasSubstr("Do you want to remove this profile?"));
    // After removal, the file is gone, the panel falls back to kAny, and the list is empty again.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(current_profile(), kAny);
    EXPECT_EQ(own->count(), 0);
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(ThirdPanel, SwitchingProfilesAsksOnlyAboutUnsavedChanges) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_FALSE(save_as("Mine").empty());
    const char question[] = "unsaved changes";
    choose(kAny);
    EXPECT_EQ(current_profile(), kAny);
    // No question is asked, because nothing was edited since the save.
    EXPECT_EQ(boxes().find(question), std::string::npos);
    EXPECT_EQ(chosen_for_unknown(), "any.scg");  // the choice is the program's

    // This edit makes the current profile unsaved, so the next switch asks first.
    check(control<QCheckBox>(2, 1097));
    choose("Mine");  // asked; the default answer, no, switches without saving
    EXPECT_NE(boxes().find(question), std::string::npos);
    EXPECT_EQ(current_profile(), "Mine");
    EXPECT_FALSE(control<QCheckBox>(2, 1097)->isChecked());
    EXPECT_EQ(chosen_for_unknown(), "user00.scg");
}

TEST_F(ThirdPanel, RevertAndRestoreDefaultsUndoAnEdit) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (int button : {1055, 1054}) {  // revert, restore defaults; both asked, default yes
        SCOPED_TRACE(button);
        check(control<QCheckBox>(2, 1097));
        ASSERT_TRUE(control<QCheckBox>(2, 1097)->isChecked());
        control<QAbstractButton>(2, button)->click();
        EXPECT_FALSE(control<QCheckBox>(2, 1097)->isChecked());
    }
}

TEST_F(ThirdPanel, TheRateSliderIsThereOnlyWithARate) {
    ASSERT_NO_FATAL_FAILURE(start("motiond -EPS 30"));
    // The command line's "-EPS 30" shows the rate slider, starting at 30. Moving the slider passes
    // the value to the host.
    auto* rate = control<QSlider>(2, 1137);
    EXPECT_FALSE(rate->isHidden());
    EXPECT_EQ(rate->value(), 30);
    rate->setValue(45);
    EXPECT_EQ(Host::get().rate, 45);
    Layer::get().term();
    SetUp();
    // Without a rate on the command line, the slider stays hidden.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(control<QSlider>(2, 1137)->isHidden());
}

}  // namespace

int main(int argc, char** argv) {
    // A non-negative status means the helper finished the run itself, and the process exits with
    // it. A negative status continues to the tests below.
    if (const int status = velmo_test::run_from_suite_folder(argc, argv); status >= 0)
        return status;
    ::testing::InitGoogleTest(&argc, argv);
    // The display lives until RUN_ALL_TESTS returns, covering every test's Qt use.
    knt_test::Xvfb xvfb;  // one display for the process's one Qt
    return RUN_ALL_TESTS();
}
