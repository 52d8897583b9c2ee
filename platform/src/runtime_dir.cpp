/*
 * Chooses a per-user directory for runtime files and ensures it exists as a directory owned by the
 * calling user with no group or other access. The path comes from an explicit variable, then the
 * XDG runtime directory, then a /tmp name carrying the user id.
 */
#include "plat/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

std::string runtime_dir_path() {
    // Empty variables count as unset and fall through to the next choice.
    if (const char* dir = std::getenv("KINETRA_RUNTIME_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        return std::string(xdg) + "/kinetra";
    return "/tmp/kinetra-" + std::to_string(::getuid());
}

std::string runtime_dir(std::string* error) {
    std::string path = runtime_dir_path();
    // An existing path passes here; the checks below decide whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = path + ": " + std::strerror(errno);
        return {};
    }
    struct stat info {};
    // lstat does not follow links, so a symlink at the path fails the directory check.
    if (::lstat(path.c_str(), &info) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(info.st_mode)) {
        if (error) *error = path + ": not a directory";
        return {};
    }
    if (info.st_uid != ::getuid()) {
        if (error) *error = path + ": owned by another user";
        return {};
    }
    if ((info.st_mode & 077) != 0) {
        if (error) *error = path + ": open to other users (mode must be 0700)";
        return {};
    }
    return path;
}

}  // namespace plat
