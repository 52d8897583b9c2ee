/*
 * Exported C entry point that runs the server and turns any escaping exception into a message on
 * standard error and EXIT_FAILURE.
 */
#include "server_entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "server.h"

extern "C" __attribute__((visibility("default"))) int MotiondServe(int argc, char** argv) {
    try {
        return motiond::run_server(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "motiond: stopped by an unexpected error: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "motiond: stopped by an unexpected error\n");
    }
    return EXIT_FAILURE;
}
