#include "window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "limited_log.h"
#include "plat/ascii.h"
#include "plat/atomic_file.h"
#include "plat/handle.h"
#include "plat/runtime_dir.h"

namespace plat::detail {
namespace {

constexpr std::uint32_t kMaxNames = 0x4000;  // 0xC000 ... 0xFFFF
constexpr std::size_t kMaxNameTable = kMaxNames * 257;

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file's text; nullopt with `*error` the errno (0: longer than `limit`).
std::optional<std::string> read_at(int dir_fd, const std::string& name, std::size_t limit,
                                   int* error) {
    *error = 0;
    UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        *error = errno;
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit) return std::nullopt;
    }
    return text;
}

std::string random_hex(std::size_t bytes) {
    unsigned char raw[16] = {};
    if (::getrandom(raw, bytes, 0) != static_cast<ssize_t>(bytes)) {
        // Unique enough when the kernel has no entropy to give: the time and the address space.
        auto fallback = static_cast<unsigned long long>(::time(nullptr)) ^
                        reinterpret_cast<std::uintptr_t>(&raw);
        for (std::size_t i = 0; i < bytes; ++i)
            raw[i] = static_cast<unsigned char>(fallback >> (i % 8 * 8));
    }
    std::string text;
    char two[3];
    for (std::size_t i = 0; i < bytes; ++i) {
        std::snprintf(two, sizeof two, "%02x", raw[i]);
        text += two;
    }
    return text;
}

// Writes `text` to a new temporary file of the directory; its name, or empty on failure.
std::string write_temp(const RegistryDir& dir, std::string_view text) {
    std::string name = "t" + random_hex(8);
    UniqueFd fd(::openat(dir.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        set_last_error(errno);
        return {};
    }
    if (!write_all(fd.get(), text)) {
        set_last_error(errno);
        ::unlinkat(dir.fd(), name.c_str(), 0);
        return {};
    }
    return name;
}

// The next id of the user's counter file, never 0.
std::uint32_t next_id(const RegistryDir& dir) {
    UniqueFd fd(::openat(dir.fd(), "next-window", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX) != 0) {
        set_last_error(errno);
        return 0;
    }
    unsigned char bytes[4] = {};
    std::uint32_t id = 1;
    if (::pread(fd.get(), bytes, 4, 0) == 4)
        id = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
             (static_cast<std::uint32_t>(bytes[2]) << 16) |
             (static_cast<std::uint32_t>(bytes[3]) << 24);
    if (id == 0) id = 1;
    std::uint32_t next = id + 1 == 0 ? 1 : id + 1;
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(next >> (8 * i));
    if (::pwrite(fd.get(), bytes, 4, 0) != 4) {
        set_last_error(errno);
        return 0;
    }
    return id;
}

}  // namespace

std::shared_ptr<RegistryDir> RegistryDir::current() {
    static std::mutex mutex;
    static std::string cached_key;
    static std::shared_ptr<RegistryDir> cached;
    std::string key = runtime_dir_path();
    std::lock_guard lock(mutex);
    if (cached && key == cached_key) return cached;
    std::string error;
    std::string base = runtime_dir(&error);
    if (base.empty()) {
        std::fprintf(stderr, "kntplatform: no runtime directory: %s\n", error.c_str());
        set_last_error(EACCES);
        return nullptr;
    }
    std::string path = base + "/windows";
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        set_last_error(errno);
        return nullptr;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        std::fprintf(stderr, "kntplatform: %s is not a private directory of this user\n",
                     path.c_str());
        set_last_error(EACCES);
        return nullptr;
    }
    cached = std::make_shared<RegistryDir>(path, std::move(fd));
    cached_key = key;
    return cached;
}

std::string window_file(std::uint32_t window) {
    char name[16];
    std::snprintf(name, sizeof name, "w%08x", window);
    return name;
}

namespace {

LogLimit& unknown_window_log() {
    static LogLimit limit;
    return limit;
}

}  // namespace

