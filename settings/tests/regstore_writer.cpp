// regstore_writer ID COUNT: writes COUNT values of its own into both settings roots, through
// the store's entry points; the exit code is the number of calls that failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/registry.h"
#include "regstore.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: regstore_writer ID COUNT\n");
        return 255;
    }
    const std::string id = argv[1];
    const int count = std::atoi(argv[2]);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const std::string tag = id + "_" + std::to_string(i);
        std::string application = "app" + tag + ".exe";
        if (UdInitSetCurrentConfigEx(application.data(), ("cfg" + tag + ".scg").c_str(), "u") != 0)
            ++failures;
        UdRegKey key = 0;
        if (UdInitCreateKntKey(UD_REG_LOCAL_MACHINE, &key) != 0 ||
            UdInitSetValue(key, ("w" + tag).c_str(), tag.c_str()) != 0)
            ++failures;
        plat::reg_close_key(key);
    }
    return failures > 254 ? 254 : failures;
}
