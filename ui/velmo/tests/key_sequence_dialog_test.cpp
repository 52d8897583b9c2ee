// The key-sequence dialog as the key-sequences page opens it: keys typed through the X server
// into its recorder field, the OK checks, the limit, and a recorded sequence leaving a device
// button as a keystroke event.
#include "key_sequence_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstring>
#include <memory>

#include "buttons_page.h"
#include "keys_page.h"
#include "knt/forms.h"
#include "knt_test/qt_desktop.h"
#include "pages_test_host.h"
#include "velmo/buttons.h"
#include "velmo/keys.h"

namespace {

using namespace velmo;
using pages_test::serve_until;
using pages_test::type_key;

// Virtual-key codes passed to type_key; the letter keys use their uppercase ASCII codes, 0x43 for
// C and 0x50 for P.
constexpr std::uint32_t kVkShift = 16, kVkCtrl = 17, kVkAlt = 18, kVkC = 0x43, kVkP = 0x50,
                        kVkEsc = 0x1B, kVkTab = 0x09;

// Loads both the keys form (110) and the buttons form (109), so a sequence saved on the keys page
// can be checked in the buttons page's combo boxes.
class KeySequenceDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(knt_test::qt_desktop().application);
        ASSERT_TRUE(host.resources);
        keysForm.reset(host.load_form(110));
        buttonsForm.reset(host.load_form(109));
        ASSERT_TRUE(keysForm && buttonsForm);
        keysPage = std::make_unique<KeysPage>(host, keysForm.get());
        buttonsPage = std::make_unique<ButtonsPage>(host, buttonsForm.get());
        // Every edit refreshes both pages, so a new or renamed sequence appears in the buttons
        // page's items.
        host.on_edit = [this] {
            keysPage->refresh();
            buttonsPage->refresh();
        };
    }
    // Destroys the keys page in TearDown, before the destructor releases the buttons page and the
    // two forms.
    void TearDown() override { keysPage.reset(); }

    // Opens the dialog with New, or with a double-click on a row of the list.
    void open(int row = -1) {
        // A negative row clicks New (1142); any other row is selected and double-clicked in list
        // 1146 to edit that entry.
        if (row < 0) {
            knt::control<QAbstractButton>(keysForm.get(), 1142)->click();
        } else {
            auto* list = knt::control<QListWidget>(keysForm.get(), 1146);
            list->setCurrentRow(row);
            emit list->itemDoubleClicked(list->item(row));
        }
        // The dialog may only appear once events are served, so the test waits for it before
        // looking up the label field (1151) and the recorder field (1152).
        ASSERT_TRUE(serve_until([] { return pages_test::key_sequence_dialog(); }));
        dialog = pages_test::key_sequence_dialog();
        label = knt::control<QLineEdit>(dialog, 1151);
        keys = knt::control<QPlainTextEdit>(dialog, 1152);
        ASSERT_TRUE(label && keys);
    }
    // Gives the recorder field the keyboard, as a click in it does.
    void focus_keys() {
        dialog->activateWindow();
        keys->setFocus();
        // Activation and focus arrive through the window system, so the test waits for both;
        // otherwise the typed keys could reach some other widget.
        ASSERT_TRUE(serve_until([this] { return dialog->isActiveWindow() && keys->hasFocus(); }));
    }
    void click(int number) { knt::control<QAbstractButton>(dialog, number)->click(); }
    // One key press followed by its release.
    void tap(std::uint32_t vk) {
        type_key(vk, true);
        type_key(vk, false);
    }
    // Polls, since the recorder's text changes only as the X server's key events are served.
    bool shows(const QString& text) {
        return serve_until([&] { return keys->toPlainText() == text; });
    }

    pages_test::Host host;
    std::unique_ptr<QWidget> keysForm, buttonsForm;
    std::unique_ptr<KeysPage> keysPage;
    std::unique_ptr<ButtonsPage> buttonsPage;
    QWidget* dialog = nullptr;
    QLineEdit* label = nullptr;
    QPlainTextEdit* keys = nullptr;
};

