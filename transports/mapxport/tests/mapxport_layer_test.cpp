// mapxport.so hosted in the test process with a stand-in service table: requests are written
// straight into the request area and served by calling the layer, events are read back from
// the rings with the client library's reader, and the driver's messages arrive at windows of
// the test's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "fake_services.h"
#include "knt_test/isolated_env.h"
#include "mapx/protocol.h"
#include "mapx/ring_reader.h"
#include "plat/library.h"
#include "plat/message.h"
#include "plat/semaphore.h"
#include "plat/shared_memory.h"
#include "plat/wait.h"

namespace {

using mapxport_test::fake;

// Holds what the layer left in the request area after one serve. It carries the status in code,
// the reply length, the data decoded as 32-bit words, and how many times the client semaphore was
// signalled.
struct Reply {
    std::int32_t code = 0;
    std::uint32_t length = 0;
    std::vector<std::int32_t> words;
    int pokes = 0;  // how often the client was let go
};

// Copies the list's backing array byte for byte, so each value takes 4 bytes in host order. For
// example, words({1, 0}) gives 8 bytes.
std::vector<std::uint8_t> words(std::initializer_list<std::int32_t> values) {
    std::vector<std::uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// Creates its window on the calling thread, so anything the layer posts to it lands in this test
// thread's queue.
class Window {
  public:
    Window() {
        plat::register_window_class("Kinetra Test Client", plat::default_window_proc);
        id_ = plat::create_window("Kinetra Test Client", "client");
    }
    ~Window() { plat::destroy_window(id_); }
    plat::Window id() const { return id_; }
    // The messages posted to this window so far (the thread's queue is drained).
    std::vector<plat::Message> take() const {
        // Every queued message is removed, so messages for other windows are lost rather than left
        // for a later call.
        std::vector<plat::Message> out;
        plat::Message message;
        while (plat::peek_message(message))
            if (message.window == id_) out.push_back(message);
        return out;
    }

  private:
    plat::Window id_ = plat::kNoWindow;
};

// Loads the layer from the suite directory and resolves its five entry points. SetUp starts the
// layer and opens the objects it publishes, and TearDown stops it unless the test already did.
struct HostedLayer : ::testing::Test {
    knt_test::IsolatedEnv env;
    // Members initialise in declaration order, so the library must be declared before the function
    // lookups that use it.
    plat::Library library = plat::Library::load(knt_test::suite_dir() + "/UdTrans/mapxport.so");
    UdTransInitFn init = library.function<UdTransInitFn>("UdTransInit");
    UdTransTermFn term = library.function<UdTransTermFn>("UdTransTerm");
    UdTransServiceRequestFn serve =
        library.function<UdTransServiceRequestFn>("UdTransServiceRequest");
    UdTransSendEventFn send = library.function<UdTransSendEventFn>("UdTransSendEvent");
    UdTransCloseHdlFn closeHdl = library.function<UdTransCloseHdlFn>("UdTransCloseHdl");
    UdCtlTable table = mapxport_test::fake_table();
    // Opened by name only after init has run, so it starts out empty.
    std::optional<plat::SharedMemory> area;
    plat::Handle clientPoke = plat::kNoHandle;
    plat::MessageId message = 0;
    // Cleared by a test that calls term itself, so TearDown does not terminate the layer a second
    // time.
    bool running = false;

    void SetUp() override {
        // Resets the shared fake's log, calls and apps, so records from an earlier test cannot
        // satisfy this one's checks.
        fake() = {};
        ASSERT_TRUE(library && init && term && serve && send && closeHdl);
        UdDriverVersion version = knt_driver_version();
        // Starts at -1 so that an init which never writes the out-parameter fails the next check.
        std::int32_t failed = -1;
        ASSERT_NE(init(&table, &version, nullptr, nullptr, &failed), plat::kNoHandle);
        ASSERT_EQ(failed, 0);
        running = true;
        // The request area, the client semaphore and the message are looked up by name, so init
        // must have created them first.
        area = plat::SharedMemory::open(mapx::kRequestAreaName);
        clientPoke = plat::open_semaphore(mapx::kClientPoke);
        message = plat::register_message(mapx::kMessageName);
        ASSERT_TRUE(area && clientPoke != plat::kNoHandle && message != 0);
    }
    void TearDown() override {
        if (running) term();
        if (clientPoke != plat::kNoHandle) plat::close_handle(clientPoke);
    }
    mapx::RequestArea& request_area() { return *static_cast<mapx::RequestArea*>(area->data()); }

    // Fills the area the way a client would, with data, length, reply flag and then code, and
    // calls serve directly. It then reads back code and length, decodes up to 512 bytes into
    // words, and counts pokes by waiting on the semaphore with a zero timeout until it is drained.
    Reply request(std::int32_t code, const std::vector<std::uint8_t>& data, bool wanted = true,
                  std::uint32_t length = UINT32_MAX) {
        mapx::RequestArea& a = request_area();
        // At most kDataSize bytes are copied, but the length written below may still claim more.
        // The test sends 600 this way to check the bounds.
        std::copy_n(data.begin(), std::min(data.size(), mapx::kDataSize), a.data);
        // UINT32_MAX is the default meaning "use the real data size".
        a.length = length == UINT32_MAX ? static_cast<std::uint32_t>(data.size()) : length;
        a.replyWanted = wanted ? 1 : 0;
        a.code = code;
        EXPECT_EQ(serve(), UD_OK);
        Reply reply{a.code, a.length, {}, 0};
        // Only whole words are taken, so a 2-byte reply such as a flush yields no words and only
        // its length is checked.
        for (std::uint32_t i = 0; i + 4 <= std::min<std::uint32_t>(a.length, 512); i += 4) {
            std::int32_t word = 0;
            std::memcpy(&word, a.data + i, 4);
            reply.words.push_back(word);
        }
        while (plat::wait_for_handle(clientPoke, 0)) ++reply.pokes;
        return reply;
    }

    // Opens a connection for `window`; the open reply's words.
    std::vector<std::int32_t> open(plat::Window window, bool options = false,
                                   bool lastWord = true) {
        // The request is built from a leading 5 and the five bytes of "test" with its NUL. Then
        // come words 0 and the options flag, the optional 8-byte block, then words 1, window and
        // process id, and finally a closing 0.
        std::vector<std::uint8_t> data = words({5});
        // Constructing with an explicit count of 5 keeps the terminating NUL in the bytes sent.
        for (char c : std::string("test", 5)) data.push_back(static_cast<std::uint8_t>(c));
        auto append = [&](const std::vector<std::uint8_t>& more) {
            data.insert(data.end(), more.begin(), more.end());
        };
        append(words({0, options ? 1 : 0}));
        // The option block is appended as raw bytes, not words, and its byte 6 set to 1 is what
        // the open test sees as rawMotion.
        if (options) append({0, 0, 0, 0, 0, 0, 1, 0});
        append(
            words({1, static_cast<std::int32_t>(window), static_cast<std::int32_t>(::getpid())}));
        // Leaving this word out makes the request one word short, which the open test uses to
        // provoke the underflow error.
        if (lastWord) append(words({0}));
        return request(mapx::kOpen, data).words;
    }

    // Compares whole log lines, trailing newline included.
    bool logged(const std::string& line) const {
        return std::find(fake().log.begin(), fake().log.end(), line) != fake().log.end();
    }
};

// Runs without the fixture because init is expected to fail. Here failed starts at 0, so the
// expected 1 must be written by init. Each missing entry is logged in table order before the
// summary line.
TEST(ServiceTable, MissingEntriesAreLoggedByNameAndFailTheLayer) {
    knt_test::IsolatedEnv env;
    fake() = {};
    plat::Library library = plat::Library::load(knt_test::suite_dir() + "/UdTrans/mapxport.so");
    auto init = library.function<UdTransInitFn>("UdTransInit");
    ASSERT_NE(init, nullptr);
    UdCtlTable table = mapxport_test::fake_table();
    table.UdCtlBeep = nullptr;
    table.UdCtlSetFlags = nullptr;
    std::int32_t failed = 0;
    EXPECT_EQ(init(&table, nullptr, nullptr, nullptr, &failed), plat::kNoHandle);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(fake().log, (std::vector<std::string>{
                              "mapxport: Initializing Kinetra 8.0 transport layer\n",
                              "mapxport: Error loading UdCtl function table\n",
                              "mapxport: Failed to load UdCtlBeep function pointer\n",
                              "mapxport: Failed to load UdCtlSetFlags function pointer\n",
                              "mapxport: Initialize failed to load multiple function pointers\n",
                          }));
}

TEST_F(HostedLayer, RequestsAreAnsweredByTheirTable) {
    struct Case {
        const char* name;
        std::int32_t code;
        std::vector<std::uint8_t> data;
        std::int32_t status;
        std::vector<std::int32_t> reply;  // leading words
        const char* logLine;
    };
    // Each case is served once. "version without minor" sends only 4 bytes and runs past the data.
    // In "converse past its data" the second word claims 9 where only 8 bytes follow, so both are
    // refused with -13.
    const std::vector<Case> cases = {
        {"version 1.0", mapx::kVersionCheck, words({1, 0}), 1, {0}, nullptr},
        {"version 2.0", mapx::kVersionCheck, words({2, 0}), 1, {-1}, nullptr},
        {"version without minor",
         mapx::kVersionCheck,
         words({1}),
         -13,
         {},
         "mapxport: Memory map underflow error\n"},
        {"unknown code", 77, {}, -14, {}, nullptr},
        {"ignored code wanting a reply", mapx::kSetDataMode, words({1}), -16, {}, nullptr},
        {"close of an unknown handle", mapx::kClose, words({12345}), -16, {}, nullptr},
        {"transport parameters", mapx::kTransportParameters, {}, 1, {512, 1800}, nullptr},
        {"number of devices", mapx::kGetNumDevices, {}, 1, {1}, nullptr},
        {"data rate", mapx::kGetDataRate, {}, 1, {UD_UNSUPPORTED}, nullptr},
        {"data mode", mapx::kGetDataMode, words({7}), 1, {UD_UNSUPPORTED, 4}, nullptr},
        {"user-interface mode", mapx::kGetUiMode, words({7}), 1, {UD_UNSUPPORTED, 0}, nullptr},
        {"converse", mapx::kConverse, words({9, 8, 77, 78}), 1, {UD_UNSUPPORTED, 0, 77}, nullptr},
        {"converse past its data", mapx::kConverse, words({9, 9, 77, 78}), -13, {}, nullptr},
        {"grab by an unknown handle",
         mapx::kGrabDevice,
         words({12345, 1}),
         1,
         {UD_BAD_HANDLE},
         nullptr},
        {"device info of an unknown handle",
         mapx::kGetDeviceInfo,
         words({12345}),
         1,
         {UD_BAD_HANDLE, 0, 0, 0, 0},
         "mapxport: invalid application handle\n"},
        {"driver info", mapx::kGetDriverInfo, {}, 1, {0, 9, 2, 21}, nullptr},
    };
    // The log is cleared per case, so a logLine check can only match output of that case's
    // request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().log.clear();
        Reply reply = request(c.code, c.data);
        EXPECT_EQ(reply.code, c.status);
        // Every case, refused or not, releases the client exactly once.
        EXPECT_EQ(reply.pokes, 1);
        ASSERT_GE(reply.words.size(), c.reply.size());
        EXPECT_EQ(std::vector<std::int32_t>(
                      reply.words.begin(), reply.words.begin() + static_cast<long>(c.reply.size())),
                  c.reply);
        // A negative status always comes with an empty reply.
        if (c.status < 0) {
            EXPECT_EQ(reply.length, 0u);
        }
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
        }
    }
    // A length beyond the data area is refused, not read.
    EXPECT_EQ(request(mapx::kGetNumDevices, {}, true, 600).code, -13);
    // Without a reply wanted the client is let go at once and the area keeps the request.
    Reply quiet = request(mapx::kVersionCheck, words({1, 0}), false);
    // With no reply wanted, the area is left as written, so code still holds the request code.
    EXPECT_EQ(quiet.code, mapx::kVersionCheck);
    EXPECT_EQ(quiet.pokes, 1);
    // Flush of an unknown handle: two bytes, sequence 0.
    Reply flush = request(mapx::kFlushQueue, words({12345}));
    EXPECT_EQ(flush.code, 1);
    EXPECT_EQ(flush.length, 2u);
}

