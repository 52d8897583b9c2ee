/*
 * Picks the per-user config folder: an absolute XDG_CONFIG_HOME plus "/kinetra", otherwise HOME,
 * or the password entry's home, plus "/.config/kinetra"; empty when no home is found.
 */
#include "plat/user_config.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace plat {

std::string user_config_dir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/kinetra";
    std::string home;
    if (const char* value = std::getenv("HOME")) home = value;
    if (home.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    if (home.empty()) return {};
    return home + "/.config/kinetra";
}

}  // namespace plat
