// The connected applications, newest first. Layers see only each record's `handle`; the
// handles are chained through `next` in the table's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "knt/layers.h"

namespace motiond {

struct TransportNode {
    std::int32_t protocol;
    std::size_t transport;  // index in the server's transport table
};

struct Application {
    UdAppHandle handle{};
    std::string name;
    std::vector<TransportNode> transports;  // highest protocol first, each at most once

    // Adds a protocol in its place; one already there is kept.
    void add_transport(std::int32_t protocol, std::size_t transport);
};

class ApplicationTable {
  public:
    using List = std::list<std::unique_ptr<Application>>;

    // The record behind a handle from a layer; nullptr unless it is in the table. A stale
    // pointer is never dereferenced.
    Application* find(const UdAppHandle* handle) const;
    Application* of_process(std::uint32_t processId) const;

    // Puts the application first and marks its handle valid.
    Application& add(std::unique_ptr<Application> app);
    // Takes the application out (nullptr when it is not in the table); its handle is invalid.
    std::unique_ptr<Application> remove(const Application* app);

    bool empty() const { return list_.empty(); }
    Application* newest() const { return list_.empty() ? nullptr : list_.front().get(); }
    List::const_iterator begin() const { return list_.begin(); }
    List::const_iterator end() const { return list_.end(); }

  private:
    void relink();

    List list_;
};

}  // namespace motiond
