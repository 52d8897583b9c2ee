// The floor of the start-up benchmark: a bare program that opens the port named on its
// command line, makes it raw, asks the device to identify itself and reads until the whole
// identification (81 bytes from "1 Gyrovista 1400 VXT" on) has come. Exit 0 when it has.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios raw{};
    if (fd < 0 || ::tcgetattr(fd, &raw) != 0) return 1;
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    ::tcflush(fd, TCIFLUSH);  // what an earlier user of the line left unread
    if (::write(fd, "\"\r", 2) != 2) return 1;
    const std::string text = "1 Gyrovista 1400 VXT";
    std::string seen;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 5000) <= 0) return 1;
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) seen.append(chunk, static_cast<std::size_t>(n));
        const auto at = seen.find(text);
        if (at != std::string::npos && seen.size() - at >= 81) return 0;
    }
}