// All kMaxConnections opens must succeed before the next is refused. The expected log line shows
// that this count is 100.
TEST_F(HostedLayer, WithEveryConnectionMapInUseTheOpenSaysWhy) {
    Window window;
    for (int i = 0; i < mapx::kMaxConnections; ++i) ASSERT_EQ(open(window.id())[0], UD_OK) << i;
    // A refused open still answers five words: the status, a zero token, 0, index -1 and 0.
    EXPECT_EQ(open(window.id()), (std::vector<std::int32_t>{UD_NO_CONNECTION, 0, 0, -1, 0}));
    EXPECT_TRUE(logged("mapxport: Open refused: all 100 connection maps are in use (window " +
                       std::to_string(window.id()) + ", process " + std::to_string(::getpid()) +
                       ")\n"));
}

// The first window is destroyed before the second open, so that open releases its stale connection
// before doing anything else.
TEST_F(HostedLayer, ConnectionsOfAWindowThatWentAwayAreReleasedAtTheNextOpen) {
    auto gone = std::make_unique<Window>();
    ASSERT_EQ(open(gone->id())[0], UD_OK);
    gone.reset();
    Window window;
    // Clearing here makes front() the first service call made by the second open.
    fake().calls.clear();
    ASSERT_EQ(open(window.id())[0], UD_OK);
    EXPECT_EQ(fake().calls.front(), "close 30");
}

