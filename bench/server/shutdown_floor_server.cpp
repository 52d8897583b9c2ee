// The old server's side of the `motiond -shutdown` floor: a bare program that takes the
// listening socket as descriptor 3, says it is ready on standard output, then answers one
// request and ends.
#include <sys/socket.h>
#include <unistd.h>

int main() {
    const char ready = 'r';
    if (::write(1, &ready, 1) != 1) return 1;
    int connection = ::accept(3, nullptr, nullptr);
    char request;
    if (connection < 0 || ::recv(connection, &request, 1, 0) != 1) return 1;
    const char answer = 'a';
    return ::send(connection, &answer, 1, MSG_NOSIGNAL) == 1 ? 0 : 1;
}
