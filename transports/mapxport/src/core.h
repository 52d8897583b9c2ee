// The driver's side of the shared-memory protocol: serving one request from the request area,
// the connections with their maps and event rings, delivering events and the shutdown. What it
// needs from the system comes through Host, so that tests and the fuzzer run it in memory.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>

#include "knt/layers.h"
#include "mapx/codec.h"
#include "mapx/protocol.h"

namespace mapxport {

// A mapped connection map; unmapped and closed when destroyed.
class MapView {
  public:
    virtual ~MapView() = default;
    virtual mapx::ConnectionMap& map() = 0;
};

class Host {
  public:
    virtual ~Host() = default;
    // A new connection map of that index; nullptr when a live one of that name exists already
    // or it cannot be made.
    virtual std::unique_ptr<MapView> create_map(int index) = 0;
    virtual void post(KntWindow window, std::uint32_t message, std::uint32_t wparam,
                      std::uint32_t lparam) = 0;
    // Lets the requesting client go on ("KinetraAppPoke").
    virtual void release_client() = 0;
    // Unpredictable words for the connection tokens.
    virtual std::uint32_t random_word() = 0;
    // The process that owns the window; 0 when it is not a live window.
    virtual std::uint32_t window_process(KntWindow window) = 0;
};

class Core {
  public:
    // `services` must have every entry; `message` is the registered message number.
    Core(Host& host, const UdCtlTable& services, const UdDriverVersion& version,
         std::uint32_t message);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Serves the request waiting in the area; the area may change under it at any moment.
    void serve(mapx::RequestArea& area);
    std::int32_t send_event(UdAppHandle* app, const KntEvent& event);
    // The server forgets the application: its connections go, without UdCtlClose; each
    // client is told as at shutdown.
    void close_app(UdAppHandle* app);
    // Tells every connected window that the driver stops and drops every connection.
    void shut_down();

    std::size_t connection_count() const { return connections_.size(); }

  private:
    struct Connection;
    struct Outcome;

    Outcome dispatch(std::int32_t code, std::span<const std::uint8_t> data,
                     std::span<std::uint8_t, mapx::kDataSize> reply);
    Outcome open(std::span<const std::uint8_t> data,
                 std::span<std::uint8_t, mapx::kDataSize> reply);
    // Closes the connections whose window is gone, as the server would at its next check.
    void release_gone();
    void close_connection(std::list<std::unique_ptr<Connection>>::iterator it);
    void close_connection(std::uint32_t token);
    Connection* find(std::uint32_t token);
    Connection* connection_of(const UdAppHandle* app);
    std::uint32_t new_token();
    std::uint16_t take_sequence(Connection& connection);
    void log(const char* text) const;

    Host& host_;
    UdCtlTable services_;
    UdDriverVersion version_;
    std::uint32_t message_;
    int nextIndex_ = 0;
    bool shutdownRequested_ = false;
    std::list<std::unique_ptr<Connection>> connections_;  // newest first
};

}  // namespace mapxport