// The open reply reads as status, a nonzero token, 0, the connection-map index and the registered
// message id. The first open gets index 0, and the map named by that index must exist.
TEST_F(HostedLayer, OpenMakesAConnectionMapAndItsTokenIsTheOnlyKey) {
    Window window;
    auto first = open(window.id());
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], UD_OK);
    EXPECT_NE(first[1], 0);
    EXPECT_EQ(first[2], 0);
    EXPECT_EQ(first[3], 0);  // index 00
    EXPECT_EQ(static_cast<plat::MessageId>(first[4]), message);
    EXPECT_TRUE(plat::SharedMemory::open(mapx::connection_map_name(0)).has_value());
    EXPECT_EQ(fake().calls.back(), "open test 1 " + std::to_string(window.id()) + " 30");
    EXPECT_EQ(fake().apps.back().request.rawMotion, 0);

    auto second = open(window.id(), true);
    EXPECT_EQ(second[3], 1);
    EXPECT_EQ(fake().apps.back().request.rawMotion, 1);  // byte 6 of the option block

    fake().log.clear();
    // An empty open request is refused with -13 before any service is reached.
    EXPECT_EQ(request(mapx::kOpen, {}, true).code, -13);
    // This snapshot lets the following checks prove that no service call was made by refused or
    // unknown-token requests.
    const std::size_t calls = fake().calls.size();
    EXPECT_EQ(open(window.id(), false, false), std::vector<std::int32_t>{});  // no last word
    EXPECT_TRUE(logged("mapxport: Memory map underflow error\n"));
    EXPECT_EQ(fake().calls.size(), calls);

    // Requests naming a token the driver never issued reach no service.
    const std::int32_t stranger = first[1] ^ 0x5a5a;
    request(mapx::kBeep, words({stranger, 0x00436343}), false);
    request(mapx::kRezero, words({stranger}), false);
    request(mapx::kSetUiMode, words({stranger, 2}), false);
    request(mapx::kReleaseDevice, words({stranger}), false);
    request(mapx::kClose, words({stranger}), false);
    EXPECT_EQ(fake().calls.size(), calls);

    const std::int32_t token = first[1];
    request(mapx::kBeep, words({token, 0x00436343}), false);  // "CcC"
    request(mapx::kRezero, words({token}), false);
    EXPECT_EQ(request(mapx::kGrabDevice, words({token, 1})).words,
              std::vector<std::int32_t>{UD_OK});
    // Sends the token followed by kRawMotionPattern and its NUL as a beep. This turns rawMotion on
    // for the first app and records no beep call.
    std::vector<std::uint8_t> raw = words({token});
    for (char c : std::string(mapx::kRawMotionPattern) + '\0')
        raw.push_back(static_cast<std::uint8_t>(c));
    request(mapx::kBeep, raw, false);  // asks for raw motion, and does not beep
    EXPECT_EQ(fake().apps.front().request.rawMotion, 1);
    request(mapx::kClose, words({token}), false);
    // Only the real-token requests appear, in the order sent, and the raw-motion beep adds no
    // entry.
    EXPECT_EQ(std::vector<std::string>(fake().calls.begin() + static_cast<long>(calls),
                                       fake().calls.end()),
              (std::vector<std::string>{"beep CcC", "rezero", "grab 1 30", "close 30"}));
    // After close, the token no longer resolves to a connection.
    EXPECT_EQ(request(mapx::kGetDeviceInfo, words({token})).words[0], UD_BAD_HANDLE);
}

