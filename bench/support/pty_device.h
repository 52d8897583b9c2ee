// What the benchmarks that drive the real server share: a monotonic clock, a raw
// pseudo-terminal, a simulated device answering the driver's queries on one, and clock stamps
// read from a FIFO.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "device.h"

namespace bench {

inline std::int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// A raw pseudo-terminal; `path` is the slave end's.
struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master);
        ::unlockpt(master);
        path = ::ptsname(master);
        slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
    void write(const std::string& bytes) const {
        [[maybe_unused]] auto n = ::write(master, bytes.data(), bytes.size());
    }
};

// The floors' reader loop, for a forked child: reads `fd` for ever and hands each line ended by
// a carriage return to `on_line(text, length)`. Only calls that are safe in the child of a
// threaded process.
template <typename OnLine>
[[noreturn]] void read_lines(int fd, OnLine on_line) {
    char pending[512];
    std::size_t used = 0;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, -1);
        ssize_t n = ::read(fd, pending + used, sizeof pending - used);
        if (n <= 0) continue;
        used += static_cast<std::size_t>(n);
        for (char* cr; (cr = static_cast<char*>(std::memchr(pending, '\r', used)));) {
            const auto length = static_cast<std::size_t>(cr - pending);
            on_line(pending, length);
            used -= length + 1;
            std::memmove(pending, cr + 1, used);
        }
        if (used == sizeof pending) used = 0;
    }
}

// A 1400 on a pseudo-terminal linked as com1 of `ports`, answering the driver's queries from a
// thread.
class PtyDevice {
  public:
    explicit PtyDevice(const std::string& ports) {
        ::symlink(pty_.path.c_str(), (ports + "/com1").c_str());
        responder_ = std::thread([this] { answer_queries(); });
    }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;
    ~PtyDevice() {
        stop_ = true;
        responder_.join();
    }
    void write(const std::string& bytes) const { pty_.write(bytes); }

  private:
    void answer_queries() {
        const devsim::Model model = *devsim::model_by_name("1400");
        std::string pending;
        while (!stop_) {
            pollfd pfd{pty_.master, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            char buffer[256];
            ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
            if (n <= 0) continue;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
                pty_.write(devsim::answer(model, pending.substr(0, cr)));
                pending.erase(0, cr + 1);
            }
        }
    }
    Pty pty_;
    std::atomic<bool> stop_{false};
    std::thread responder_;
};

// The next clock stamp written into the FIFO `fd`; nothing within 5 s gives none.
inline std::optional<std::int64_t> read_stamp(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 5000) <= 0) return std::nullopt;
    std::int64_t ns = 0;
    if (::read(fd, &ns, sizeof ns) != sizeof ns) return std::nullopt;
    return ns;
}

}  // namespace bench
