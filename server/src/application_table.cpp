/*
 * Stores application records as owning pointers with the newest at the front, and mirrors that
 * order in each handle's next pointer. Both add and remove rebuild that chain through relink and
 * set or clear the handle's valid flag. find matches by comparing addresses only, so a handle that
 * is no longer in the list is never read through.
 */
#include "application_table.h"

#include <algorithm>

namespace motiond {

void Application::add_transport(std::int32_t protocol, std::size_t transport) {
    auto at = transports.begin();
    while (at != transports.end() && at->protocol > protocol) ++at;
    if (at != transports.end() && at->protocol == protocol) return;
    transports.insert(at, TransportNode{protocol, transport});
}

Application* ApplicationTable::find(const UdAppHandle* handle) const {
    if (!handle) return nullptr;
    for (const auto& app : list_)
        if (&app->handle == handle) return app.get();
    return nullptr;
}

Application* ApplicationTable::of_process(std::uint32_t processId) const {
    for (const auto& app : list_)
        if (app->handle.request.processId == processId) return app.get();
    return nullptr;
}

Application& ApplicationTable::add(std::unique_ptr<Application> app) {
    list_.push_front(std::move(app));
    Application& added = *list_.front();
    added.handle.valid = 1;
    relink();
    return added;
}

std::unique_ptr<Application> ApplicationTable::remove(const Application* app) {
    auto it = std::find_if(list_.begin(), list_.end(),
                           [app](const auto& entry) { return entry.get() == app; });
    if (it == list_.end()) return nullptr;
    std::unique_ptr<Application> removed = std::move(*it);
    list_.erase(it);
    relink();
    // The removed handle is marked invalid and cut off from the chain, so it no longer points into
    // the table.
    removed->handle.valid = 0;
    removed->handle.next = nullptr;
    return removed;
}

void ApplicationTable::relink() {
    UdAppHandle* next = nullptr;
    // The walk goes from back to front, so each handle points at the one after it and the last
    // handle gets nullptr.
    for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
        (*it)->handle.next = next;
        next = &(*it)->handle;
    }
}

}  // namespace motiond
