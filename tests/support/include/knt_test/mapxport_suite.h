// What the end-to-end tests over the shared-memory transport share: a running driver on the
// simulated device, kntmon processes, and requests made through the client's request channel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel.h"
#include "devsim/runner.h"
#include "knt_test/server_fixture.h"
#include "mapx/codec.h"
#include "mapx/protocol.h"

namespace mapxport_test {

using server_test::ServerDir;

std::vector<std::string> lines_of(const knt_test::Process& process);

// A driver directory with the real device layers, mapxport and the test user-interface layer,
// the simulator playing a 1400, and helpers for kntmon and for requests through the channel.
struct SuiteFixture : ::testing::Test {
    knt_test::IsolatedEnv env;
    ServerDir server{env};
    std::unique_ptr<devsim::Runner> sim;
    std::unique_ptr<knt_test::Process> driver;

    void SetUp() override;
    void TearDown() override;
    void start_driver();
    std::unique_ptr<knt_test::Process> monitor(const std::vector<std::string>& args = {});
    // Plays motion until the monitor prints it, then one last marker; the number of lines up
    // to that marker (what follows is the test's own).
    std::size_t prime(const knt_test::Process& monitor);
    std::vector<std::string> after(const knt_test::Process& monitor, std::size_t mark,
                                   std::size_t count);
    static std::vector<std::uint8_t> words(std::initializer_list<std::int32_t> values);
    // An open request (113) for `window`, sent in the name of `process` (this one by default).
    static std::vector<std::uint8_t> open_request(plat::Window window, std::uint32_t process = 0);
    // The open reply to such a request.
    static mapx::OpenReply open(mxclient::Channel& channel, plat::Window window,
                                std::uint32_t process = 0);
    static std::optional<mxclient::Channel> connect();
    // A request through the channel: the reply's code word and leading word.
    static std::pair<std::int32_t, std::int32_t> ask(mxclient::Channel& channel, std::int32_t code,
                                                     const std::vector<std::uint8_t>& data);
};

}  // namespace mapxport_test
