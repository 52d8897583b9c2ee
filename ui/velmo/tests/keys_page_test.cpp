// The key-sequences page on its form: the user's sequences, the selected one as text, the
// limit on new ones, and deleting with the button maps fixed.
#include "keys_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <memory>

#include "knt/forms.h"
#include "knt_test/qt_desktop.h"
#include "pages_test_host.h"
#include "velmo/keys.h"

namespace {

using namespace velmo;

class KeysPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(knt_test::qt_desktop().application);
        ASSERT_TRUE(host.resources);
        form.reset(host.load_form(110));
        ASSERT_TRUE(form);
        page = std::make_unique<KeysPage>(host, form.get());
        host.on_edit = [this] { page->refresh(); };
    }
    void TearDown() override {
        page.reset();  // closes a dialog left open
    }
    QListWidget* list() { return knt::control<QListWidget>(form.get(), 1146); }
    QAbstractButton* button(int number) {
        return knt::control<QAbstractButton>(form.get(), number);
    }
    QString shown() { return knt::control<QPlainTextEdit>(form.get(), 1145)->toPlainText(); }
    QStringList rows() {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i) out << list()->item(i)->text();
        return out;
    }

    pages_test::Host host;
    std::unique_ptr<QWidget> form;
    std::unique_ptr<KeysPage> page;
};

TEST_F(KeysPageTest, ListsTheUserSequencesAndShowsTheSelectedOne) {
    EXPECT_EQ(rows(), (QStringList{"Mine", "Other"}));  // not "Copy": not the user's
    EXPECT_FALSE(button(1143)->isEnabled());
    EXPECT_FALSE(button(1144)->isEnabled());
    list()->setCurrentRow(1);
    EXPECT_EQ(shown(), "B ");
    EXPECT_TRUE(button(1143)->isEnabled());
    EXPECT_TRUE(button(1144)->isEnabled());
    // A refresh keeps the selection on its entry, wherever the entry moved.
    host.config.buttonChars.insert(host.config.buttonChars.begin() + 1,
                                   {"USER_009", "New one", "", true, TlParseKeyText("!500")});
    page->refresh();
    EXPECT_EQ(rows(), (QStringList{"New one", "Mine", "Other"}));
    EXPECT_EQ(list()->currentRow(), 2);
    EXPECT_EQ(shown(), "B ");
    list()->setCurrentRow(0);
    EXPECT_EQ(shown(), "<62> ");
}

TEST_F(KeysPageTest, NewIsRefusedAtAHundredSequences) {
    while (host.config.buttonChars.size() < 101)
        host.config.buttonChars.push_back({"USER_X", "x", "", false, {}});
    page->refresh();
    button(1142)->click();
    EXPECT_EQ(host.warnings, (std::vector<std::string>{"<61>"}));
    EXPECT_FALSE(pages_test::key_sequence_dialog());
    host.config.buttonChars.pop_back();
    page->refresh();
    button(1142)->click();  // 99: one more fits
    EXPECT_TRUE(pages_test::serve_until([] { return pages_test::key_sequence_dialog(); }));
}

TEST_F(KeysPageTest, DeleteAsksThenRemovesTheEntryAndFixesTheButtonMaps) {
    list()->setCurrentRow(0);  // "Mine", entry 1
    button(1144)->click();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, "<60>Mine");
    host.questions[0].answer(false);
    EXPECT_EQ(host.config.buttonChars.size(), 3u);

    button(1144)->click();
    host.questions[1].answer(true);
    ASSERT_EQ(host.config.buttonChars.size(), 2u);
    EXPECT_EQ(host.config.buttonChars[1].name, "USER_002");
    EXPECT_EQ(host.maps()[3].kind, TL_KIND_UNDEFINED);  // it held the deleted entry
    EXPECT_EQ(host.maps()[4].index, 1);                 // it held the entry after it
    EXPECT_EQ(host.maps()[14].index, 0);                // before it: unchanged
    EXPECT_EQ(rows(), QStringList{"Other"});
    EXPECT_EQ(host.edits, 1);
}

TEST_F(KeysPageTest, AnAnswerForAnEntryThatWentAwayDeletesNothing) {
    list()->setCurrentRow(0);
    button(1144)->click();
    ASSERT_EQ(host.questions.size(), 1u);
    // Meanwhile another profile became current.
    host.config.buttonChars.erase(host.config.buttonChars.begin() + 1);
    host.questions[0].answer(true);
    EXPECT_EQ(host.config.buttonChars.size(), 2u);
    EXPECT_EQ(host.edits, 0);
}

}  // namespace
