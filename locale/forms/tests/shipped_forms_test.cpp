// The forms, menus and icons as every shipped locale library holds them: each loads, has the
// controls its program looks up, and every "#n" in it names a text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <vector>

#include "knt/forms.h"
#include "knt/menu_text.h"
#include "knt_test/isolated_env.h"
#include "knt_test/qt_desktop.h"

namespace {

// Control numbers a form must hold, by kind: each must exist with that Qt class.
struct FormControls {
    int form;
    std::vector<int> buttons;   // push buttons
    std::vector<int> switches;  // check boxes
    std::vector<int> labels;
};

// Both ends are included: range(1016, 1020) gives 1016 to 1020, five numbers.
std::vector<int> range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 1016 to 1020 followed by 1024 to 1032, fourteen numbers, shared by forms 101 and 102.
const std::vector<int> kSecondPanelButtons = join(range(1016, 1020), range(1024, 1032));

// An entry with empty lists only requires that the form loads and that its texts pass
// expect_texts.
const FormControls kForms[] = {
    {101, kSecondPanelButtons, {1021, 1022}, {1023}},
    {102, kSecondPanelButtons, {1021, 1022}, {1023}},
    {103, range(1033, 1044), {1045, 1046}, {}},
    {104, range(1033, 1044), {1045, 1046}, {}},
    {125, {1}, {}, {1157, 1158}},
    {136, {1, 2, 1149, 1153, 1154}, {}, {}},
    {120, {1, 2}, {}, {}},
    {121, {}, {}, {}},
};

class ShippedForms : public ::testing::TestWithParam<const char*> {
  protected:
    // Built for each test from the locale folder named by the parameter, as
    // <suite>/<locale>/motiond.so.
    knt::ResourceLibrary resources =
        knt::ResourceLibrary::load(knt_test::suite_dir() + "/" + GetParam() + "/motiond.so");
    void SetUp() override {
        ASSERT_TRUE(knt_test::qt_desktop().application);
        ASSERT_TRUE(resources);
    }
    // Every text a form or menu shows came from the library: none is left empty by a "#n"
    // the library lacks.
    void expect_texts(QWidget* form) {
        // Button texts must be non-empty because a "#n" the library lacks resolves to an empty
        // text.
        for (auto* button : form->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->text().isEmpty()) << button->objectName().toStdString();
        // Tooltips may legitimately be empty, so here only an unresolved "#..." is flagged.
        for (auto* widget : form->findChildren<QWidget*>())
            EXPECT_FALSE(widget->toolTip().startsWith('#'));
        EXPECT_FALSE(form->windowTitle().isEmpty());
    }
};

TEST_P(ShippedForms, EveryFormLoadsWithTheControlsTheLayerUses) {
    for (const FormControls& expected : kForms) {
        SCOPED_TRACE(expected.form);
        std::unique_ptr<QWidget> form(knt::load_form(resources, expected.form));
        ASSERT_TRUE(form);
        for (int n : expected.buttons) EXPECT_TRUE(knt::control<QPushButton>(form.get(), n)) << n;
        for (int n : expected.switches) EXPECT_TRUE(knt::control<QCheckBox>(form.get(), n)) << n;
        for (int n : expected.labels) EXPECT_TRUE(knt::control<QLabel>(form.get(), n)) << n;
        expect_texts(form.get());
    }
    // The pages of the third panel take their titles from the sheet.
    std::unique_ptr<QWidget> buttons(knt::load_form(resources, 109));
    // Form 109 must hold combo boxes 1057 through 1080, twenty-four in all.
    for (int n = 1057; n <= 1080; ++n) EXPECT_TRUE(knt::control<QComboBox>(buttons.get(), n)) << n;
    std::unique_ptr<QWidget> sequences(knt::load_form(resources, 110));
    for (int n : {1142, 1143, 1144})
        EXPECT_TRUE(knt::control<QPushButton>(sequences.get(), n)) << n;
    EXPECT_TRUE(knt::control<QListWidget>(sequences.get(), 1146));
    EXPECT_TRUE(knt::control<QPlainTextEdit>(sequences.get(), 1145));
    // These two pages are held to a stricter rule than expect_texts: labels must be non-empty as
    // well as buttons.
    for (QWidget* page : {buttons.get(), sequences.get()}) {
        for (auto* label : page->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
        for (auto* button : page->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->text().isEmpty()) << button->objectName().toStdString();
    }
    std::unique_ptr<QWidget> keys(knt::load_form(resources, 136));
    EXPECT_TRUE(knt::control<QLineEdit>(keys.get(), 1151));
    EXPECT_TRUE(knt::control<QPlainTextEdit>(keys.get(), 1152));
    std::unique_ptr<QWidget> save(knt::load_form(resources, 120));
    EXPECT_TRUE(knt::control<QLineEdit>(save.get(), 1155));
    std::unique_ptr<QWidget> about(knt::load_form(resources, 125));
    // The expected text is the same literal in every locale.
    EXPECT_EQ(knt::control<QLabel>(about.get(), 1158)->text(), "Kinetra  UI v1.0");
}

// The panels of the two hands hold the same buttons, the columns mirrored.
TEST_P(ShippedForms, HandedPanelsMirrorEachOther) {
    struct Pair {
        // position0 and position2 are two buttons of one row. The right-hand panel has position0
        // to the left of position2, and the left-hand panel has them reversed.
        int left, right, position0, position2;
    };
    for (Pair pair : {Pair{103, 104, 1033, 1035}, Pair{101, 102, 1024, 1026}}) {
        std::unique_ptr<QWidget> left(knt::load_form(resources, pair.left));
        std::unique_ptr<QWidget> right(knt::load_form(resources, pair.right));
        ASSERT_TRUE(left && right);
        // Sizing and activating the layouts gives the buttons real x positions. Without this, both
        // could still be at their construction-time places.
        for (QWidget* form : {left.get(), right.get()}) {
            form->adjustSize();
            form->layout()->activate();
        }
        auto x = [](QWidget* form, int n) { return knt::control<QPushButton>(form, n)->x(); };
        EXPECT_LT(x(right.get(), pair.position0), x(right.get(), pair.position2));
        EXPECT_GT(x(left.get(), pair.position0), x(left.get(), pair.position2));
    }
}

TEST_P(ShippedForms, TrayMenuOffersShowOrHideWithHelpAboutAndStop) {
    struct Case {
        int submenu;
        std::vector<int> commands;  // 0 marks the separator
    };
    for (const Case& c :
         {Case{0, {32773, 32774, 32771, 0, 32772}}, Case{1, {32775, 32774, 32771, 0, 32772}}}) {
        std::unique_ptr<QMenu> menu(knt::load_menu(resources, 122, c.submenu));
        ASSERT_TRUE(menu) << c.submenu;
        std::vector<int> commands;
        for (QAction* action : menu->actions()) {
            // A separator counts as 0, and every other entry must carry a non-empty text.
            commands.push_back(action->isSeparator() ? 0 : action->data().toInt());
            EXPECT_TRUE(action->isSeparator() || !action->text().isEmpty());
        }
        EXPECT_EQ(commands, c.commands) << c.submenu;
    }
    // Menu 122 has no third popup.
    EXPECT_FALSE(knt::load_menu(resources, 122, 2));
}

TEST_P(ShippedForms, IconIsThirtyTwoPixelsSquare) {
    QIcon icon = knt::load_icon(resources, 124);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32));
}

