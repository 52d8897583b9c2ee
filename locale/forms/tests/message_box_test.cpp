// The suite's message boxes shown by Qt, and Qt's own texts in the program's language.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <memory>

#include "knt/message_box.h"
#include "knt/qt_translations.h"
#include "knt_test/qt_desktop.h"

namespace {

TEST(MessageBox, ButtonsDefaultAndAnswersFollowThePlatformBox) {
    ASSERT_TRUE(knt_test::qt_desktop().application);
    struct Case {
        plat::MsgBoxButtons buttons;
        int default_button;
        QMessageBox::StandardButton expected_default;
    };
    // default_button is a position in platform order. 7 is past the two yes_no buttons, so the
    // first (Yes) becomes the default.
    const Case cases[] = {
        {plat::MsgBoxButtons::ok, 0, QMessageBox::Ok},
        {plat::MsgBoxButtons::ok_cancel, 1, QMessageBox::Cancel},
        {plat::MsgBoxButtons::yes_no, 1, QMessageBox::No},
        {plat::MsgBoxButtons::yes_no_cancel, 2, QMessageBox::Cancel},
        {plat::MsgBoxButtons::yes_no, 7, QMessageBox::Yes},  // out of range: the first
    };
    for (const Case& c : cases) {
        // Fields in order: caption, text, buttons, icon, default button position, and the topmost
        // flag that the check below expects as WindowStaysOnTopHint.
        const plat::MsgBox box{"Caption",        "Text", c.buttons, plat::MsgBoxIcon::question,
                               c.default_button, true};
        std::unique_ptr<QMessageBox> message = knt::make_message_box(box);
        EXPECT_EQ(message->windowTitle(), "Caption");
        EXPECT_EQ(message->icon(), QMessageBox::Question);
        EXPECT_TRUE(message->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(message->standardButton(message->defaultButton()), c.expected_default);
        // NoButton, the value a close without a standard button reports, always maps to the box's
        // default answer.
        EXPECT_EQ(knt::message_box_answer(box, QMessageBox::NoButton), plat::default_answer(box));
    }
    // Only caption, text and buttons are given; the other fields keep their defaults.
    const plat::MsgBox box{"c", "t", plat::MsgBoxButtons::yes_no_cancel};
    EXPECT_EQ(knt::message_box_answer(box, QMessageBox::No), plat::MsgBoxAnswer::no);
    EXPECT_EQ(knt::message_box_answer(box, QMessageBox::Cancel), plat::MsgBoxAnswer::cancel);
}

// Standard buttons speak the language of the locale folder the program's texts came from.
TEST(QtTranslations, StandardButtonsFollowTheLocaleFolder) {
    ASSERT_TRUE(knt_test::qt_desktop().application);
    // A new button box is built on each call, so its Cancel text reflects whichever translator is
    // installed at that moment.
    auto cancel_text = [] {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        return buttons.button(QDialogButtonBox::Cancel)->text();
    };
    // Only the last path component, "de_de", names the locale.
    EXPECT_TRUE(knt::use_qt_translations("/suite/de_de"));
    EXPECT_EQ(cancel_text(), "Abbrechen");
    EXPECT_TRUE(knt::use_qt_translations("fr_fr"));
    EXPECT_EQ(cancel_text(), "Annuler");
    // English returns false, but the French translator was already removed, so Qt's English text
    // is back.
    EXPECT_FALSE(knt::use_qt_translations("en_us"));
    EXPECT_EQ(cancel_text(), "Cancel");
    // The last component "x" is not a locale tag, so the call fails with no translator installed.
    EXPECT_FALSE(knt::use_qt_translations("../de_de/x"));
    EXPECT_EQ(cancel_text(), "Cancel");
}

}  // namespace
