// A stand-in for the server's service table, for hosting mapxport.so inside a test process: it
// records the log lines and the calls the layer makes, and opens applications of its own.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "knt/layers.h"

namespace mapxport_test {

// The state behind the table's functions, reached through fake(); tests reset it by assigning an
// empty FakeServer.
struct FakeServer {
    std::vector<std::string> log;
    std::vector<std::string> calls;
    // A deque keeps earlier elements in place when one is appended, so handles already returned by
    // UdCtlOpen stay valid.
    std::deque<UdAppHandle> apps;  // stable addresses
    // Written to *status by every open; refuseOpen makes the open return nullptr after that status
    // is written.
    std::int32_t openStatus = UD_OK;
    bool refuseOpen = false;
    UdCtlTable table{};
};

inline FakeServer& fake() {
    static FakeServer instance;
    return instance;
}

// Each entry is a lambda without captures, so it converts to the table's function pointers; the
// entries that record a call each push one text line onto calls.
inline UdCtlTable fake_table() {
    UdCtlTable t{};
    t.UdCtlLog = [](const char* text) { fake().log.push_back(text); };
    t.UdCtlOpen = [](const char* name, std::int32_t mode, UdConnectRequest* request,
                     std::int32_t protocol, std::int32_t* status) -> UdAppHandle* {
        // The request is read here, so it must not be null.
        fake().calls.push_back("open " + std::string(name) + " " + std::to_string(mode) + " " +
                               std::to_string(request->window) + " " + std::to_string(protocol));
        *status = fake().openStatus;
        if (fake().refuseOpen) return nullptr;
        // The new application keeps a copy of the request and is marked valid.
        UdAppHandle& app = fake().apps.emplace_back();
        app.valid = 1;
        app.request = *request;
        return &app;
    };
    t.UdCtlClose = [](UdAppHandle*, std::int32_t protocol) {
        fake().calls.push_back("close " + std::to_string(protocol));
        return std::int32_t{UD_OK};
    };
    t.UdCtlBeep = [](const char* pattern) {
        fake().calls.push_back("beep " + std::string(pattern));
        return std::int32_t{UD_OK};
    };
    t.UdCtlGetDeviceInfo = [](UdDeviceInfo* info) {
        *info = UdDeviceInfo{};
        info->deviceType = KNT_DEVICE_NOVA;
        info->numButtons = 12;
        info->numDof = 6;
        info->canBeep = 1;
        // Copies four characters with no terminator; the rest of firmware stays zero from the
        // reset above.
        std::string("3.06").copy(info->firmware, 4);
        return std::int32_t{UD_OK};
    };
    t.UdCtlGrabDevice = [](UdAppHandle*, std::int32_t mode, std::uint32_t protocol) {
        fake().calls.push_back("grab " + std::to_string(mode) + " " + std::to_string(protocol));
        return std::int32_t{UD_OK};
    };
    t.UdCtlOutOfBand = [](void*) { return std::int32_t{UD_OK}; };
    t.UdCtlReleaseDevice = [](UdAppHandle*, std::uint32_t) {
        fake().calls.push_back("release");
        return std::int32_t{UD_OK};
    };
    t.UdCtlRezero = [] {
        fake().calls.push_back("rezero");
        return std::int32_t{UD_OK};
    };
    t.UdCtlSetUIMode = [](UdAppHandle*, std::int32_t mode) {
        fake().calls.push_back("mode " + std::to_string(mode));
        return std::int32_t{UD_OK};
    };
    t.UdCtlSendEvent = [](KntEvent*) { return std::int32_t{UD_OK}; };
    t.UdCtlShutdown = [] { fake().calls.push_back("shutdown"); };
    t.UdCtlSetFlags = [](std::int32_t*) {};
    return t;
}

}  // namespace mapxport_test
