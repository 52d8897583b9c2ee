// The buttons page on its form: the items of every combo box, what a choice writes into the
// profile, and the shift rule.
#include "buttons_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <memory>

#include "knt/forms.h"
#include "knt_test/qt_desktop.h"
#include "pages_test_host.h"

namespace {

using namespace velmo;

class ButtonsPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(knt_test::qt_desktop().application);
        ASSERT_TRUE(host.resources);
        form.reset(host.load_form(109));
        ASSERT_TRUE(form);
        page = std::make_unique<ButtonsPage>(host, form.get());
        host.on_edit = [this] { page->refresh(); };
    }
    QComboBox* combo(int map) { return knt::control<QComboBox>(form.get(), 1057 + map); }
    void choose(int map, int item) {
        combo(map)->setCurrentIndex(item);
        emit combo(map)->activated(item);
    }

    pages_test::Host host;
    std::unique_ptr<QWidget> form;
    std::unique_ptr<ButtonsPage> page;
};

TEST_F(ButtonsPageTest, ListsNumbersMasksCharactersThenNoAssignment) {
    const QStringList expected = {"Button 1", "Button 2", "Shift", "Translations", "Mask one",
                                  "Copy",     "Mine",     "Other", "<36>"};
    for (int map = 0; map < 24; ++map) {
        ASSERT_TRUE(combo(map)) << map;
        QStringList items;
        for (int i = 0; i < combo(map)->count(); ++i) items << combo(map)->itemText(i);
        EXPECT_EQ(items, expected) << map;
    }
    // Each combo box shows its map's entry; a map pointing nowhere shows "no assignment".
    host.maps()[5] = {TL_KIND_NUMBER, 17, TL_HOLD, 0};
    page->refresh();
    const std::pair<int, int> shown[] = {{0, 0}, {2, 1}, {3, 6}, {4, 7}, {14, 5}, {1, 8}, {5, 8}};
    for (auto [map, item] : shown) EXPECT_EQ(combo(map)->currentIndex(), item) << map;
}

TEST_F(ButtonsPageTest, AChoiceSetsTheMapsKindAndIndex) {
    const struct {
        int item;
        std::int32_t kind, index;
    } cases[] = {{3, TL_KIND_NUMBER, 3},
                 {4, TL_KIND_MASK, 0},
                 {7, TL_KIND_CHARACTER, 2},
                 {8, TL_KIND_UNDEFINED, 0},
                 {0, TL_KIND_NUMBER, 0}};
    for (int map : {1, 20}) {
        for (const auto& c : cases) {
            choose(map, c.item);
            EXPECT_EQ(host.maps()[map].kind, c.kind) << map << ' ' << c.item;
            EXPECT_EQ(host.maps()[map].index, c.index) << map << ' ' << c.item;
            EXPECT_EQ(combo(map)->currentIndex(), c.item);
        }
    }
    EXPECT_EQ(host.edits, 10);
}

TEST_F(ButtonsPageTest, ShiftOnAButtonHoldsItsShiftedMapAndReassigningClearsIt) {
    choose(2, 2);  // button 3 becomes shift
    EXPECT_EQ(host.maps()[2], (TlButtonMap{TL_KIND_NUMBER, 2, TL_HOLD, 0}));
    EXPECT_EQ(host.maps()[14].kind, TL_KIND_NUMBER);  // map 15 forced to shift too
    EXPECT_EQ(host.maps()[14].index, 2);
    EXPECT_FALSE(combo(14)->isEnabled());
    EXPECT_EQ(combo(14)->currentText(), "Shift");
    EXPECT_TRUE(combo(13)->isEnabled());

    choose(2, 3);  // something else: map 15 is cleared, its combo box the user's again
    EXPECT_EQ(host.maps()[2].index, 3);
    EXPECT_EQ(host.maps()[14].kind, TL_KIND_UNDEFINED);
    EXPECT_TRUE(combo(14)->isEnabled());
    EXPECT_EQ(combo(14)->currentIndex(), 8);

    // Shift chosen in the shifted bank holds nothing else.
    choose(16, 2);
    EXPECT_EQ(host.maps()[16].index, 2);
    EXPECT_EQ(host.maps()[4], (TlButtonMap{TL_KIND_CHARACTER, 2, TL_HOLD, 0}));
    EXPECT_TRUE(combo(16)->isEnabled());
}

}  // namespace