std::optional<WindowRecord> read_window(const RegistryDir& dir, std::uint32_t window,
                                        Lookup* lookup) {
    Lookup ignored;
    Lookup& result = lookup ? *lookup : ignored;
    result = Lookup::absent;
    if (window == 0) return std::nullopt;
    int error = 0;
    auto text = read_at(dir.fd(), window_file(window), kMaxTitle + 1024, &error);
    // Only a missing file (or one that is no file, or no record) proves the window absent.
    if (!text && error != 0 && error != ENOENT && error != ELOOP && error != EISDIR) {
        result = Lookup::unknown;
        unknown_window_log().write("cannot read window " + window_file(window) + " (" +
                                   std::strerror(error) + "); it counts as still there");
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    auto record = parse_window_record(*text);
    if (record) result = Lookup::found;
    return record;
}

EndpointState endpoint_state(const RegistryDir& dir, std::string_view endpoint) {
    std::string name = std::string(endpoint) + ".lock";
    UniqueFd fd(::openat(dir.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // A missing lock file is an endpoint that ended: its owner removes the file last.
    if (!fd) return errno == ENOENT ? EndpointState::dead : EndpointState::unknown;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_GETLK, &probe) != 0) return EndpointState::unknown;
    return probe.l_type != F_UNLCK ? EndpointState::alive : EndpointState::dead;
}

std::optional<WindowRecord> live_window(const RegistryDir& dir, std::uint32_t window,
                                        Lookup* lookup) {
    auto record = read_window(dir, window, lookup);
    if (!record) return std::nullopt;
    // Only a lock proven free is a dead owner: a probe that failed (out of descriptors, no
    // access) counts the window as alive rather than delete another process's files.
    if (endpoint_state(dir, record->endpoint) != EndpointState::dead) return record;
    // The owner died without cleaning up: nobody will ever serve this window again.
    ::unlinkat(dir.fd(), window_file(window).c_str(), 0);
    ::unlinkat(dir.fd(), (record->endpoint + ".sock").c_str(), 0);
    ::unlinkat(dir.fd(), (record->endpoint + ".lock").c_str(), 0);
    if (lookup) *lookup = Lookup::absent;
    return std::nullopt;
}

std::uint32_t add_window(const RegistryDir& dir, const WindowRecord& record) {
    std::string temp = write_temp(dir, format_window_record(record));
    if (temp.empty()) return 0;
    std::uint32_t id = 0;
    for (int attempt = 0; attempt < 64 && id == 0; ++attempt) {
        std::uint32_t candidate = next_id(dir);
        if (candidate == 0) break;
        if (::linkat(dir.fd(), temp.c_str(), dir.fd(), window_file(candidate).c_str(), 0) == 0) {
            id = candidate;
        } else if (errno == EEXIST && !live_window(dir, candidate)) {
            // The id belonged to a dead window that is now cleared away; take the next one.
            continue;
        } else if (errno != EEXIST) {
            set_last_error(errno);
            break;
        }
    }
    ::unlinkat(dir.fd(), temp.c_str(), 0);
    if (id == 0 && last_error() == 0) set_last_error(EMFILE);
    return id;
}

// A new window takes its id with an exclusive link (add_window) so that it never replaces
// another window's file; a window's own file is replaced whole by the shared atomic writer.
bool replace_window(const RegistryDir& dir, std::uint32_t window, const WindowRecord& record) {
    std::string error;
    const FileStatus status = write_file_atomically(dir.path() + "/" + window_file(window),
                                                    format_window_record(record), 0600, &error);
    if (status == FileStatus::ok) return true;
    std::fprintf(stderr, "kntplatform: %s\n", error.c_str());
    set_last_error(status == FileStatus::access_denied ? EACCES : EIO);
    return false;
}

void remove_window(const RegistryDir& dir, std::uint32_t window) {
    ::unlinkat(dir.fd(), window_file(window).c_str(), 0);
}

std::optional<std::vector<std::uint32_t>> list_windows(const RegistryDir& dir) {
    std::vector<std::uint32_t> ids;
    int copy = ::dup(dir.fd());
    DIR* listing = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!listing) {
        const int error = errno;
        if (copy >= 0) ::close(copy);
        unknown_window_log().write("cannot list the windows (" + std::string(std::strerror(error)) +
                                   "); none counts as gone");
        set_last_error(error);
        return std::nullopt;
    }
    ::rewinddir(listing);
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name.size() != 9 || name[0] != 'w') continue;
        std::uint32_t id = 0;
        auto [end, ec] = std::from_chars(name.data() + 1, name.data() + 9, id, 16);
        if (ec == std::errc{} && end == name.data() + 9 && id != 0) ids.push_back(id);
    }
    ::closedir(listing);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::uint32_t register_name(const RegistryDir& dir, std::string_view name) {
    UniqueFd fd(::openat(dir.fd(), "messages", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX) != 0) {
        set_last_error(errno);
        return 0;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || static_cast<std::size_t>(info.st_size) > kMaxNameTable) {
        std::fprintf(stderr, "kntplatform: the message name table is damaged\n");
        set_last_error(EFBIG);
        return 0;
    }
    std::string table(static_cast<std::size_t>(info.st_size), '\0');
    if (::pread(fd.get(), table.data(), table.size(), 0) != static_cast<ssize_t>(table.size())) {
        set_last_error(EIO);
        return 0;
    }
    std::uint32_t index = 0;
    std::size_t pos = 0;
    while (pos < table.size()) {
        std::size_t end = table.find('\n', pos);
        if (end == std::string::npos) break;  // a torn last line is rewritten below
        if (ascii_iequal(std::string_view(table).substr(pos, end - pos), name))
            return 0xC000 + index;
        ++index;
        pos = end + 1;
    }
    if (index >= kMaxNames) {
        set_last_error(ENOSPC);
        return 0;
    }
    std::string line = std::string(name) + "\n";
    if (::pwrite(fd.get(), line.data(), line.size(), static_cast<off_t>(pos)) !=
            static_cast<ssize_t>(line.size()) ||
        ::ftruncate(fd.get(), static_cast<off_t>(pos + line.size())) != 0) {
        set_last_error(errno);
        return 0;
    }
    return 0xC000 + index;
}