TEST_F(KeySequenceDialogTest, ARecordingWithShiftAndCtrlLeavesAButtonAsAKeystrokeEvent) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_FALSE(static_cast<QDialog*>(dialog)->isModal());
    label->setText("Paste it");
    ASSERT_NO_FATAL_FAILURE(focus_keys());
    type_key(kVkShift, true);
    type_key(kVkCtrl, true);
    tap(kVkC);
    type_key(kVkCtrl, false);
    tap(kVkC);  // shown once the Ctrl release before it was recorded
    EXPECT_TRUE(shows("<Shift>+<Ctrl>+C <Shift>+C ")) << keys->toPlainText().toStdString();
    click(1);  // OK with Shift still held
    type_key(kVkShift, false);
    EXPECT_TRUE(serve_until([] { return !pages_test::key_sequence_dialog(); }));

    // The fixture holds three entries, so the new one is index 3 and named USER_003; the list
    // shows entries from index 1 on (row 1 is "Other"), giving three rows.
    ASSERT_EQ(host.config.buttonChars.size(), 4u);
    const TlButtonCharEntry& added = host.config.buttonChars[3];
    EXPECT_EQ(added.name, "USER_003");
    EXPECT_EQ(added.label, "Paste it");
    EXPECT_EQ(knt::control<QListWidget>(keysForm.get(), 1146)->count(), 3);

    // Assigned to device button 1 on the buttons page, then pressed on the device.
    auto* combo = knt::control<QComboBox>(buttonsForm.get(), 1057);
    // The new label takes item 8, just before "no assignment", which was item 8 when only three
    // sequences existed.
    ASSERT_EQ(combo->itemText(8), "Paste it");
    combo->setCurrentIndex(8);
    emit combo->activated(8);
    // Bit 1 is set in both current and pressed, so a single mapper run sends exactly one event.
    TlButtonMapper mapper(host.fx);
    mapper.input.current = mapper.input.pressed = 1u << 1;
    mapper.TlMapButtons(host.config, 1);
    ASSERT_EQ(host.fx.sent.size(), 1u);
    KntEvent& event = host.fx.sent[0];
    EXPECT_EQ(event.type, MX_KEYSTROKE_EVENT);
    TlKeyboardEventHeader header;
    // The event's bytes are copied into structs: first the header, then entry i at offset sizeof
    // header + i * sizeof entry.
    std::memcpy(&header, knt_event_data(event).data(), sizeof header);
    constexpr std::uint32_t shift = 0x2Au << 16, ctrl = 0x1Du << 16, c = 0x2Eu << 16;
    // Eight entries in typed order, kind 3 for each press and 2 for each release; the Shift still
    // held at OK still ends the sequence with its release, so the button leaves no key down.
    const TlKeyEntry expected[] = {{3, {}, kVkShift, shift}, {3, {}, kVkCtrl, ctrl},
                                   {3, {}, kVkC, c},         {2, {}, kVkC, c},
                                   {2, {}, kVkCtrl, ctrl},   {3, {}, kVkC, c},
                                   {2, {}, kVkC, c},         {2, {}, kVkShift, shift}};
    ASSERT_EQ(header.count, std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        TlKeyEntry sent;
        std::memcpy(&sent, knt_event_data(event).data() + sizeof header + i * sizeof sent,
                    sizeof sent);
        EXPECT_EQ(sent.kind, expected[i].kind) << i;
        EXPECT_EQ(sent.value, expected[i].value) << i;
        EXPECT_EQ(sent.keyData, expected[i].keyData) << i;
    }
}

TEST_F(KeySequenceDialogTest, ShortcutsEscapeAndTabAreKeysOfTheSequence) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(focus_keys());
    type_key(kVkAlt, true);
    tap(kVkP);  // Alt+P is the pause button's shortcut
    type_key(kVkAlt, false);
    tap(kVkEsc);  // would close the dialog
    tap(kVkTab);  // would move the focus
    // Alt+P, Esc and Tab are all recorded as keys, each followed by a space; the dialog stays
    // open, the recorder keeps focus and the cursor stays at the end.
    EXPECT_TRUE(shows("<Alt>+P <Esc> <Tab> ")) << keys->toPlainText().toStdString();
    EXPECT_TRUE(pages_test::key_sequence_dialog());
    EXPECT_TRUE(keys->hasFocus());
    EXPECT_TRUE(keys->textCursor().atEnd());
}

