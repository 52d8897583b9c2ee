// A client that stops in the middle of a request, for the tests that kill it there:
//   stuck_client hold      takes "KinetraAppLock" and leaves half a request in the area
//   stuck_client pending   takes the lock, asks for the version check (a reply wanted) and
//                          pokes the driver, but never waits for the answer
// It prints "stuck" once there, then waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "mapx/protocol.h"
#include "plat/mutex.h"
#include "plat/semaphore.h"
#include "plat/shared_memory.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view mode = argv[1];
    auto area = plat::SharedMemory::open(mapx::kRequestAreaName, sizeof(mapx::RequestArea));
    plat::Handle lock = plat::create_mutex(mapx::kClientLock);
    plat::Handle poke = plat::open_semaphore(mapx::kDriverPoke);
    if (!area || lock == plat::kNoHandle || poke == plat::kNoHandle) return 1;
    if (plat::lock_mutex(lock, 5000) == plat::LockResult::timeout) return 1;
    auto& request = *static_cast<mapx::RequestArea*>(area->data());
    const std::int32_t version[] = {mapx::kProtocolMajor, mapx::kProtocolMinor};
    std::memcpy(request.data, version, sizeof version);
    request.code = mapx::kVersionCheck;
    if (mode == "pending") {
        request.length = sizeof version;
        request.replyWanted = 1;
        plat::release_semaphore(poke);
    } else {
        request.length = 4;  // half of it
    }
    std::puts("stuck");
    std::fflush(stdout);
    for (;;) ::pause();
}