Endpoint::~Endpoint() {
    if (!dir) return;
    listener.reset();
    ::unlinkat(dir->fd(), (name + ".sock").c_str(), 0);
    ::unlinkat(dir->fd(), (name + ".lock").c_str(), 0);
}

std::string socket_path(const RegistryDir& dir, std::string_view endpoint) {
    std::string path = dir.path() + "/" + std::string(endpoint) + ".sock";
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return {};
    return path;
}

std::unique_ptr<Endpoint> create_endpoint(std::shared_ptr<RegistryDir> dir) {
    auto endpoint = std::make_unique<Endpoint>();
    endpoint->name = "e" + std::to_string(::getpid()) + "-" + random_hex(8);
    std::string lock_name = endpoint->name + ".lock";
    endpoint->lock.reset(::openat(dir->fd(), lock_name.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!endpoint->lock) {
        set_last_error(errno);
        return nullptr;
    }
    endpoint->dir = dir;  // from here on the destructor removes the files
    struct flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    if (::fcntl(endpoint->lock.get(), F_OFD_SETLK, &hold) != 0) {
        set_last_error(errno);
        return nullptr;
    }
    std::string path = socket_path(*dir, endpoint->name);
    if (path.empty()) {
        std::fprintf(stderr, "kntplatform: runtime directory path too long for a socket: %s\n",
                     dir->path().c_str());
        set_last_error(ENAMETOOLONG);
        return nullptr;
    }
    endpoint->listener.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    if (!endpoint->listener ||
        ::bind(endpoint->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
            0 ||
        ::listen(endpoint->listener.get(), SOMAXCONN) != 0) {
        set_last_error(errno);
        return nullptr;
    }
    return endpoint;
}

}  // namespace plat::detail
