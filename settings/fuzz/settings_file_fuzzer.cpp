// Feeds arbitrary bytes to the settings store as the machine root's file. Reading must never
// crash; a file that reads must keep every key through a write of a new value.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plat/registry.h"
#include "regstore.h"

// The memory budget (-rss_limit_mb) is the reader's: AddressSanitizer's quarantine of freed
// blocks, 256 MB by default, would count against it as well, so it is kept small here.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

namespace {

std::string g_file;

// Each call reads the whole file again: a bounded walk keeps a large input to a few reads.
constexpr std::size_t kMaxWalked = 32;

// Key paths below `key`, depth first, at most kMaxWalked of them; false when the file could
// not be read.
bool walk(plat::RegKey key, const std::string& path, int depth, std::vector<std::string>* out) {
    std::string name;
    for (std::uint32_t i = 0; out->size() < kMaxWalked; ++i) {
        const plat::RegStatus status = plat::reg_enum_key(key, i, &name);
        if (status == plat::RegStatus::no_more_items) return true;
        if (status != plat::RegStatus::ok) return false;
        const std::string child = path.empty() ? name : path + "\\" + name;
        out->push_back(child);
        plat::UniqueRegKey sub;
        if (depth < 8 &&
            plat::reg_open_key(key, name, plat::RegAccess::read, sub.out()) ==
                plat::RegStatus::ok &&
            !walk(sub.get(), child, depth + 1, out))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/knt-settings-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    g_file = std::string(dir) + "/machine.reg";
    ::setenv("KINETRA_MACHINE_SETTINGS", g_file.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(g_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    int32_t port = 0, type = 0;
    char text[80];
    for (int32_t slot = 1; slot <= 4; ++slot)
        UdInitGetDevInfo(slot, &port, text, sizeof text, &type);
    UdLocaleInfo locale;
    UdInitGetCurrentLocale(&locale);
    char home[260], version[32];
    UdInitGetHomeDir(home, sizeof home, version, sizeof version);
    UdInitGetNumDevices();

    std::vector<std::string> before;
    if (!walk(plat::kRegLocalMachine, "", 0, &before) || before.empty()) return 0;
    {
        plat::UniqueRegKey key;
        if (plat::reg_open_key(plat::kRegLocalMachine, before.front(), plat::RegAccess::full,
                               key.out()) != plat::RegStatus::ok ||
            plat::reg_set_value(key.get(), "fuzz \"value\"%", "text\n%22") != plat::RegStatus::ok)
            std::abort();
    }
    std::vector<std::string> after;
    if (!walk(plat::kRegLocalMachine, "", 0, &after) || after != before) std::abort();
    return 0;
}
