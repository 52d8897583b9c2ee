// Forms, menus and icons built from a library's data, with "#n" texts resolved, on a private
// display.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "knt/forms.h"
#include "knt_test/qt_desktop.h"

namespace {

// Each test reloads the test library. An ASSERT failing in SetUp stops that test before its body
// dereferences anything.
struct Forms : ::testing::Test {
    knt::ResourceLibrary resources = knt::ResourceLibrary::load(KNT_FORMS_TEST_LIBRARY);
    void SetUp() override {
        ASSERT_TRUE(knt_test::qt_desktop().application);
        ASSERT_TRUE(resources);
    }
};

TEST_F(Forms, ResolvesNumberedTextsOfEveryKindOfControl) {
    // Form 1 of the test library holds one control of each kind whose texts are "#n" references.
    std::unique_ptr<QWidget> form(knt::load_form(resources, 1));
    ASSERT_TRUE(form);
    QWidget* f = form.get();
    EXPECT_EQ(f->windowTitle(), "Window title");
    EXPECT_EQ(knt::control<QLabel>(f, 1001)->text(), "Label text");
    EXPECT_EQ(knt::control<QPushButton>(f, 1002)->text(), "Button text");
    EXPECT_EQ(knt::control<QPushButton>(f, 1002)->toolTip(), "Tip text");
    EXPECT_EQ(knt::control<QGroupBox>(f, 1003)->title(), "Group title");
    EXPECT_EQ(knt::control<QCheckBox>(f, 1004)->text(), "Switch text");
    auto* combo = knt::control<QComboBox>(f, 1005);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "First item");
    EXPECT_EQ(combo->itemText(1), "plain item");
    EXPECT_EQ(knt::control<QLineEdit>(f, 1006)->placeholderText(), "Placeholder");
    EXPECT_EQ(knt::control<QTabWidget>(f, 1007)->tabText(0), "Tab title");
    // A number the library lacks shows nothing; anything that is not "#<number>" stays.
    EXPECT_EQ(knt::control<QLabel>(f, 1008)->text(), "");
    EXPECT_EQ(knt::control<QLabel>(f, 1009)->text(), "#1x");
    EXPECT_EQ(knt::control<QLabel>(f, 1010)->text(), "as written");
    // An unknown control number and a null form both give nullptr rather than failing.
    EXPECT_EQ(knt::control<QLabel>(f, 4242), nullptr);
    EXPECT_EQ(knt::control<QLabel>(nullptr, 1001), nullptr);
}

TEST_F(Forms, MissingOrUnreadableFormsAndIcons) {
    // Numbers 77 and 4 give neither a form nor an icon. Number 5 gives an icon whose first
    // available size is 4x4. value(0) yields an empty QSize if the list is empty, so a missing
    // size fails the comparison instead of crashing.
    EXPECT_EQ(knt::load_form(resources, 77), nullptr);
    EXPECT_EQ(knt::load_form(resources, 4), nullptr);
    EXPECT_TRUE(knt::load_icon(resources, 77).isNull());
    EXPECT_TRUE(knt::load_icon(resources, 4).isNull());
    QIcon icon = knt::load_icon(resources, 5);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(4, 4));
}

// Each action as "<command>:<text>", separators as "-", popups as "<title>{...}".
QString outline(const QMenu* menu) {
    // Popups are outlined recursively inside braces. A command is the integer stored in the
    // action's data(), so "10:&Open - 11:Close" reads as two commands around a separator.
    QStringList parts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            parts << "-";
        else if (action->menu())
            parts << action->menu()->title() + "{" + outline(action->menu()) + "}";
        else
            parts << QString::number(action->data().toInt()) + ":" + action->text();
    }
    return parts.join(' ');
}

TEST_F(Forms, MenusCarryCommandNumbersAndResolvedTexts) {
    QWidget owner;
    // owner becomes the menu's parent and deletes it, so these menus are not held in unique_ptrs.
    QMenu* first = knt::load_menu(resources, 2, 0, &owner);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent(), &owner);
    EXPECT_EQ(first->title(), "first");
    EXPECT_EQ(outline(first), "10:&Open - 11:Close");

    QMenu* second = knt::load_menu(resources, 2, 1, &owner);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->title(), "More");
    // The literal text keeps its '&'. The nested popup shows as its title followed by its own
    // outline.
    EXPECT_EQ(outline(second), "20:Literal &text More{21:Inner}");
}

TEST_F(Forms, MenusThatCannotBeBuilt) {
    struct Case {
        int number;
        int submenu;
    };
    // Cases: a popup index past the last, a negative index, menu 3, a missing number 77, and
    // number 1. Each must give null.
    for (Case c : {Case{2, 2}, Case{2, -1}, Case{3, 0}, Case{77, 0}, Case{1, 0}}) {
        std::unique_ptr<QMenu> menu(knt::load_menu(resources, c.number, c.submenu));
        EXPECT_EQ(menu, nullptr) << "menu " << c.number << " submenu " << c.submenu;
    }
}

}  // namespace