// Opposite signs in tx and rz let the reader check both the order of events and that the fields
// were not swapped.
KntEvent motion(int tick) {
    KntEvent event{};
    event.type = MX_MOTION_EVENT;
    event.tx = tick;
    event.rz = -tick;
    event.period = 16;
    return event;
}

// Nothing reads the ring, so the first 33 motions are stored, the 34th is written as a zero event,
// and the 35th is refused with -16. One message is still posted for each of the 35 sends.
TEST_F(HostedLayer, AnUnreadRingTakes33MotionsThenAZeroEventThenOverflows) {
    Window window;
    auto opened = open(window.id());
    UdAppHandle* app = &fake().apps.back();
    for (int tick = 1; tick <= 34; ++tick) {
        KntEvent event = motion(tick);
        ASSERT_EQ(send(app, &event), UD_OK) << tick;
    }
    KntEvent last = motion(35);
    EXPECT_EQ(send(app, &last), -16);

    auto messages = window.take();
    ASSERT_EQ(messages.size(), 35u);
    for (std::uint32_t i = 0; i < 33; ++i) {
        EXPECT_EQ(messages[i].message, message);
        EXPECT_EQ(messages[i].wparam, 0xFF00u);
        // The low bits carry the sequence number, e.g. 0x20001 for the first motion.
        EXPECT_EQ(messages[i].lparam, 0x20000u + i + 1);
    }
    EXPECT_EQ(messages[33].lparam, 0x40000u + 34);  // written as a zero event
    EXPECT_EQ(messages[34].lparam, 0x40000u + 34);  // overflow: the previous sequence number

    auto map = plat::SharedMemory::open(mapx::connection_map_name(opened[3]));
    ASSERT_TRUE(map);
    auto& ring = *static_cast<mapx::ConnectionMap*>(map->data());
    KntEvent event{};
    std::uint16_t sequence = 0;
    for (int tick = 1; tick <= 33; ++tick) {
        // The sequences come back as 1 to 33 in order, matching the posted messages.
        ASSERT_EQ(mapx::read_record(ring, event, &sequence), mapx::RingRead::event);
        EXPECT_EQ(sequence, tick);
        EXPECT_EQ(event.type, MX_MOTION_EVENT);
        EXPECT_EQ(event.tx, tick);
        EXPECT_EQ(event.rz, -tick);
    }
    ASSERT_EQ(mapx::read_record(ring, event, &sequence), mapx::RingRead::event);
    EXPECT_EQ(event.type, MX_ZERO_EVENT);
    EXPECT_EQ(event.period, 50);
    EXPECT_EQ(mapx::read_record(ring, event), mapx::RingRead::empty);

    // Read, the ring takes events again, across its end.
    for (int tick = 36; tick < 80; ++tick) {
        KntEvent next = motion(tick);
        ASSERT_EQ(send(app, &next), UD_OK);
        ASSERT_EQ(mapx::read_record(ring, event), mapx::RingRead::event);
        EXPECT_EQ(event.tx, tick);
    }
    // An out-of-band event never fits whole: it arrives as a 48-byte zero event.
    KntEvent outOfBand{};
    outOfBand.type = MX_OUT_OF_BAND;
    outOfBand.tx = 5;
    ASSERT_EQ(send(app, &outOfBand), UD_OK);
    // The advance is taken modulo kRingSize, so it measures 52 even if the record wraps.
    const std::uint32_t before = ring.read;
    ASSERT_EQ(mapx::read_record(ring, event), mapx::RingRead::event);
    EXPECT_EQ((ring.read + mapx::kRingSize - before) % mapx::kRingSize, 52u);
    EXPECT_EQ(event.type, MX_ZERO_EVENT);
    EXPECT_EQ(event.tx, 0);
    EXPECT_EQ(event.period, 50);
}