TEST_F(KeySequenceDialogTest, OkChecksTheLabelAndTheSequenceFirst) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Each case must fail OK with exactly one warning and put the focus on the faulty field;
    // nothing is added, so there are still three entries.
    const struct {
        const char* label;
        bool keys;  // a pause recorded
        const char* warning;
        bool labelAtFault;
    } cases[] = {
        {"Fine", false, "<66>", false},
        {"", true, "<65>", true},
        {"0123456789012345678901234567890x", true, "<64>", true},  // 32: a profile keeps 31
        {"Copy", true, "<67>", true},  // any entry's label, not only the user's
        {"Other", true, "<67>", true},
    };
    for (const auto& c : cases) {
        host.warnings.clear();
        label->setText(c.label);
        // The pause is added only once, because the recorder keeps its text from one case to the
        // next.
        if (c.keys && keys->toPlainText().isEmpty()) click(1149);
        click(1);
        EXPECT_EQ(host.warnings, std::vector<std::string>{c.warning}) << c.label;
        EXPECT_EQ(dialog->focusWidget(), c.labelAtFault ? static_cast<QWidget*>(label) : keys)
            << c.label;
        EXPECT_EQ(host.config.buttonChars.size(), 3u);
    }
    // 31 characters pass, and the sequence holds just the single pause recorded earlier.
    label->setText("0123456789012345678901234567890");
    click(1);
    ASSERT_EQ(host.config.buttonChars.size(), 4u);
    EXPECT_EQ(host.config.buttonChars[3].sequence.entries.size(), 1u);
}

// Row 1 is "Other", whose sequence shows as "B "; clear then pause makes "<62> ", which is stored
// as TlParseKeyText("!500").
TEST_F(KeySequenceDialogTest, EditingReplacesLabelAndSequence) {
    ASSERT_NO_FATAL_FAILURE(open(1));  // "Other"
    EXPECT_EQ(label->text(), "Other");
    EXPECT_EQ(keys->toPlainText(), "B ");
    click(1154);  // clear
    click(1149);  // pause
    EXPECT_EQ(keys->toPlainText(), "<62> ");
    click(1);  // its own label is no conflict
    ASSERT_EQ(host.config.buttonChars.size(), 3u);
    EXPECT_EQ(host.config.buttonChars[2].label, "Other");
    EXPECT_EQ(host.config.buttonChars[2].sequence, TlParseKeyText("!500"));
    // OK with its own label replaces entry 2 in place: still three entries, and one edit.
    EXPECT_EQ(host.edits, 1);
}

// 212 press/release pairs make 424 entries; the first pause is the 425th and is accepted silently,
// the second is refused with <63>. Removing the pause and then the key before it (a press and a
// release) leaves 425 - 1 - 2 = 422.
TEST_F(KeySequenceDialogTest, TheSequenceStopsAtTheEventsLimit) {
    TlKeySequence& long_one = host.config.buttonChars[1].sequence;
    long_one = TlParseKeyText("");
    for (int i = 0; i < 212; ++i)
        for (std::uint8_t kind : {std::uint8_t{3}, std::uint8_t{2}})
            long_one.entries.push_back({kind, {}, kVkC, 0x2Eu << 16});
    // Row 0 edits buttonChars[1], the sequence lengthened above.
    ASSERT_NO_FATAL_FAILURE(open(0));
    click(1149);  // item 425
    EXPECT_TRUE(host.warnings.empty());
    click(1149);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"<63>"});
    EXPECT_EQ(dialog->focusWidget(), keys);
    click(1153);  // remove last: the pause
    click(1153);  // and the key before it
    click(1);
    EXPECT_EQ(host.config.buttonChars[1].sequence.entries.size(), 422u);
}

// Two clicks on New open one dialog, which the second brings to the front.
TEST_F(KeySequenceDialogTest, OnePageHasOneDialog) {
    // A second click on New must not open another dialog; top-level widgets named KeySequence are
    // counted to check this.
    ASSERT_NO_FATAL_FAILURE(open());
    knt::control<QAbstractButton>(keysForm.get(), 1142)->click();
    int dialogs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        dialogs += w->objectName() == QLatin1String("KeySequence");
    EXPECT_EQ(dialogs, 1);
    // Cancel closes the dialog without any edit to the profile.
    click(2);  // Cancel
    EXPECT_TRUE(serve_until([] { return !pages_test::key_sequence_dialog(); }));
    EXPECT_EQ(host.edits, 0);
}

}  // namespace
