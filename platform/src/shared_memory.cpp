#include "plat/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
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

// The kernel object's name, "/kinetra-<uid>-<32 random hex digits>", is recorded in the holder
// file. Names under /dev/shm are seen by every user: a predictable one could be taken first.
std::string object_prefix() {
    return "/kinetra-" + std::to_string(::getuid()) + "-";
}

std::string random_object_name() {
    std::array<unsigned char, 16> random{};
    std::size_t got = 0;
    while (got < random.size()) {
        ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    std::string name = object_prefix();
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char byte : random) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name;
}

// The name recorded in the holder file; empty when none (or not one of ours) is recorded.
std::string recorded_name(int holder) {
    char text[128] = {};
    ssize_t n = ::pread(holder, text, sizeof text - 1, 0);
    if (n <= 0) return {};
    std::string name(text, static_cast<std::size_t>(n));
    if (auto end = name.find('\n'); end != std::string::npos) name.resize(end);
    const std::string prefix = object_prefix();
    if (name.size() != prefix.size() + 32 || !name.starts_with(prefix)) return {};
    if (name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos) return {};
    return name;
}

// Every record has the same length, so it simply overwrites the last one (truncating a file
// costs more than all the rest of making an object).
bool record_name(int holder, const std::string& name) {
    std::string text = name + "\n";
    return ::pwrite(holder, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

enum class Mode { create, open };

struct Opened {
    detail::UniqueFd object;
    std::string name;
    bool existed = false;
};

// Alone with the holder file (its write lock held): drops what a dead holder left and makes a
// fresh object under a new random name.
bool make_fresh(int holder, Opened& out) {
    if (std::string stale = recorded_name(holder); !stale.empty()) ::shm_unlink(stale.c_str());
    for (int attempt = 0; attempt < 8; ++attempt) {
        out.name = random_object_name();
        if (out.name.empty()) {
            set_last_error(errno);
            return false;
        }
        out.object.reset(::shm_open(out.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out.object) break;
        if (errno != EEXIST) {
            set_last_error(errno);
            return false;
        }
    }
    if (!out.object) {
        set_last_error(EEXIST);
        return false;
    }
    if (!record_name(holder, out.name)) {
        set_last_error(errno);
        ::shm_unlink(out.name.c_str());
        return false;
    }
    out.existed = false;
    return true;
}

// With the holder file's read lock held: the object's descriptor, made afresh when stale.
bool open_object(int holder, Mode mode, std::size_t size, Opened& out) {
    bool alone = set_lock(holder, F_WRLCK, false);  // atomic upgrade, never waits
    if (alone) {
        // On failure the caller's close drops the write lock.
        if (mode == Mode::open) {
            if (std::string stale = recorded_name(holder); !stale.empty())
                ::shm_unlink(stale.c_str());
            set_last_error(ENOENT);
            return false;
        }
        if (!make_fresh(holder, out)) return false;
        set_lock(holder, F_RDLCK, false);
    } else {
        // Another holder lives; it may have lost the object to an outside unlink.
        out.name = recorded_name(holder);
        if (out.name.empty()) {
            set_last_error(ENOENT);  // the record was lost
            return false;
        }
        int flags = O_RDWR | O_CLOEXEC | (mode == Mode::create ? O_CREAT : 0);
        out.object.reset(::shm_open(out.name.c_str(), flags, 0600));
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
        std::fprintf(stderr,
                     "kntplatform: shared memory object /dev/shm%s belongs to user %u "
                     "(mode %03o), not to this user; it is not used\n",
                     out.name.c_str(), static_cast<unsigned>(info.st_uid),
                     static_cast<unsigned>(info.st_mode & 0777));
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
    return detail::open_shared("shm-", name, size, true);
}

std::optional<SharedMemory> SharedMemory::open(std::string_view name, std::size_t size) {
    return detail::open_shared("shm-", name, size, false);
}

std::optional<SharedMemory> detail::open_shared(std::string_view kind, std::string_view name,
                                                std::size_t size, bool create) {
    std::string holder_path = detail::object_path(kind, name);
    if (holder_path.empty()) return std::nullopt;
    detail::UniqueFd holder(
        ::open(holder_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat holder_info {};
    if (!holder || ::fstat(holder.get(), &holder_info) != 0) {
        set_last_error(errno);
        return std::nullopt;
    }
    if (!S_ISREG(holder_info.st_mode)) {
        set_last_error(EEXIST);  // something else sits under the name
        return std::nullopt;
    }
    // Waits while another process is replacing a stale object.
    if (!set_lock(holder.get(), F_RDLCK, true)) {
        set_last_error(errno);
        return std::nullopt;
    }
    Opened opened;
    if (!open_object(holder.get(), create ? Mode::create : Mode::open, size, opened))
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
    return SharedMemory(std::move(opened.name), data, size, holder.release(), opened.existed);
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
