// UdFindExeName: the executable base name behind a process id.
#include <cstdint>
#include <cstring>
#include <string>

#include "knt/guarded.h"
#include "knt/layers.h"
#include "plat/process.h"

namespace {

// Whether this system tells the executables of processes at all; asked once.
bool process_information_available() {
    static const bool available =
        !plat::process_executable_path(plat::current_process_id()).empty();
    return available;
}

}  // namespace

KNT_EXPORT std::int32_t UdFindExeName(std::uint32_t processId, char* exeName) {
    return knt::guarded<std::int32_t>(1, [&] {
        if (!exeName || !process_information_available()) return 1;
        std::string name = plat::process_executable_name(processId);
        if (name.empty()) return 1;
        std::size_t length = std::min(name.size(), KNT_EXE_NAME_SIZE - 1);
        std::memcpy(exeName, name.data(), length);
        exeName[length] = '\0';
        return 0;
    });
}
