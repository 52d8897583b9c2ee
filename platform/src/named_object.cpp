/*
 * Checks an object name and builds its path inside the runtime directory, setting the last error
 * to EINVAL for a bad name and to EACCES when no runtime directory is available.
 */
#include "named_object.h"

#include <cerrno>

#include "plat/handle.h"
#include "plat/runtime_dir.h"

namespace plat::detail {

bool valid_object_name(std::string_view name) {
    if (name.empty() || name.size() > 200) return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/') return false;
    }
    return true;
}

std::string object_path(std::string_view kind, std::string_view name) {
    if (!valid_object_name(name)) {
        set_last_error(EINVAL);
        return {};
    }
    std::string dir = runtime_dir();
    if (dir.empty()) {
        set_last_error(EACCES);
        return {};
    }
    // Kind and name are joined with no separator between them: kind "mutexmap-" and name "a" give
    // <dir>/mutexmap-a.
    std::string path = dir + "/";
    path.append(kind);
    path.append(name);
    return path;
}

}  // namespace plat::detail
