// The table of VEZIDE clients: entries kept in five circular lists, one per client mode and
// one of free entries, each starting at a head entry of its own (entries 0-4). Entries are
// addressed by number, so they stay valid while the table grows.
#pragma once

#include <cstdint>
#include <vector>

#include "knt/layers.h"

namespace velx {

struct Client {
    std::uint32_t processId = 0;  // the key
    std::uint32_t window = 0;
    UdAppHandle* app = nullptr;  // the server connection, when there is one
    std::int32_t list = 0;       // the mode, or ClientTable::kFree
    bool zeroSent = false;
    std::uint32_t lastButtons = 0;
    std::uint32_t lastPulse = 0;
    std::int32_t previous = 0;
    std::int32_t next = 0;
};

class ClientTable {
  public:
    static constexpr std::int32_t kFree = 4;  // the list of free entries
    static constexpr std::int32_t kLists = 5;
    static constexpr std::size_t kGrowth = 10;
    static constexpr std::int32_t kNone = -1;

    bool allocated() const { return !entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // The entry of a registered client (lists 0-3), or kNone.
    std::int32_t find(std::uint32_t processId) const;
    std::int32_t find_app(const UdAppHandle* app) const;

    // A free entry, cleared and put at the head of `list`; the table is allocated or grown when
    // no entry is free. kNone when it cannot grow.
    std::int32_t acquire(std::int32_t list);
    // Moves a client to the head of another (or its own) list.
    void move_to_head(std::int32_t entry, std::int32_t list);
    // Clears the entry and puts it on the free list.
    void release(std::int32_t entry);
    // Drops every entry.
    void clear() { entries_.clear(); }

    // The first (most recently placed) and the last client of a list, or kNone.
    std::int32_t first(std::int32_t list) const;
    std::int32_t last(std::int32_t list) const;
    // The clients of a list from its head on, as a copy that stays usable while the table changes.
    std::vector<std::int32_t> members(std::int32_t list) const;

    Client& at(std::int32_t entry) { return entries_.at(static_cast<std::size_t>(entry)); }
    const Client& at(std::int32_t entry) const {
        return entries_.at(static_cast<std::size_t>(entry));
    }

  private:
    void clear_fields(std::int32_t entry);  // keeps the links
    void unlink(std::int32_t entry);
    void link_after(std::int32_t entry, std::int32_t after);
    bool grow();

    std::vector<Client> entries_;
};

}  // namespace velx
