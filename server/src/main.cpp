// motiond: the background driver server, one per user.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "server.h"

int main(int argc, char** argv) {
    try {
        // Lives as long as the process: the layers' threads may still run while it ends.
        static motiond::Server* server = new motiond::Server;
        return server->run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "motiond: stopped by an unexpected error: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "motiond: stopped by an unexpected error\n");
    }
    return EXIT_FAILURE;
}
