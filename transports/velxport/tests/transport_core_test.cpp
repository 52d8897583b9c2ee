// The transport's logic against a host that records what it posts and plays the desktop.
#include <gtest/gtest.h>

#include "fake_host.h"

namespace {

using velx::ClientMode;
using velx::status_lparam;
using velx::test::FakeHost;
using velx::test::kIds;

using Lines = std::vector<std::string>;

// Each test gets its own host and core, so no client table or recorded line carries over between
// tests.
struct Core : ::testing::Test {
    FakeHost host;
    velx::TransportCore core{host, kIds, 12};

    // Client n: process 100 + n, window n.
    void add(std::uint32_t n, ClientMode mode) {
        // The window has to be live and owned by process 100 + n before registering; otherwise the
        // core refuses it as not the process's own.
        host.windows[n] = 100 + n;
        register_raw({0, 100 + n, n, static_cast<std::int32_t>(mode)});
    }
    void register_raw(velx::RegistrationRecord record,
                      std::size_t size = sizeof(velx::RegistrationRecord)) {
        // The first `size` bytes of the record go to the core as a register copy-data, so a test
        // can send a record that is cut short.
        core.copy_data(velx::kCopyRegister, std::as_bytes(std::span(&record, 1)).first(size));
    }
    void send(std::int32_t type, std::int32_t tx = 0, std::uint32_t buttons = 0) {
        KntEvent event{};
        event.type = type;
        event.tx = tx;
        event.buttonCurrent = buttons;
        core.send_event(event);
    }
    // This is what a motion event with tx 256 posts, and every motion in these tests that carries
    // movement uses 256.
    std::string motion_to(std::uint32_t window) const {
        return std::to_string(window) + " motion 10400000 00000000";
    }
    // Reason 1 is the zero that a client hears when it loses charge, as the take-over tests show;
    // reason 0 is an ordinary zero.
    std::string zero_to(std::uint32_t window, std::uint32_t reason = 0) const {
        char line[64];
        std::snprintf(line, sizeof line, "%u zero 00000000 %08X", window, reason);
        return line;
    }
    std::string in_charge(std::uint32_t window) const {
        return std::to_string(window) + " status 00000000 06000000";
    }
};

TEST_F(Core, RegistrationGreetsTheClientAndConnectsIt) {
    host.windows[99] = 199;
    register_raw({0, 199, 99, 1});
    // The four greeting posts come first, then the in-charge status, because this lone background
    // client takes charge as soon as it registers.
    EXPECT_EQ(host.take_posts(),
              (Lines{"99 status 00000000 02000032", "99 status 3F800000 03000000",
                     "99 zero 00000000 00000000", "99 button 00000000 00000000",
                     "99 status 00000000 06000000"}));
    // The title is cut to 259 characters; a background client asks for a shared grab.
    EXPECT_EQ(host.calls, (Lines{"open TTTTTTTT 99", "grab 0 0"}));
    EXPECT_EQ(host.logs.back(), "velxport: Client registered: process 199, window 99, mode 1\n");
    add(2, ClientMode::exclusive);
    // Index 1 is the second connection opened; an exclusive client asks for grab mode 1.
    EXPECT_EQ(host.calls.back(), "grab 1 1");
    add(3, ClientMode::focus);
    // Window 3 has an empty title, so the connection is opened as Unknown, and a focus client asks
    // for no grab afterwards.
    EXPECT_EQ(host.calls.back(), "open Unknown 3");

    // Registering again keeps the connection, unless the mode or the window changes.
    host.calls.clear();
    add(3, ClientMode::focus);
    EXPECT_EQ(host.calls, Lines{});
    // A change of mode closes the focus client's connection (index 2) and opens a new one, index
    // 3.
    add(3, ClientMode::monitor);
    EXPECT_EQ(host.calls, (Lines{"close 2", "open Unknown 3"}));
    host.windows[13] = 103;
    // Same process 103 with a new window 13: the connection is reopened for that window, and the
    // client stays a single entry, now on list 3.
    register_raw({0, 103, 13, 3});
    EXPECT_EQ(host.calls, (Lines{"close 2", "open Unknown 3", "close 3", "open Unknown 13"}));
    EXPECT_EQ(core.table().members(3).size(), 1u);

    host.refuseOpen = true;
    add(4, ClientMode::focus);
    EXPECT_EQ(
        host.logs.back(),
        "velxport: The server refused the client's connection: process 104, window 4, mode 0\n");
    // A refused connection is only logged; the client stays registered without one.
    EXPECT_EQ(core.table().find(104) != velx::ClientTable::kNone, true);  // still a client
}

TEST_F(Core, MalformedRegistrationsAreRefusedAndChangeNothing) {
    add(1, ClientMode::focus);
    host.windows[5] = 105;
    host.posts.clear();
    host.calls.clear();
    struct Case {
        velx::RegistrationRecord record;
        std::size_t size;
        const char* log;
    } cases[] = {
        {{0, 105, 5, 0}, 15, "a record of 15 bytes"},
        {{0, 105, 5, 0}, 0, "a record of 0 bytes"},
        {{0, 105, 5, 4}, 16, "no such mode (process 105, window 5, mode 4)"},
        {{0, 105, 5, -1}, 16, "no such mode (process 105, window 5, mode -1)"},
        {{0, 101, 5, 0}, 16, "the window is not the process's own (process 101, window 5, mode 0)"},
        {{0, 0, 0, 0}, 16, "the window is not the process's own (process 0, window 0, mode 0)"},
        {{0, 106, 6, 2}, 16, "the window is not the process's own (process 106, window 6, mode 2)"},
    };
    // A record that is not 16 bytes is refused before its fields are read. Process 0 with window
    // 0, and window 6, which the host does not know, fail the ownership check just like a window
    // of another process.
    for (const Case& c : cases) {
        register_raw(c.record, c.size);
        EXPECT_EQ(host.logs.back(), std::string("velxport: Registration refused: ") + c.log + "\n");
    }
    EXPECT_TRUE(host.posts.empty());
    EXPECT_TRUE(host.calls.empty());
    // Only client 1, a focus client, remains, on list 0; none of the refused records posted
    // anything, called the server or added a client.
    EXPECT_EQ(core.table().members(0).size(), 1u);
    EXPECT_EQ(core.table().find(105), velx::ClientTable::kNone);
}

TEST_F(Core, TheClientInCharge) {
    add(1, ClientMode::focus);
    add(2, ClientMode::background);
    add(3, ClientMode::background);
    host.posts.clear();

    // Nobody in front: the most recent background client.
    send(MX_MOTION_EVENT, 256);
    // Foreground process 0 matches no client, and of the two background clients the one registered
    // last, 3, is chosen.
    EXPECT_EQ(core.in_charge(), core.table().find(103));
    EXPECT_EQ(host.take_posts(), (Lines{motion_to(3)}));

    // The focus client while its process is in front; the one it replaces is told why.
    host.foreground = 101;
    send(MX_MOTION_EVENT, 256);
    // The order is the old client's reason-1 zero, then the new client's in-charge status, then
    // the motion itself.
    EXPECT_EQ(host.take_posts(), (Lines{zero_to(3, 1), in_charge(1), motion_to(1)}));

    // A background client in front comes first among the background clients from then on.
    host.foreground = 102;
    send(MX_MOTION_EVENT, 256);
    host.foreground = 777;
    send(MX_MOTION_EVENT, 256);
    // Client 2 takes over from 1, and the second motion goes to it with no new status, even though
    // unknown process 777 is in front.
    EXPECT_EQ(host.take_posts(), (Lines{zero_to(1, 1), in_charge(2), motion_to(2), motion_to(2)}));

    // An exclusive client wins whatever is in front, the first registered of them first.
    add(4, ClientMode::exclusive);
    // An exclusive client takes charge during its own registration, without waiting for an event.
    EXPECT_EQ(core.in_charge(), core.table().find(104));
    add(5, ClientMode::exclusive);
    host.foreground = 101;
    // The posts from 4 taking charge are dropped here; client 5, registered later, leaves 4 in
    // charge, so only the motion remains.
    host.posts.clear();
    send(MX_MOTION_EVENT, 256);
    EXPECT_EQ(host.take_posts(), (Lines{motion_to(4)}));

    // Until it unregisters.
    core.request(104, velx::request_lparam(velx::kRequestUnregister));
    // Connections run 0 to 4 for clients 1 to 5: client 4's connection is closed and client 5's is
    // grabbed in mode 1.
    EXPECT_EQ(Lines(host.calls.end() - 2, host.calls.end()), (Lines{"close 3", "grab 4 1"}));
    send(MX_MOTION_EVENT, 256);
    // The client that unregistered gets no zero; only 5's in-charge status and the motion are
    // posted.
    EXPECT_EQ(host.take_posts(), (Lines{in_charge(5), motion_to(5)}));
}

TEST_F(Core, MonitorsReceiveEverythingOnce) {
    add(1, ClientMode::focus);
    add(2, ClientMode::monitor);
    host.posts.clear();
    send(MX_BUTTON_EVENT, 0, 1u << 1);  // nobody in charge
    host.foreground = 101;
    send(MX_MOTION_EVENT, 256);
    host.foreground = 102;  // the monitor itself in front
    send(MX_ZERO_EVENT);
    // The first button goes only to the monitor, since nobody is in charge. Client 1 then takes
    // charge and learns the buttons, and the motion reaches 1, then the monitor. With the monitor
    // in front it takes charge itself and receives the zero just once.
    EXPECT_EQ(host.take_posts(),
              (Lines{"2 button 00000001 00000000", in_charge(1), "1 button 00000001 00000000",
                     motion_to(1), motion_to(2), zero_to(1, 1), in_charge(2),
                     "2 button 00000001 00000000", zero_to(2)}));
}

TEST_F(Core, TooSmallMotionIsOneZeroMessage) {
    add(1, ClientMode::background);
    host.posts.clear();
    send(MX_MOTION_EVENT, 0);
    send(MX_MOTION_EVENT, 0);
    send(MX_ZERO_EVENT);
    // Zeros in a row collapse: two zero-size motions and a zero event give a single post.
    EXPECT_EQ(host.take_posts(), (Lines{zero_to(1)}));
    send(MX_MOTION_EVENT, 256);
    send(MX_MOTION_EVENT, 0);
    // After a real motion, a zero-size motion posts a zero again.
    EXPECT_EQ(host.take_posts(), (Lines{motion_to(1), zero_to(1)}));
}

TEST_F(Core, ANewClientInChargeLearnsTheButtonsItMissed) {
    add(1, ClientMode::focus);
    add(2, ClientMode::focus);
    host.foreground = 101;
    send(MX_BUTTON_EVENT, 0, (1u << 1) | (1u << 3));
    host.posts.clear();
    host.foreground = 102;
    // A reevaluate request rechecks the foreground. The buttons held under client 1, bits 1 and 3
    // (0x0A), reach client 2 shifted down by one as 00000005.
    core.request(0, velx::request_lparam(velx::kRequestReevaluate));
    EXPECT_EQ(host.take_posts(),
              (Lines{zero_to(1, 1), in_charge(2), "2 button 00000005 00000000"}));
}

TEST_F(Core, ClientsWhoseWindowDiedAreDroppedAndTheOthersHearTheEnd) {
    add(1, ClientMode::background);
    add(2, ClientMode::monitor);
    add(3, ClientMode::focus);
    host.windows.erase(1);
    host.posts.clear();
    send(MX_MOTION_EVENT, 256);
    EXPECT_EQ(host.logs.back(), "velxport: Client dropped, its window is gone: process 101\n");
    EXPECT_EQ(core.in_charge(), velx::ClientTable::kNone);
    EXPECT_EQ(core.table().find(101), velx::ClientTable::kNone);
    host.windows.erase(3);
    core.terminate();
    EXPECT_EQ(host.take_posts(), (Lines{motion_to(2), "2 status 00000000 01000000"}));
    EXPECT_FALSE(core.table().allocated());
}

TEST_F(Core, TheServerForgettingAConnection) {
    EXPECT_EQ(core.close_handle(&host.apps[0]), -1);
    add(1, ClientMode::focus);
    add(2, ClientMode::focus);
    EXPECT_EQ(core.close_handle(&host.apps[7]), 0);
    // A live client keeps its place without a connection; a dead one is dropped.
    EXPECT_EQ(core.close_handle(&host.apps[0]), 1);
    EXPECT_EQ(core.table().at(core.table().find(101)).app, nullptr);
    host.windows.erase(2);
    EXPECT_EQ(core.close_handle(&host.apps[1]), 1);
    EXPECT_EQ(core.table().find(102), velx::ClientTable::kNone);
    host.posts.clear();
    core.terminate();
    EXPECT_EQ(host.take_posts(), (Lines{"1 status 00000000 01000000"}));
}

TEST_F(Core, Requests) {
    add(1, ClientMode::focus);
    host.foreground = 101;
    send(MX_BUTTON_EVENT, 0, (1u << 1) | (1u << 3));
    core.request(1, velx::request_lparam(velx::kRequestStatusText));
    ASSERT_EQ(host.texts.size(), 1u);
    // buttonStatus shows the held buttons shifted down by one, as button posts do: 0x0A becomes
    // 0x05.
    EXPECT_NE(host.texts[0].find("\npulsePeriod=0050\nbuttons=08\nbuttonNames=1 2 3 4 5 6 7 8\n"
                                 "buttonStatus=0x00000005\nzoomToTranslate=1.0"),
              std::string::npos);
    EXPECT_TRUE(host.texts[0].starts_with("1 [VEZIDE]\nversion=1.00\n"));
    // Window 9 is not live, so send_text fails and the failure is logged.
    core.request(9, velx::request_lparam(velx::kRequestStatusText));
    EXPECT_EQ(host.logs.back(), "velxport: The client did not take the status text: window 9\n");

    // Beep patterns: seven characters in the request's words, up to twenty by copy-data.
    core.request(0x63436343u, velx::request_lparam(velx::kRequestBeep, 0x436343u));  // CcCc, CcC
    // The NUL after "bad" ends the pattern, so the 'x' is unused; the host fails "bad", and that
    // failure is logged.
    core.request(0x00646162u, velx::request_lparam(velx::kRequestBeep, 'x'));        // bad, NUL
    const std::string longPattern = std::string(25, 'c');
    core.copy_data(velx::kCopyBeep,
                   std::as_bytes(std::span(longPattern.data(), longPattern.size())));
    // An empty copy-data, an unknown copy-data code (7) and an unknown request code (9) produce no
    // call at all.
    core.copy_data(velx::kCopyBeep, {});
    core.copy_data(7, std::as_bytes(std::span(longPattern.data(), longPattern.size())));
    core.request(0, velx::request_lparam(velx::kRequestRezero));
    core.request(0, velx::request_lparam(9));
    // The first recorded call is the open from registering client 1.
    EXPECT_EQ(Lines(host.calls.begin() + 1, host.calls.end()),
              (Lines{"beep CcCcCcC", "beep bad", "beep " + std::string(20, 'c'), "rezero"}));
    EXPECT_NE(std::find(host.logs.begin(), host.logs.end(), "velxport: Beep failed\n"),
              host.logs.end());
}

}  // namespace
