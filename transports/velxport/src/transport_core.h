// The transport's logic, apart from the platform and the server: registration, the client in
// charge, delivery of events and termination. What it needs from outside comes through Host,
// so that it runs in tests with no process or window around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "client_table.h"
#include "knt/layers.h"
#include "log_texts.h"
#include "velx/protocol.h"

namespace velx {

// The numbers of the registered messages.
struct MessageIds {
    std::uint32_t motion = 0;
    std::uint32_t zero = 0;
    std::uint32_t button = 0;
    std::uint32_t status = 0;
    std::uint32_t request = 0;
};

enum class PostResult { posted, window_gone, failed };

class Host {
  public:
    virtual ~Host() = default;
    virtual PostResult post(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                            std::uint32_t lparam) = 0;
    // Sends the status text to a window without waiting for it; false when it could not be
    // delivered.
    virtual bool send_text(std::uint32_t window, std::string_view text) = 0;
    // The process that owns the foreground window; 0 when there is none.
    virtual std::uint32_t foreground_process() = 0;
    // The process that owns a live window; 0 when it is no live window.
    virtual std::uint32_t window_process(std::uint32_t window) = 0;
    virtual std::string window_title(std::uint32_t window) = 0;
    virtual void log(const std::string& line) = 0;

    // The server's services (protocol 25).
    virtual UdAppHandle* open(const std::string& name, std::uint32_t window) = 0;
    virtual void close(UdAppHandle* app) = 0;
    virtual void grab(UdAppHandle* app, std::int32_t grabMode) = 0;
    virtual std::int32_t beep(const std::string& pattern) = 0;
    virtual void rezero() = 0;
};

class TransportCore {
  public:
    TransportCore(Host& host, MessageIds ids, std::int32_t numButtons)
        : host_(host), ids_(ids), numButtons_(numButtons) {}

    // Copy-data sent to the hidden window.
    void copy_data(std::uint32_t code, std::span<const std::byte> data);
    // A "VEZIDEREQUEST" message to the hidden window.
    void request(std::uint32_t wparam, std::uint32_t lparam);
    // An event for the client in charge and the monitors.
    void send_event(const KntEvent& event);
    // The server forgets a connection: 1 when it was a client's, 0 when not, -1 before any
    // client registered.
    std::int32_t close_handle(const UdAppHandle* app);
    // Tells every client that the driver ends and forgets them all.
    void terminate();

    // Re-chooses the client in charge and tells the clients that lose or take the driver.
    void reevaluate();

    std::int32_t in_charge() const { return inCharge_; }
    const ClientTable& table() const { return table_; }

  private:
    struct Choice {
        std::int32_t entry;
        std::uint32_t reason;
    };

    void register_client(std::span<const std::byte> data);
    void refuse(std::string_view reason);
    void unregister(std::uint32_t processId);
    void beep(std::string pattern);
    Choice choose();
    // Posts to one client; false when the client was dropped because its window is gone.
    bool post_to(std::int32_t entry, std::uint32_t message, std::uint32_t wparam,
                 std::uint32_t lparam);
    // Posts to the client in charge and every monitor.
    void deliver(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
    void drop(std::int32_t entry);
    void log(Text number, std::string_view detail = {});

    Host& host_;
    MessageIds ids_;
    std::int32_t numButtons_;
    ClientTable table_;
    std::int32_t inCharge_ = ClientTable::kNone;
    std::uint32_t reason_ = kLostToForeground;
    std::uint32_t reportedButtons_ = 0;
    bool zeroSent_ = false;
};

}  // namespace velx
