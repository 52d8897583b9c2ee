#include <gtest/gtest.h>

#include "client_table.h"

namespace {

using velx::ClientTable;

TEST(ClientTable, ListsGrowAndKeepTheirOrder) {
    ClientTable table;
    EXPECT_FALSE(table.allocated());
    EXPECT_EQ(table.first(0), ClientTable::kNone);
    EXPECT_EQ(table.find(7), ClientTable::kNone);

    // Five heads and five free entries at first; ten more when the sixth client comes.
    std::vector<std::int32_t> entries;
    for (std::uint32_t pid = 1; pid <= 6; ++pid) {
        std::int32_t entry = table.acquire(1);
        ASSERT_NE(entry, ClientTable::kNone);
        EXPECT_GE(entry, ClientTable::kLists);
        table.at(entry).processId = pid;
        entries.push_back(entry);
        EXPECT_EQ(table.size(), pid <= 5 ? 10u : 20u);
    }
    // New clients go to the head of their list.
    EXPECT_EQ(table.members(1), (std::vector<std::int32_t>(entries.rbegin(), entries.rend())));
    EXPECT_EQ(table.find(3), entries[2]);

    table.move_to_head(entries[0], 2);
    EXPECT_EQ(table.first(2), entries[0]);
    EXPECT_EQ(table.at(entries[0]).list, 2);
    EXPECT_EQ(table.members(1).size(), 5u);
    table.move_to_head(entries[2], 1);
    EXPECT_EQ(table.first(1), entries[2]);

    // A released entry is cleared and found by no one; it is the next one taken.
    table.at(entries[3]).app = reinterpret_cast<UdAppHandle*>(&table);
    EXPECT_EQ(table.find_app(reinterpret_cast<UdAppHandle*>(&table)), entries[3]);
    table.release(entries[3]);
    EXPECT_EQ(table.find(4), ClientTable::kNone);
    EXPECT_EQ(table.find_app(reinterpret_cast<UdAppHandle*>(&table)), ClientTable::kNone);
    EXPECT_EQ(table.at(entries[3]).list, ClientTable::kFree);
    EXPECT_EQ(table.members(1).size(), 4u);
    EXPECT_EQ(table.acquire(3), entries[3]);
    EXPECT_EQ(table.at(entries[3]).processId, 0u);
    EXPECT_EQ(table.members(ClientTable::kFree).size(), 9u);

    table.clear();
    EXPECT_FALSE(table.allocated());
    EXPECT_TRUE(table.members(1).empty());
}

}  // namespace
