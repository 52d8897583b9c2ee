/*
 * Installs the signal handling lazily, once, on the first call to either public function: a
 * nonblocking pipe whose read end goes into the handle table as a waitable handle, and handlers
 * for SIGTERM, SIGINT and SIGHUP that write the signal's number as one byte. The handle wakes a
 * wait, and take_termination_signal then reads one byte and names the signal.
 */
#include "plat/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "handle_table.h"
#include "unique_fd.h"

namespace plat {
namespace {

// The handler's only work is one byte into a pipe: async-signal-safe, and it never blocks.
int g_write_end = -1;

// Restores errno because write may change it, and the interrupted code must see its own. With a
// full pipe the nonblocking write drops the byte instead of blocking.
void on_signal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(g_write_end, &byte, 1);
    errno = saved;
}

struct Installed {
    Handle handle = kNoHandle;
    int read_end = -1;
};

// On failure this returns an empty Installed (kNoHandle, read end -1). The static in installed()
// keeps that result, so installation is never retried.
Installed install() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        set_last_error(errno);
        return {};
    }
    const int read_end = ends[0];
    g_write_end = ends[1];  // kept for the life of the process
    const Handle handle = detail::insert_handle(
        std::make_shared<detail::DescriptorObject>(detail::UniqueFd(read_end)));
    struct sigaction action {};
    action.sa_handler = on_signal;
    // SA_RESTART makes system calls that the signal interrupts restart instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
    return {handle, read_end};
}

Installed& installed() {
    static Installed once = install();
    return once;
}

}  // namespace

Handle termination_signal_handle() {
    return installed().handle;
}

std::string_view take_termination_signal() {
    const int fd = installed().read_end;
    unsigned char byte = 0;
    // Each call takes one byte, so three queued signals need three calls. Empty when nothing is
    // queued or installation failed.
    if (fd < 0 || ::read(fd, &byte, 1) != 1) return {};
    switch (byte) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return {};
    }
}

}  // namespace plat
