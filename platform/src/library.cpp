/*
 * Wraps the dynamic loader and answers questions about the running program's files. `load` opens a
 * shared library with every symbol bound at once and kept out of the global namespace. The
 * move-only `Library` owns that handle, hands out symbols from it, and closes it on `unload` or
 * destruction. Free functions find the module holding an address, and the path and directory of
 * the executable. Failures give empty results and record an error code through `set_last_error`.
 */
#include "plat/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "plat/handle.h"

namespace plat {

Library Library::load(const std::string& path, std::string* error) {
    Library library;
    // The loader takes an empty name for the running program itself: never a library.
    if (path.empty()) {
        if (error) *error = "no library file named";
        set_last_error(ENOENT);
        return library;
    }
    // Clears any earlier loader message, so that the one read after a failed `dlopen` belongs to
    // this call.
    dlerror();
    library.handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle_) {
        const char* message = dlerror();
        // `dlerror` can return null, so a message built from the path stands in for it.
        if (error) *error = message ? message : path + ": cannot be loaded";
        // Every failure to open is reported as ENOENT, whatever the loader's own reason.
        set_last_error(ENOENT);
        return library;
    }
    library.path_ = path;
    return library;
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        // Closes the handle this object held before taking the other's; without it that library
        // would stay open.
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

Library::~Library() {
    unload();
}

void* Library::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

void Library::unload() {
    // After this the object is empty, so a second call, or a destructor after a move, closes
    // nothing.
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

std::string module_path(const void* address) {
    Dl_info info{};
    // `dladdr` returns 0 for an address in no loaded module; a null address or an empty file name
    // also gives an empty string.
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    // The main program is reported by the name it was started with: resolve it.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(info.dli_fname, nullptr),
                                                         &std::free);
    // `realpath` with a null buffer allocates the result, freed by the `unique_ptr`; when it
    // fails, the name as reported is returned.
    return resolved ? resolved.get() : info.dli_fname;
}

std::string executable_path() {
    // `readlink` writes no terminating zero. A result that fills the whole buffer may be cut
    // short, so it counts as too long. A result of 0 bytes also gives ENAMETOOLONG.
    std::string path(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) {
        set_last_error(n < 0 ? errno : ENAMETOOLONG);
        return {};
    }
    path.resize(static_cast<std::size_t>(n));
    return path;
}

std::string executable_dir() {
    std::string path = executable_path();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // For "/usr/bin/app" this gives "/usr/bin"; for "/app" the slash is at 0 and the result is
    // "/". A failed `executable_path` gives an empty string, which has no slash.
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

}  // namespace plat
