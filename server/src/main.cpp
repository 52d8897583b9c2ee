// motiond: the background driver server, one per user.
#include "server.h"

int main(int argc, char** argv) {
    return motiond::run_server(argc, argv);
}