// Each ShippedForms test runs once per locale: en_us, de_de and fr_fr.
INSTANTIATE_TEST_SUITE_P(Locales, ShippedForms, ::testing::Values("en_us", "de_de", "fr_fr"));

// The configuration program's two dialogs, from its own library in every locale: dialogs with
// the controls the program looks up, every text in the locale's language.
class ShippedConfigForms : public ::testing::TestWithParam<const char*> {
  protected:
    // The fixture has no SetUp, so the test body asserts the application and the library itself.
    knt::ResourceLibrary resources =
        knt::ResourceLibrary::load(knt_test::suite_dir() + "/" + GetParam() + "/config.so");
};

TEST_P(ShippedConfigForms, DialogsLoadWithTheirControlsAndTexts) {
    ASSERT_TRUE(knt_test::qt_desktop().application);
    ASSERT_TRUE(resources);
    struct Case {
        int form;
        const char* name;
        int combo, help;
        std::vector<int> labels;
    };
    // Each case gives the form, its expected object name, the combo box and help button numbers,
    // and any labels that must exist.
    for (const Case& c : {Case{117, "DetectionDialog", 1032, 1010, {1035, 1036}},
                          Case{119, "LanguageDialog", 1006, 1005, {}}}) {
        SCOPED_TRACE(c.form);
        std::unique_ptr<QWidget> form(knt::load_form(resources, c.form));
        ASSERT_TRUE(qobject_cast<QDialog*>(form.get()));
        EXPECT_EQ(form->objectName(), c.name);
        EXPECT_TRUE(knt::control<QComboBox>(form.get(), c.combo));
        ASSERT_TRUE(knt::control<QPushButton>(form.get(), c.help));
        // In both dialogs the help button shows text 235 of the same library. The ASSERT above
        // keeps this dereference off a null button.
        EXPECT_EQ(knt::control<QPushButton>(form.get(), c.help)->text(),
                  QString::fromStdString(*resources.text(235)));
        for (int n : c.labels) EXPECT_TRUE(knt::control<QLabel>(form.get(), n)) << n;
        // The expected title is text 230 for form 117 and text 240 for form 119.
        EXPECT_EQ(form->windowTitle(),
                  QString::fromStdString(*resources.text(c.form == 117 ? 230 : 240)));
        // Any label text still starting with '#' is a "#n" reference that was never resolved.
        for (auto* label : form->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().startsWith('#')) << label->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, ShippedConfigForms, ::testing::Values("en_us", "de_de", "fr_fr"));

}  // namespace
