#include "plat/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "named_object.h"
#include "plat/handle.h"
#include "unique_fd.h"

// Liveness: every holder keeps a shared open-file-description lock on byte 0 of a holder file
// in the runtime directory. A process that can turn its own shared lock into an exclusive one
// is the only holder, so any object of that name is stale. The kernel drops the locks of a
// process that dies.
namespace plat {
namespace {

bool set_lock(int fd, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// "/kinetra-<uid>-<runtime directory hash>-<name>": per user and per runtime directory.
std::string shm_name(const std::string& holder_path, std::string_view name) {
    std::string_view dir = holder_path;
    dir = dir.substr(0, dir.rfind('/'));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : dir) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    std::string text = "/kinetra-" + std::to_string(::getuid()) + "-" + hex + "-";
    text.append(name);
    return text;
}

enum class Mode { create, open };

struct Opened {
    detail::UniqueFd object;
    bool existed = false;
};

// With the holder file's read lock held: the object's descriptor, made afresh when stale.
bool open_object(const std::string& name, int holder, Mode mode, std::size_t size, Opened& out) {
    bool alone = set_lock(holder, F_WRLCK, false);  // atomic upgrade, never waits
    if (alone) {
        ::shm_unlink(name.c_str());  // stale or missing
        if (mode == Mode::open) {
            set_lock(holder, F_RDLCK, false);
            set_last_error(ENOENT);
            return false;
        }
        out.object.reset(::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        int error = errno;
        set_lock(holder, F_RDLCK, false);
        if (!out.object) {
            set_last_error(error);
            return false;
        }
        out.existed = false;
    } else {
        // Another holder lives; it may have lost the object to an outside unlink.
        int flags = O_RDWR | O_CLOEXEC | (mode == Mode::create ? O_CREAT : 0);
        out.object.reset(::shm_open(name.c_str(), flags, 0600));
        if (!out.object) {
            set_last_error(errno);
            return false;
        }
        out.existed = true;
    }
    struct stat info {};
    if (::fstat(out.object.get(), &info) != 0) {
        set_last_error(errno);
        return false;
    }
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        set_last_error(EACCES);
        return false;
    }
    auto current = static_cast<std::size_t>(info.st_size);
    if (size > current && ::ftruncate(out.object.get(), static_cast<off_t>(size)) != 0) {
        set_last_error(errno);
        return false;
    }
    return true;
}

}  // namespace

std::optional<SharedMemory> SharedMemory::create(std::string_view name, std::size_t size) {
    if (size == 0) {
        set_last_error(EINVAL);
        return std::nullopt;
    }
    return make(name, size, true);
}

std::optional<SharedMemory> SharedMemory::open(std::string_view name, std::size_t size) {
    return make(name, size, false);
}

std::optional<SharedMemory> SharedMemory::make(std::string_view name, std::size_t size,
                                               bool create) {
    std::string holder_path = detail::object_path("shm-", name);
    if (holder_path.empty()) return std::nullopt;
    detail::UniqueFd holder(
        ::open(holder_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    // Waits while another process is replacing a stale object.
    if (!holder || !set_lock(holder.get(), F_RDLCK, true)) {
        set_last_error(errno);
        return std::nullopt;
    }
    std::string object_name = shm_name(holder_path, name);
    Opened opened;
    if (!open_object(object_name, holder.get(), create ? Mode::create : Mode::open, size, opened))
        return std::nullopt;
    if (size == 0) {
        struct stat info {};
        if (::fstat(opened.object.get(), &info) != 0 || info.st_size <= 0) {
            set_last_error(info.st_size <= 0 ? EINVAL : errno);
            return std::nullopt;
        }
        size = static_cast<std::size_t>(info.st_size);
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, opened.object.get(), 0);
    if (data == MAP_FAILED) {
        set_last_error(errno);
        return std::nullopt;
    }
    return SharedMemory(std::move(object_name), data, size, holder.release(), opened.existed);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : name_(std::move(other.name_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      holder_fd_(std::exchange(other.holder_fd_, -1)),
      existed_(other.existed_) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        reset();
        name_ = std::move(other.name_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        holder_fd_ = std::exchange(other.holder_fd_, -1);
        existed_ = other.existed_;
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    reset();
}

void SharedMemory::reset() {
    if (data_) ::munmap(data_, size_);
    if (holder_fd_ >= 0) {
        // The last holder removes the object; a holder waiting to open it then makes a new one.
        if (set_lock(holder_fd_, F_WRLCK, false)) ::shm_unlink(name_.c_str());
        ::close(holder_fd_);  // drops this holder's lock
    }
    data_ = nullptr;
    size_ = 0;
    holder_fd_ = -1;
}

}  // namespace plat
