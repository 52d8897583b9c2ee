// The floor of `motiond -shutdown`: a bare program that connects to a Unix socket, asks the
// process behind it to end, waits for the answer and returns once the connection hangs up.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    const char request = 'q';
    if (::send(fd, &request, 1, MSG_NOSIGNAL) != 1) return 1;
    char answer;
    if (::recv(fd, &answer, 1, 0) != 1) return 1;
    pollfd pfd{fd, POLLIN | POLLRDHUP, 0};
    ::poll(&pfd, 1, -1);
    return ::recv(fd, &answer, 1, 0) == 0 ? 0 : 1;
}
