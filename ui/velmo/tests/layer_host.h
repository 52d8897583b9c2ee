// The test process as the layer's host: it runs from a suite folder of its own (a copy of the
// test program beside links to the built suite's locale folders and the layer), hands the
// layer a service table that records what the layer asks of the server, and calls the
// layer's exports as the server does.
#pragma once

#include <string>
#include <vector>

#include "knt/layers.h"

namespace velmo_test {

// Runs the tests from a suite folder of their own: the parent prepares it, runs the copy and
// returns its exit status; the copy (and a program already there) returns -1 and goes on.
int run_from_suite_folder(int argc, char** argv);

struct Host {
    std::vector<std::string> log;  // the layer's log lines
    std::vector<KntEvent> sent;    // events the layer sent through the server
    int beeps = 0;
    int rezeros = 0;
    int shutdowns = 0;
    int rate = 0;  // the last event rate passed to the server
    UdDeviceInfo device{};

    static Host& get();
    const UdCtlTable* table() const;
    bool logged(const std::string& part) const;
    std::size_t log_count(const std::string& part) const;
    void clear();
};

// The layer's exports.
struct Layer {
    VelmoInitFn init = nullptr;
    VelmoFilterFn filter = nullptr;
    VelmoSetModeFn setMode = nullptr;
    VelmoIsForegroundFn isForeground = nullptr;
    VelmoSetAppHdlFn setAppHdl = nullptr;
    VelmoCloseAppHdlFn closeAppHdl = nullptr;
    VelmoTermFn term = nullptr;

    static Layer& get();  // loaded from the suite folder's "Velmo/velmo.so" once
};

}  // namespace velmo_test
