/*
 * Builds the end-to-end fixture around a simulated device. SetUp starts the simulator and lays out
 * the driver directory, start_driver launches motiond and waits until the mapxport transport
 * reports itself enabled, and TearDown shuts down a driver that still runs. Tests start kntmon
 * with monitor, call prime to learn where their own output begins, and read that output with
 * after. connect, open and ask send requests through the client channel, and words packs their
 * payloads.
 */
#include "knt_test/mapxport_suite.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace mapxport_test {

std::vector<std::string> lines_of(const knt_test::Process& process) {
    return server_test::lines_of(process.stdout_text());
}

void SuiteFixture::SetUp() {
    // The simulator is rooted in the isolated tree and plays model "1400"; SetUp stops at once if
    // it is not ready.
    sim = std::make_unique<devsim::Runner>(env.root(), "1400");
    ASSERT_TRUE(sim->ready());
    server.add_real_device_layers();
    // The real transport is linked from the suite folder, while the test UI layer below is copied
    // by add_test_layer.
    std::filesystem::create_symlink(knt_test::suite_dir() + "/UdTrans/mapxport.so",
                                    server.dir() + "/UdTrans/mapxport.so");
    server.add_test_layer("Velmo", "test_ui", "ui.so");
}

void SuiteFixture::TearDown() {
    if (driver && driver->running()) {
        // Shutdown goes through a second motiond run with -shutdown, and the first driver is then
        // waited for so it does not outlive the fixture.
        server.run({"-shutdown"});
        driver->wait();
    }
}

void SuiteFixture::start_driver() {
    driver = server.start({"-log", "-com", "1"});
    ASSERT_TRUE(server.wait_for_log("UdCtl: Transport DLL: mapxport.so -- enabled"))
        << server.log();
}

std::unique_ptr<knt_test::Process> SuiteFixture::monitor(const std::vector<std::string>& args) {
    return std::make_unique<knt_test::Process>(knt_test::suite_dir() + "/kntmon", args);
}

std::size_t SuiteFixture::prime(const knt_test::Process& monitor) {
    // Motion is replayed on every poll because motion played before kntmon listens prints nothing;
    // the loop ends at the first printed line.
    EXPECT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 7 7 7 7 7 7\n");
        return !lines_of(monitor).empty();
    }));
    // A different motion serves as a marker: every line up to and including the first one
    // containing "tx=288 " belongs to priming.
    sim->play("motion 9 9 9 9 9 9\n");
    std::size_t mark = 0;
    EXPECT_TRUE(knt_test::wait_until([&] {
        auto lines = lines_of(monitor);
        auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("tx=288 ") != std::string::npos;
        });
        // Example: a marker at index 4 gives mark 5, so the test's own lines start at index 5.
        mark = static_cast<std::size_t>(at - lines.begin()) + 1;
        return at != lines.end();
    })) << monitor.stdout_text();
    return mark;
}

std::vector<std::string> SuiteFixture::after(const knt_test::Process& monitor, std::size_t mark,
                                             std::size_t count) {
    std::vector<std::string> lines;
    // After a timeout the lines read so far are still returned, so the result can hold fewer than
    // count lines; it can also hold more.
    knt_test::wait_until([&] {
        lines = lines_of(monitor);
        return lines.size() >= mark + count;
    });
    // min keeps the start inside the vector when mark lies beyond the lines read.
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(mark, lines.size())),
                                    lines.end());
}

std::vector<std::uint8_t> SuiteFixture::words(std::initializer_list<std::int32_t> values) {
    std::vector<std::uint8_t> out(values.size() * 4);
    // Values are copied in host byte order, four bytes each, so {1, 2} gives eight bytes.
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

std::vector<std::uint8_t> SuiteFixture::open_request(plat::Window window, std::uint32_t process) {
    mapx::OpenRequest open;
    open.name = "test";
    open.window = window;
    // A process of 0 stands for this test process's own id.
    open.processId = process != 0 ? process : static_cast<std::uint32_t>(::getpid());
    return mapx::encode_open(open);
}

mapx::OpenReply SuiteFixture::open(mxclient::Channel& channel, plat::Window window,
                                   std::uint32_t process) {
    mxclient::Reply reply;
    EXPECT_EQ(channel.call(mapx::kOpen, open_request(window, process), &reply), UD_OK);
    // A reply that cannot be decoded yields a fallback whose first and fourth fields are -1.
    return mapx::decode_open_reply(std::span(reply.data.data(), reply.length))
        .value_or(mapx::OpenReply{-1, 0, 0, -1, 0});
}

std::optional<mxclient::Channel> SuiteFixture::connect() {
    std::int32_t status = -1;
    auto channel = mxclient::Channel::connect(status);
    EXPECT_EQ(status, UD_OK);
    return channel;
}

std::pair<std::int32_t, std::int32_t> SuiteFixture::ask(mxclient::Channel& channel,
                                                        std::int32_t code,
                                                        const std::vector<std::uint8_t>& data) {
    mxclient::Reply reply;
    EXPECT_EQ(channel.call(code, data, &reply), UD_OK);
    std::int32_t word = 0;
    // A reply shorter than four bytes leaves the leading word at 0.
    if (reply.length >= 4) std::memcpy(&word, reply.data.data(), 4);
    return {reply.status, word};
}

}  // namespace mapxport_test