// Each of the three read offsets makes a send fail with -16, but only one "read offset" line is
// logged across them.
TEST_F(HostedLayer, AReadOffsetOutsideTheRingDropsEventsUntilAFlush) {
    Window window;
    auto opened = open(window.id());
    UdAppHandle* app = &fake().apps.back();
    auto map = plat::SharedMemory::open(mapx::connection_map_name(opened[3]));
    auto& ring = *static_cast<mapx::ConnectionMap*>(map->data());
    for (std::uint32_t read : {1800u, 5000u, 0xFFFFFFFFu}) {
        ring.read = read;
        KntEvent event = motion(1);
        EXPECT_EQ(send(app, &event), -16);
    }
    EXPECT_EQ(std::count_if(fake().log.begin(), fake().log.end(),
                            [](const std::string& l) { return l.find("read offset") != l.npos; }),
              1);
    // Drains messages from the failed sends, so only the flush's message is counted below.
    window.take();
    // The flush resets both offsets to 0 and posts one message carrying the map index. Its lparam
    // ends in the 16-bit value the flush left at the start of the request area, which must be
    // nonzero. Sending works again afterwards.
    Reply flush = request(mapx::kFlushQueue, words({opened[1]}));
    ASSERT_EQ(flush.length, 2u);
    EXPECT_EQ(ring.read, 0u);
    EXPECT_EQ(ring.write, 0u);
    auto messages = window.take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wparam, static_cast<std::uint32_t>(opened[3]));
    std::uint16_t used = 0;
    std::memcpy(&used, request_area().data, sizeof used);
    EXPECT_NE(used, 0);
    EXPECT_EQ(messages[0].lparam, 0xFE0000u + used);
    KntEvent event = motion(2);
    EXPECT_EQ(send(app, &event), UD_OK);
}

