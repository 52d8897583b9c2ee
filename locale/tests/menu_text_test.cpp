// The menu text format: what is read, and every malformed text refused as a whole.
#include <gtest/gtest.h>

#include "knt/menu_text.h"

namespace {

using knt::MenuEntry;
using Kind = MenuEntry::Kind;

TEST(MenuText, ReadsPopupsItemsSeparatorsAndNesting) {
    auto menu = knt::parse_menu_text(
        "; the tray menu\r\n"
        "popup hidden\r\n"
        "  32773   #76  \r\n"
        "\r\n"
        "  separator\r\n"
        "  32772 Stop the &driver now\r\n"
        "end\r\n"
        "\tpopup #12\n"
        "\t\tpopup Inner\n"
        "\t\t\t1 One\n"
        "\t\tend\n"
        "\t\t65535 Last\n"
        "end");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->size(), 2u);
    const MenuEntry& hidden = (*menu)[0];
    EXPECT_EQ(hidden.kind, Kind::popup);
    EXPECT_EQ(hidden.text, "hidden");
    ASSERT_EQ(hidden.entries.size(), 3u);
    EXPECT_EQ(hidden.entries[0].kind, Kind::item);
    EXPECT_EQ(hidden.entries[0].command, 32773);
    EXPECT_EQ(hidden.entries[0].text, "#76");
    EXPECT_EQ(hidden.entries[1].kind, Kind::separator);
    EXPECT_EQ(hidden.entries[2].command, 32772);
    EXPECT_EQ(hidden.entries[2].text, "Stop the &driver now");

    const MenuEntry& second = (*menu)[1];
    EXPECT_EQ(second.text, "#12");
    ASSERT_EQ(second.entries.size(), 2u);
    EXPECT_EQ(second.entries[0].kind, Kind::popup);
    EXPECT_EQ(second.entries[0].text, "Inner");
    ASSERT_EQ(second.entries[0].entries.size(), 1u);
    EXPECT_EQ(second.entries[0].entries[0].command, 1);
    EXPECT_EQ(second.entries[1].command, 65535);
}

TEST(MenuText, EmptyTextHasNoPopups) {
    auto menu = knt::parse_menu_text("; nothing\n\n");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->empty());
}

TEST(MenuText, RefusesMalformedTexts) {
    const char* const cases[] = {
        "popup open\n 1 One\n",              // never closed
        "end\n",                             // nothing to close
        "popup a\nend extra\n",              // words after end
        "1 Outside\n",                       // an item outside any popup
        "separator\n",                       // a separator outside any popup
        "popup a\nseparator x\nend\n",       // words after separator
        "popup\nend\n",                      // a popup without a text
        "popup a\n 0 Zero\nend\n",           // command number too small
        "popup a\n 65536 Big\nend\n",        // command number too large
        "popup a\n -5 Minus\nend\n",         // not a number
        "popup a\n 12x Text\nend\n",         // not a number
        "popup a\n 12\nend\n",               // an item without a text
        "popup a\n Show panels\nend\n",      // text without a command
        "popup a\n 99999999999 Long\nend\n"  // out of range of int
    };
    for (const char* text : cases) EXPECT_FALSE(knt::parse_menu_text(text)) << text;
}

}  // namespace
