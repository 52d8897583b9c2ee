// The form builder against Qt's designer loader: every form the suite ships comes out the same
// (the same widgets, names, texts, sizes, layouts and places), so dropping the loader's plug-in
// machinery from the programs changes nothing a user sees.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QUiLoader>
#include <memory>
#include <string>

#include "form_builder.h"
#include "knt/resource_library.h"
#include "knt_test/isolated_env.h"
#include "knt_test/qt_desktop.h"

namespace {

// Loads the same XML through Qt's QUiLoader, reading it from an in-memory read-only buffer over
// bytes that live until load returns. The caller owns the result, which is null when the loader
// refuses the XML.
std::unique_ptr<QWidget> designer_load(const std::string& xml) {
    QByteArray bytes = QByteArray::fromStdString(xml);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    return std::unique_ptr<QWidget>(loader.load(&buffer));
}

// ASSERT_EQ on null-ness returns from this void helper, so b is never dereferenced when only one
// side is null. Asserting count before the loop keeps itemAt(i) in range on both sides.
void expect_same_layout(const QLayout* a, const QLayout* b, const std::string& where) {
    ASSERT_EQ(a == nullptr, b == nullptr) << where;
    if (!a) return;
    EXPECT_STREQ(a->metaObject()->className(), b->metaObject()->className()) << where;
    EXPECT_EQ(a->objectName(), b->objectName()) << where;
    EXPECT_EQ(a->contentsMargins(), b->contentsMargins()) << where;
    EXPECT_EQ(a->spacing(), b->spacing()) << where;
    EXPECT_EQ(a->geometry(), b->geometry()) << where;
    ASSERT_EQ(a->count(), b->count()) << where;
    for (int i = 0; i < a->count(); ++i) {
        EXPECT_EQ(a->itemAt(i)->alignment(), b->itemAt(i)->alignment()) << where << " " << i;
        EXPECT_EQ(a->itemAt(i)->geometry(), b->itemAt(i)->geometry()) << where << " " << i;
        // Nested layouts are compared recursively. Widgets held by layout items are compared
        // separately through expect_same's walk over children.
        expect_same_layout(a->itemAt(i)->layout(), b->itemAt(i)->layout(), where);
    }
}

// Compares two widget trees: class, name, geometry, size limits and policies, window state, a
// fixed set of properties, a label's buddy, the layout, and then the direct children paired by
// position. Messages name the designer-loaded widget (b).
void expect_same(const QWidget* a, const QWidget* b) {
    const std::string where =
        b->objectName().toStdString() + " (" + b->metaObject()->className() + ")";
    EXPECT_STREQ(a->metaObject()->className(), b->metaObject()->className()) << where;
    EXPECT_EQ(a->objectName(), b->objectName()) << where;
    EXPECT_EQ(a->geometry(), b->geometry()) << where;
    EXPECT_EQ(a->minimumSize(), b->minimumSize()) << where;
    EXPECT_EQ(a->maximumSize(), b->maximumSize()) << where;
    EXPECT_EQ(a->sizePolicy(), b->sizePolicy()) << where;
    EXPECT_EQ(a->focusPolicy(), b->focusPolicy()) << where;
    EXPECT_EQ(a->windowTitle(), b->windowTitle()) << where;
    EXPECT_EQ(a->windowFlags(), b->windowFlags()) << where;
    EXPECT_EQ(a->isWindowModified(), b->isWindowModified()) << where;
    EXPECT_EQ(a->testAttribute(Qt::WA_Moved), b->testAttribute(Qt::WA_Moved)) << where;
    EXPECT_EQ(a->toolTip(), b->toolTip()) << where;
    EXPECT_EQ(a->styleSheet(), b->styleSheet()) << where;
    EXPECT_EQ(a->font(), b->font()) << where;
    EXPECT_EQ(a->isModal(), b->isModal()) << where;
    // For a class without one of these properties, property() returns an invalid QVariant on both
    // sides, so the pair compares equal and only properties the class has can differ.
    for (const char* property :
         {"text", "title", "wordWrap", "alignment", "textFormat", "frameShape", "frameShadow",
          "readOnly", "maxLength", "tabChangesFocus", "autoDefault", "default", "standardButtons",
          "placeholderText", "count", "currentIndex"})
        EXPECT_EQ(a->property(property), b->property(property)) << where << " " << property;
    if (auto* label = qobject_cast<const QLabel*>(a); label && label->buddy()) {
        // b is cast without a check because the class names were already compared above. A
        // mismatch there also fails the test.
        EXPECT_EQ(label->buddy()->objectName(),
                  qobject_cast<const QLabel*>(b)->buddy()->objectName())
            << where;
    }
    expect_same_layout(a->layout(), b->layout(), where);
    // Children are paired by index, so the builder must create them in the same order as the
    // designer loader.
    const auto as = a->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const auto bs = b->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(as.size(), bs.size()) << where;
    for (qsizetype i = 0; i < as.size(); ++i) expect_same(as[i], bs[i]);
}

TEST(FormBuilder, BuildsEveryShippedFormAsTheDesignerLoaderDoes) {
    ASSERT_TRUE(knt_test::qt_desktop().application);
    struct Library {
        std::string path;
        std::vector<int> forms;
    };
    const std::string suite = knt_test::suite_dir();
    // The shipped en_us libraries plus the test library, each with the form numbers to compare.
    const Library libraries[] = {
        {suite + "/en_us/motiond.so",
         {101, 102, 103, 104, 105, 106, 107, 108, 111, 120, 121, 125, 136}},
        {suite + "/en_us/evtprobe.so", {102, 104}},
        {suite + "/en_us/config.so", {117, 119}},
        {KNT_FORMS_TEST_LIBRARY, {1}},
    };
    for (const Library& library : libraries) {
        const knt::ResourceLibrary resources = knt::ResourceLibrary::load(library.path);
        ASSERT_TRUE(resources) << library.path;
        for (int number : library.forms) {
            SCOPED_TRACE(library.path + " form " + std::to_string(number));
            // A form the library lacks yields empty XML. Both loaders then return null and the
            // ASSERTs below report that form.
            const std::string xml = resources.data(number).value_or("");
            std::unique_ptr<QWidget> built(
                knt::detail::build_form(QByteArray::fromStdString(xml), nullptr));
            std::unique_ptr<QWidget> loaded = designer_load(xml);
            ASSERT_TRUE(built);
            ASSERT_TRUE(loaded);
            // adjustSize and layout activation run on both trees, so the compared geometries are
            // computed ones rather than construction-time defaults.
            for (QWidget* form : {built.get(), loaded.get()}) {
                form->adjustSize();
                if (form->layout()) form->layout()->activate();
            }
            expect_same(built.get(), loaded.get());
        }
    }
}

TEST(FormBuilder, RefusesWhatItDoesNotKnow) {
    ASSERT_TRUE(knt_test::qt_desktop().application);
    // Cases in order: empty text, unclosed elements, an unknown widget class, an unknown layout
    // class, an unknown property name, an unknown enum value, and a wrong root element. Each must
    // give a null widget.
    const char* bad[] = {
        "",
        "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"w\">",
        "<ui><widget class=\"QCalendarWidget\" name=\"w\"/></ui>",
        "<ui><widget class=\"QWidget\" name=\"w\"><layout class=\"QStackedLayout\"/></widget></ui>",
        "<ui><widget class=\"QLabel\" name=\"w\"><property name=\"noSuch\"><string>x</string>"
        "</property></widget></ui>",
        "<ui><widget class=\"QLabel\" name=\"w\"><property name=\"textFormat\"><enum>Qt::Nope"
        "</enum></property></widget></ui>",
        "<notui/>",
    };
    for (const char* xml : bad) EXPECT_FALSE(knt::detail::build_form(xml, nullptr)) << xml;
}

}  // namespace
