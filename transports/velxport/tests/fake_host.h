// A host for the transport's logic that plays the desktop and the server: live windows and
// their processes, the foreground process, and a record of what is posted and called.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transport_core.h"

namespace velx::test {

// Message ids the core is built with in these tests; name() turns the first four into words for
// the recorded posts, and a post under any other id is recorded as "?".
constexpr velx::MessageIds kIds{0xC001, 0xC002, 0xC003, 0xC004, 0xC005};

class FakeHost final : public velx::Host {
  public:
    // A window missing from this map counts as gone: post refuses it, send_text reports failure
    // and window_process answers process 0.
    std::map<std::uint32_t, std::uint32_t> windows;  // live window -> process
    std::uint32_t foreground = 0;
    std::vector<std::string> posts, logs, texts, calls;
    // Connections are handed out in order, and close and grab record a connection by its index
    // here, so the first one opened is 0.
    UdAppHandle apps[8]{};
    std::size_t opened = 0;
    bool refuseOpen = false;

    velx::PostResult post(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                          std::uint32_t lparam) override {
        if (!windows.contains(window)) return velx::PostResult::window_gone;
        char line[64];
        // Recorded as "window name wparam lparam", with both words as eight hex digits, which is
        // the form the tests' expected lines use.
        std::snprintf(line, sizeof line, "%u %s %08X %08X", window, name(message), wparam, lparam);
        posts.push_back(line);
        return velx::PostResult::posted;
    }
    bool send_text(std::uint32_t window, std::string_view text) override {
        // The text is recorded even for a dead window; only the return value tells the caller that
        // it did not arrive.
        texts.push_back(std::to_string(window) + " " + std::string(text));
        return windows.contains(window);
    }
    std::uint32_t foreground_process() override { return foreground; }
    std::uint32_t window_process(std::uint32_t window) override {
        auto it = windows.find(window);
        return it == windows.end() ? 0 : it->second;
    }
    std::string window_title(std::uint32_t window) override {
        // Window 99 has a 400-character title and every other window an empty one, so tests can
        // check both a cut title and a connection opened under the name "Unknown".
        return window == 99 ? std::string(400, 'T') : "";
    }
    void log(const std::string& line) override { logs.push_back(line); }
    UdAppHandle* open(const std::string& name, std::uint32_t window) override {
        // Only the first eight characters of the name are kept, so a long title shows up as its
        // prefix.
        calls.push_back("open " + name.substr(0, 8) + " " + std::to_string(window));
        // Returns null while refuseOpen is set or once all eight handles are taken.
        return refuseOpen || opened == 8 ? nullptr : &apps[opened++];
    }
    void close(UdAppHandle* app) override {
        calls.push_back("close " + std::to_string(app - apps));
    }
    void grab(UdAppHandle* app, std::int32_t mode) override {
        calls.push_back("grab " + std::to_string(app - apps) + " " + std::to_string(mode));
    }
    std::int32_t beep(const std::string& pattern) override {
        calls.push_back("beep " + pattern);
        // Only the pattern "bad" fails.
        return pattern == "bad" ? UD_ERROR : UD_OK;
    }
    void rezero() override { calls.push_back("rezero"); }

    // Returns every post so far and leaves the list empty, so the next check sees only new posts.
    std::vector<std::string> take_posts() { return std::exchange(posts, {}); }

  private:
    static const char* name(std::uint32_t message) {
        switch (message) {
            case 0xC001:
                return "motion";
            case 0xC002:
                return "zero";
            case 0xC003:
                return "button";
            case 0xC004:
                return "status";
            default:
                return "?";
        }
    }
};

}  // namespace velx::test
