/*
 * Keeps clients in a vector of Client records linked into circular lists by entry number: entries
 * 0 to 4 are the list heads, and after a growth every other entry sits in one list, a mode list or
 * the free list. acquire, move_to_head and release all relink entries through unlink and
 * link_after. Nothing is allocated before the first acquire, so the searches and list readers
 * check allocated() first, since at() throws on the empty vector.
 */
#include "client_table.h"

#include <new>

namespace velx {

std::int32_t ClientTable::find(std::uint32_t processId) const {
    // Walks lists 0 to 3 only, so free entries, whose fields are cleared, are never matched.
    for (std::int32_t list = 0; list < kFree && allocated(); ++list)
        for (std::int32_t e = at(list).next; e != list; e = at(e).next)
            if (at(e).processId == processId) return e;
    return kNone;
}

std::int32_t ClientTable::find_app(const UdAppHandle* app) const {
    // A null handle would match every entry without a connection, so it finds nothing.
    if (!app) return kNone;
    for (std::int32_t list = 0; list < kFree && allocated(); ++list)
        for (std::int32_t e = at(list).next; e != list; e = at(e).next)
            if (at(e).app == app) return e;
    return kNone;
}

std::int32_t ClientTable::acquire(std::int32_t list) {
    // On the first call the table is empty, first reports kNone and grow builds the heads: 10
    // entries, of which 5 to 9 are free. Each later growth adds 10 free entries.
    if (first(kFree) == kNone && !grow()) return kNone;
    std::int32_t entry = first(kFree);
    clear_fields(entry);
    move_to_head(entry, list);
    return entry;
}

void ClientTable::move_to_head(std::int32_t entry, std::int32_t list) {
    // Also works when the entry is already on that list: it is taken out and put back right after
    // the head.
    unlink(entry);
    link_after(entry, list);
    at(entry).list = list;
}

void ClientTable::release(std::int32_t entry) {
    clear_fields(entry);
    move_to_head(entry, kFree);
}

// Keeping the list and the links leaves the entry in its ring until it is moved.
void ClientTable::clear_fields(std::int32_t entry) {
    Client& client = at(entry);
    Client cleared{};
    cleared.list = client.list;
    cleared.previous = client.previous;
    cleared.next = client.next;
    client = cleared;
}

std::int32_t ClientTable::first(std::int32_t list) const {
    if (!allocated()) return kNone;
    std::int32_t e = at(list).next;
    return e == list ? kNone : e;
}

std::int32_t ClientTable::last(std::int32_t list) const {
    if (!allocated()) return kNone;
    std::int32_t e = at(list).previous;
    return e == list ? kNone : e;
}

std::vector<std::int32_t> ClientTable::members(std::int32_t list) const {
    std::vector<std::int32_t> out;
    if (!allocated()) return out;
    for (std::int32_t e = at(list).next; e != list; e = at(e).next) out.push_back(e);
    return out;
}

void ClientTable::unlink(std::int32_t entry) {
    Client& client = at(entry);
    at(client.previous).next = client.next;
    at(client.next).previous = client.previous;
    client.previous = client.next = entry;
}

void ClientTable::link_after(std::int32_t entry, std::int32_t after) {
    Client& client = at(entry);
    client.previous = after;
    client.next = at(after).next;
    at(client.next).previous = entry;
    at(after).next = entry;
}

bool ClientTable::grow() {
    const std::size_t old = entries_.size();
    try {
        entries_.resize(old + kGrowth);
    } catch (const std::bad_alloc&) {
        return false;  // the table is as it was
    }
    std::int32_t begin = static_cast<std::int32_t>(old);
    if (old == 0) {
        for (std::int32_t list = 0; list < kLists; ++list) {
            at(list).previous = at(list).next = list;
            at(list).list = list;
        }
        begin = kLists;
    }
    // New entries are appended after the free list's tail, so they are taken in ascending order;
    // released entries go to the head instead and are reused first.
    for (std::int32_t e = begin; e < static_cast<std::int32_t>(entries_.size()); ++e) {
        at(e).previous = at(e).next = e;
        link_after(e, at(kFree).previous);  // in table order
        at(e).list = kFree;
    }
    return true;
}

}  // namespace velx
