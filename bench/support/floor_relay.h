// The floor of the event path as users run it: the same packet on a second pseudo-terminal, a
// reader process that copies it into shared memory and wakes a consumer process through a
// SOCK_SEQPACKET socket, and the consumer, which writes the monotonic clock into a FIFO once
// it has the record. The reader stands for the driver, the consumer for the application.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "pty_device.h"

namespace bench {

class FloorRelay {
  public:
    // `fifo`: a path for the consumer's stamps.
    explicit FloorRelay(const std::string& fifo) {
        ::mkfifo(fifo.c_str(), 0600);
        stamps_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        auto* shared = static_cast<std::uint8_t*>(
            ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
        reader_ = ::fork();
        if (reader_ == 0) {
            read_lines(line_.slave, [&](const char* text, std::size_t length) {
                std::memcpy(shared, text, std::min<std::size_t>(length, 48));
                char wake = 1;
                [[maybe_unused]] auto sent = ::send(pair[0], &wake, 1, 0);
            });
        }
        consumer_ = ::fork();
        if (consumer_ == 0) {
            for (;;) {
                pollfd pfd{pair[1], POLLIN, 0};
                ::poll(&pfd, 1, -1);
                char wake = 0;
                if (::recv(pair[1], &wake, 1, 0) != 1) continue;
                std::uint8_t record[48];
                std::memcpy(record, shared, sizeof record);
                asm volatile("" : : "r"(record) : "memory");  // the copy is not optimised away
                const std::int64_t now = now_ns();
                [[maybe_unused]] auto n = ::write(stamps_, &now, sizeof now);
            }
        }
        ::close(pair[0]);
        ::close(pair[1]);
    }
    FloorRelay(const FloorRelay&) = delete;
    FloorRelay& operator=(const FloorRelay&) = delete;
    ~FloorRelay() {
        for (pid_t pid : {reader_, consumer_}) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(stamps_);
    }
    void write(const std::string& bytes) const { line_.write(bytes); }
    int stamps() const { return stamps_; }
    pid_t reader() const { return reader_; }  // the driver's counterpart

  private:
    Pty line_;
    int stamps_ = -1;
    pid_t reader_ = -1, consumer_ = -1;
};

}  // namespace bench
