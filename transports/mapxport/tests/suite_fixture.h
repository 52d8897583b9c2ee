// What the end-to-end tests of the shared-memory protocol share: a running driver on the
// simulated device, kntmon processes, and requests made through the client's request channel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "channel.h"
#include "devsim/runner.h"
#include "knt_test/server_fixture.h"
#include "mapx/codec.h"
#include "mapx/protocol.h"

namespace mapxport_test {

using server_test::ServerDir;

inline std::vector<std::string> lines_of(const knt_test::Process& process) {
    return server_test::lines_of(process.stdout_text());
}

// A driver directory with the real device layers, mapxport and the test user-interface layer,
// the simulator playing a 1400, and helpers for kntmon and for requests through the channel.
struct SuiteFixture : ::testing::Test {
    knt_test::IsolatedEnv env;
    ServerDir server{env};
    std::unique_ptr<devsim::Runner> sim;
    std::unique_ptr<knt_test::Process> driver;

    void SetUp() override {
        sim = std::make_unique<devsim::Runner>(env.root(), "1400");
        ASSERT_TRUE(sim->ready());
        server.add_real_device_layers();
        std::filesystem::create_symlink(knt_test::suite_dir() + "/UdTrans/mapxport.so",
                                        server.dir() + "/UdTrans/mapxport.so");
        server.add_test_layer("Velmo", "test_ui", "ui.so");
    }
    void TearDown() override {
        if (driver && driver->running()) {
            server.run({"-shutdown"});
            driver->wait();
        }
    }
    void start_driver() {
        driver = server.start({"-log", "-com", "1"});
        ASSERT_TRUE(server.wait_for_log("UdCtl: Transport DLL: mapxport.so -- enabled"))
            << server.log();
    }
    std::unique_ptr<knt_test::Process> monitor(const std::vector<std::string>& args = {}) {
        return std::make_unique<knt_test::Process>(knt_test::suite_dir() + "/kntmon", args);
    }
    // Plays motion until the monitor prints it, then one last marker; the number of lines up
    // to that marker (what follows is the test's own).
    std::size_t prime(const knt_test::Process& monitor) {
        EXPECT_TRUE(knt_test::wait_until([&] {
            sim->play("motion 7 7 7 7 7 7\n");
            return !lines_of(monitor).empty();
        }));
        sim->play("motion 9 9 9 9 9 9\n");
        std::size_t mark = 0;
        EXPECT_TRUE(knt_test::wait_until([&] {
            auto lines = lines_of(monitor);
            auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("tx=288 ") != std::string::npos;
            });
            mark = static_cast<std::size_t>(at - lines.begin()) + 1;
            return at != lines.end();
        })) << monitor.stdout_text();
        return mark;
    }
    std::vector<std::string> after(const knt_test::Process& monitor, std::size_t mark,
                                   std::size_t count) {
        std::vector<std::string> lines;
        knt_test::wait_until([&] {
            lines = lines_of(monitor);
            return lines.size() >= mark + count;
        });
        return std::vector<std::string>(
            lines.begin() + static_cast<long>(std::min(mark, lines.size())), lines.end());
    }
    static std::vector<std::uint8_t> words(std::initializer_list<std::int32_t> values) {
        std::vector<std::uint8_t> out(values.size() * 4);
        std::memcpy(out.data(), std::data(values), out.size());
        return out;
    }
    // An open request (113) for `window`, sent in the name of `process` (this one by default).
    static std::vector<std::uint8_t> open_request(plat::Window window, std::uint32_t process = 0) {
        mapx::OpenRequest open;
        open.name = "test";
        open.window = window;
        open.processId = process != 0 ? process : static_cast<std::uint32_t>(::getpid());
        return mapx::encode_open(open);
    }
    // The open reply to such a request.
    static mapx::OpenReply open(mxclient::Channel& channel, plat::Window window,
                                std::uint32_t process = 0) {
        mxclient::Reply reply;
        EXPECT_EQ(channel.call(mapx::kOpen, open_request(window, process), &reply), UD_OK);
        return mapx::decode_open_reply(std::span(reply.data.data(), reply.length))
            .value_or(mapx::OpenReply{-1, 0, 0, -1, 0});
    }
    static std::optional<mxclient::Channel> connect() {
        std::int32_t status = -1;
        auto channel = mxclient::Channel::connect(status);
        EXPECT_EQ(status, UD_OK);
        return channel;
    }
    // A request through the channel: the reply's code word and leading word.
    static std::pair<std::int32_t, std::int32_t> ask(mxclient::Channel& channel, std::int32_t code,
                                                     const std::vector<std::uint8_t>& data) {
        mxclient::Reply reply;
        EXPECT_EQ(channel.call(code, data, &reply), UD_OK);
        std::int32_t word = 0;
        if (reply.length >= 4) std::memcpy(&word, reply.data.data(), 4);
        return {reply.status, word};
    }
};

}  // namespace mapxport_test