// Two connections are opened, and the area's stamp is nonzero while the layer runs.
TEST_F(HostedLayer, ShutdownTellsEveryConnectedWindowAndClearsTheStamp) {
    Window a, b;
    auto first = open(a.id());
    auto second = open(b.id());
    EXPECT_NE(request_area().stamp, 0u);
    // Term is called directly here, and running is cleared so that TearDown does not call it
    // again.
    term();
    running = false;
    EXPECT_EQ(request_area().stamp, 0u);  // this view keeps the area alive
    std::vector<std::tuple<plat::Window, plat::MessageId, plat::WParam, plat::LParam>> seen;
    plat::Message m;
    while (plat::peek_message(m)) seen.emplace_back(m.window, m.message, m.wparam, m.lparam);
    const auto index = [](std::int32_t i) { return static_cast<plat::WParam>(i); };
    // The shutdown messages arrive in reverse order of opening, b before a, each carrying that
    // connection's map index.
    EXPECT_EQ(seen, (decltype(seen){{b.id(), message, index(second[3]), 0xFF0000u},
                                    {a.id(), message, index(first[3]), 0xFF0000u}}));
    EXPECT_TRUE(logged("mapxport: Kinetra 8.0 transport layer terminated\n"));
}

// Closing through the server posts one notice to the window. After that, sends report
// UD_BAD_HANDLE and a client close of the old token makes no service call.
TEST_F(HostedLayer, AnApplicationTheServerForgetsIsToldAndGetsNoMoreEvents) {
    Window window;
    auto opened = open(window.id());
    UdAppHandle* app = &fake().apps.back();
    closeHdl(app);
    auto messages = window.take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].lparam, 0xFF0000u);
    KntEvent event = motion(1);
    EXPECT_EQ(send(app, &event), UD_BAD_HANDLE);
    request(mapx::kClose, words({opened[1]}), false);  // its token is gone as well
    EXPECT_EQ(std::count(fake().calls.begin(), fake().calls.end(), "close 30"), 0);
}

}  // namespace
