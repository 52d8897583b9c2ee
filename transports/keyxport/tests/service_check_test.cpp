/*
 * Checks that keyxport::check_services accepts a full UdCtlTable and logs which entries are null.
 * Each logged line is captured through the table's own logging entry.
 */
#include "service_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Lines logged through the table's UdCtlLog entry. Each check clears them first, so every
// expectation sees only one call's output.
std::vector<std::string> g_lines;
extern "C" void record_line(const char* text) {
    g_lines.emplace_back(text);
}

// Makes a table whose entries are all non-null, with only the logging entry able to run.
UdCtlTable full_table() {
    UdCtlTable t;
    std::memset(&t, 0x5A, sizeof t);  // non-null entries; the check never calls them
    t.UdCtlLog = &record_line;
    return t;
}

TEST(KeyxportServiceCheck, NamesEachMissingEntry) {
    using ::testing::ElementsAre;
    g_lines.clear();
    UdCtlTable table = full_table();
    EXPECT_TRUE(keyxport::check_services(table));
    EXPECT_THAT(g_lines, ElementsAre("keyxport: Keyboard transport layer initialization\n",
                                     "keyxport: Function table load successful\n"));

    // With two entries null, the check logs the load error, one line per missing entry in table
    // order, and a closing line for more than one missing pointer.
    g_lines.clear();
    table.UdCtlBeep = nullptr;
    table.UdCtlSetFlags = nullptr;
    EXPECT_FALSE(keyxport::check_services(table));
    EXPECT_THAT(g_lines,
                ElementsAre("keyxport: Keyboard transport layer initialization\n",
                            "keyxport: Error loading UdCtl function table\n",
                            "keyxport: Failed to load UdCtlBeep function pointer\n",
                            "keyxport: Failed to load UdCtlSetFlags function pointer\n",
                            "keyxport: Initialize failed to load multiple function pointers\n"));

    g_lines.clear();
    table = full_table();
    // Without a logging entry the check fails, and nothing can be logged.
    table.UdCtlLog = nullptr;
    EXPECT_FALSE(keyxport::check_services(table));
    EXPECT_TRUE(g_lines.empty());
}

}  // namespace
