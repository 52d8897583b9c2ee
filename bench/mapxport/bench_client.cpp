// The application side of the shared-memory benchmarks: connects through mxappdll with an
// exclusive grab, prints "ready", then takes events with MxGetEvent from its window's messages.
//   bench_client STAMPS latency   writes the monotonic clock (int64 ns) to STAMPS as soon as
//                                 MxGetEvent has returned each event
//   bench_client STAMPS poll      the same without a window: waits for MxEventFd with poll(2)
//                                 and stamps as soon as MxNextEvent has returned each event
//   bench_client STAMPS count N   after N events writes the clock and its own CPU time (ns)
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mxappdll.h"
#include "plat/message.h"
#include "plat/window.h"

namespace {

std::int64_t clock_ns(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void stamp(int stamps) {
    const std::int64_t now = clock_ns(CLOCK_MONOTONIC);
    [[maybe_unused]] auto n = ::write(stamps, &now, sizeof now);
}

int poll_loop(int stamps) {
    if (MxInitialize() != MX_OK) return 1;
    MxOpenData open{};
    MxOpenWinInit(&open, 0);
    const MxHandle handle = MxOpen("bench", -1, 0, 1, &open);
    if (handle == 0 || MxGrabDevice(handle, 1) != MX_OK) return 1;
    std::puts("ready");
    std::fflush(stdout);
    pollfd ready{MxEventFd(handle), POLLIN, 0};
    MxEvent event{};
    for (;;) {
        if (::poll(&ready, 1, -1) < 0) continue;
        std::int32_t status;
        while ((status = MxNextEvent(handle, &event)) == MX_IS_EVENT) stamp(stamps);
        if (status != MX_OK) return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int stamps = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    const bool latency = std::strcmp(argv[2], "latency") == 0;
    const bool polling = std::strcmp(argv[2], "poll") == 0;
    const long long wanted = argc > 3 ? std::atoll(argv[3]) : 0;
    if (stamps < 0 || (!latency && !polling && wanted <= 0)) return 2;
    if (polling) return poll_loop(stamps);
    plat::register_window_class("Kinetra Bench Client", plat::default_window_proc);
    const plat::Window window = plat::create_window("Kinetra Bench Client", "bench");
    if (MxInitialize() != MX_OK) return 1;
    MxOpenData open{};
    MxOpenWinInit(&open, window);
    const MxHandle handle = MxOpen("bench", -1, 0, 1, &open);
    if (handle == 0 || MxGrabDevice(handle, 1) != MX_OK) return 1;
    std::puts("ready");
    std::fflush(stdout);

    plat::Message message;
    MxMessageData data{};
    MxEvent event{};
    long long received = 0;
    while (plat::get_message(message)) {
        MxGetEventWinInit(&data, message.message, message.wparam, message.lparam);
        if (MxGetEvent(handle, 0, &data, &event) != MX_IS_EVENT) continue;
        const std::int64_t now = clock_ns(CLOCK_MONOTONIC);
        if (latency) {
            [[maybe_unused]] auto n = ::write(stamps, &now, sizeof now);
        } else if (++received == wanted) {
            const std::int64_t report[2] = {now, clock_ns(CLOCK_PROCESS_CPUTIME_ID)};
            [[maybe_unused]] auto n = ::write(stamps, report, sizeof report);
            received = 0;
        }
    }
    return 0;
}
