// Arbitrary sequences of what clients and the server can do to the transport: registrations
// and beeps by copy-data (any size), requests with any words, events, windows dying, the
// foreground moving, connections closed by the server, termination.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "../tests/fake_host.h"

namespace {

// Reads the fuzz bytes front to back. Once they run out, byte() yields 0 instead of failing, so an
// action cut short still runs with zeros, and the main loop ends when empty() turns true.
class Input {
  public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
    std::uint32_t word() {
        std::uint32_t w = 0;
        // Little-endian: bytes 01 02 03 04 give 0x04030201.
        for (int i = 0; i < 4; ++i) w |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return w;
    }
    std::span<const std::uint8_t> take(std::size_t n) {
        // Clamps the request to the bytes left, so a length byte of 255 near the end takes only
        // what remains.
        n = std::min(n, bytes_.size() - std::min(at_, bytes_.size()));
        auto out = bytes_.subspan(at_, n);
        at_ += n;
        return out;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Every entry sits in exactly one list, and the client in charge is a registered one.
void check(const velx::TransportCore& core) {
    const velx::ClientTable& table = core.table();
    // Before the table is allocated there are no lists to check.
    if (!table.allocated()) return;
    // Starts at kLists, so the size check requires the table to hold exactly kLists entries beyond
    // the listed members.
    std::size_t listed = velx::ClientTable::kLists;
    for (std::int32_t list = 0; list < velx::ClientTable::kLists; ++list)
        for (std::int32_t entry : table.members(list)) {
            // __builtin_trap stops the run in any build, so the fuzzer reports the broken
            // invariant as a crash.
            if (table.at(entry).list != list) __builtin_trap();
            ++listed;
        }
    if (listed != table.size()) __builtin_trap();
    if (core.in_charge() != velx::ClientTable::kNone &&
        table.at(core.in_charge()).list >= velx::kClientModeCount)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velx::test::FakeHost host;
    for (std::uint32_t w = 1; w <= 8; ++w) host.windows[w] = 100 + w;  // eight client processes
    Input in({data, size});
    // The first byte picks the core's third constructor argument, from 0 to 12.
    velx::TransportCore core(host, velx::test::kIds, static_cast<std::int32_t>(in.byte() % 13));
    while (!in.empty()) {
        switch (in.byte() % 9) {
            case 0: {  // a registration, well formed or not
                // The process id ranges over 100 to 109, so it can name processes with no window.
                // The length byte, capped at the record's size, also sends truncated records.
                velx::RegistrationRecord record{0, 100u + in.byte() % 10u, in.byte() % 10u,
                                                static_cast<std::int8_t>(in.byte()) % 6};
                std::size_t length = in.byte() % 20;
                core.copy_data(
                    velx::kCopyRegister,
                    std::as_bytes(std::span(&record, 1)).first(std::min(length, sizeof record)));
                break;
            }
            case 1: {
                std::uint32_t code = in.byte() % 4;
                // A length byte of up to 255 gives payloads of any size up to that, on codes 0 to
                // 3.
                auto bytes = in.take(in.byte());
                core.copy_data(code, std::as_bytes(bytes));
                break;
            }
            case 2: {
                std::uint32_t wparam = in.word();
                core.request(wparam, in.word());
                break;
            }
            case 3: {
                KntEvent event{};
                event.type = in.byte() % 9;
                event.buttonCurrent = in.word();
                event.buttonPressed = in.word();
                event.tx = static_cast<std::int32_t>(in.word());
                event.rz = static_cast<std::int32_t>(in.word());
                core.send_event(event);
                break;
            }
            case 4:
                // Windows 0 to 9 may be erased, including 0 and 9, which never existed.
                host.windows.erase(in.byte() % 10u);
                break;
            case 5:
                host.foreground = 100 + in.byte() % 10u;
                break;
            case 6:
                // Closes one of the host's eight handles, whether or not it was opened.
                core.close_handle(&host.apps[in.byte() % 8]);
                break;
            case 7:
                core.terminate();
                break;
            default:
                host.refuseOpen = !host.refuseOpen;
                break;
        }
        check(core);
        // Recordings are cleared after each action so long inputs do not grow memory.
        host.posts.clear();
        host.logs.clear();
        host.texts.clear();
        host.calls.clear();
    }
    return 0;
}
