/*
 * Tests the service-table check, which writes its lines through the table's own UdCtlLog entry and
 * answers whether every entry is present. A full table logs the caller's first line and a success
 * line. A table with gaps logs a header, one line per missing entry in table order, and a closing
 * line.
 */
#include "knt/service_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// The lines are kept in a global because record_line has to be a plain C function and cannot
// capture state.
std::vector<std::string> g_lines;
extern "C" void record_line(const char* text) {
    g_lines.emplace_back(text);
}

UdCtlTable full_table() {
    UdCtlTable t;
    // Filling every byte with 0x5A leaves each entry non-null.
    std::memset(&t, 0x5A, sizeof t);  // non-null entries; the check never calls them
    t.UdCtlLog = &record_line;
    return t;
}

std::vector<std::string> check(const UdCtlTable& table, bool expected) {
    g_lines.clear();
    EXPECT_EQ(knt_check_services(table, "keyxport: ", "keyxport: first line\n"), expected);
    return g_lines;
}

TEST(ServiceCheck, NamesEachMissingEntryInTableOrder) {
    UdCtlTable table = full_table();
    EXPECT_THAT(check(table, true), ElementsAre("keyxport: first line\n",
                                                "keyxport: Function table load successful\n"));

    table.UdCtlSetFlags = nullptr;
    table.UdCtlBeep = nullptr;
    // UdCtlBeep is reported before UdCtlSetFlags even though the two were cleared in the other
    // order, because the check reports in table order.
    EXPECT_THAT(
        check(table, false),
        ElementsAre("keyxport: first line\n", "keyxport: Error loading UdCtl function table\n",
                    "keyxport: Failed to load UdCtlBeep function pointer\n",
                    "keyxport: Failed to load UdCtlSetFlags function pointer\n",
                    "keyxport: Initialize failed to load multiple function pointers\n"));
}

}  // namespace
