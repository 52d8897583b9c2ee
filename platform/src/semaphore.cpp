#include "plat/semaphore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <vector>

#include "handle_table.h"
#include "named_object.h"
#include "unique_fd.h"

// The count is the number of bytes buffered in a FIFO: release writes bytes, a wait reads one.
// The kernel drops a FIFO's bytes when its last holder closes it, so a semaphore whose holders
// all died starts afresh. A companion lock file serialises creation and releases between
// processes and keeps the maximum.
namespace plat {
namespace {

class Semaphore final : public detail::WaitObject {
  public:
    Semaphore(detail::UniqueFd fifo, detail::UniqueFd lock, int maximum)
        : fifo_(std::move(fifo)), lock_(std::move(lock)), maximum_(maximum) {}

    int fd() const override { return fifo_.get(); }
    bool claim() override {
        char byte = 0;
        return ::read(fifo_.get(), &byte, 1) == 1;  // EAGAIN: another waiter took it
    }

    bool release(int count, int* previous) {
        std::lock_guard guard(mutex_);  // threads of this process share the lock description
        if (::flock(lock_.get(), LOCK_EX) != 0) {
            set_last_error(errno);
            return false;
        }
        bool ok = add(count, previous);
        int error = errno;
        ::flock(lock_.get(), LOCK_UN);
        if (!ok) set_last_error(error);
        return ok;
    }

  private:
    bool add(int count, int* previous) {
        int current = 0;
        if (::ioctl(fifo_.get(), FIONREAD, &current) != 0) return false;
        if (count > maximum_ - current) {
            errno = EOVERFLOW;
            return false;
        }
        // At most kMaxSemaphoreCount (PIPE_BUF) bytes: the write is whole or nothing.
        std::vector<char> bytes(static_cast<std::size_t>(count), 1);
        if (::write(fifo_.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        if (previous) *previous = current;
        return true;
    }

    detail::UniqueFd fifo_;
    detail::UniqueFd lock_;
    int maximum_;
    std::mutex mutex_;
};

int read_maximum(int fd) {
    char text[16] = {};
    ssize_t n = ::pread(fd, text, sizeof text, 0);
    int value = 0;
    if (n <= 0 || std::from_chars(text, text + n, value).ec != std::errc{}) return 0;
    return value;
}

bool write_maximum(int fd, int maximum) {
    std::string text = std::to_string(maximum) + "\n";
    return ::ftruncate(fd, 0) == 0 &&
           ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// Whether some process (this one included) holds the FIFO open: every holder opens it for
// reading, and opening a FIFO without readers for writing fails with ENXIO.
bool has_holders(const std::string& path) {
    detail::UniqueFd probe(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return static_cast<bool>(probe);
}

enum class Mode { create, open };

Handle make_semaphore(std::string_view name, Mode mode, int initial, int maximum, bool* existed) {
    std::string fifo_path = detail::object_path("sem-", name);
    if (fifo_path.empty()) return kNoHandle;
    std::string lock_path = detail::object_path("semlock-", name);
    detail::UniqueFd lock(
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock || ::flock(lock.get(), LOCK_EX) != 0) {
        set_last_error(errno);
        return kNoHandle;
    }
    // Unlocked when `lock` closes, or explicitly before the handle is handed out.
    if (::mkfifo(fifo_path.c_str(), 0600) != 0 && errno != EEXIST) {
        set_last_error(errno);
        return kNoHandle;
    }
    bool holders = has_holders(fifo_path);
    if (mode == Mode::open && !holders) {
        set_last_error(ENOENT);
        return kNoHandle;
    }
    detail::UniqueFd fifo(::open(fifo_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (!fifo || ::fstat(fifo.get(), &info) != 0) {
        set_last_error(errno);
        return kNoHandle;
    }
    if (!S_ISFIFO(info.st_mode)) {
        set_last_error(EEXIST);  // something else sits under the name
        return kNoHandle;
    }
    if (holders) {
        int stored = read_maximum(lock.get());
        if (stored >= 1 && stored <= kMaxSemaphoreCount)
            maximum = stored;
        else if (mode == Mode::open)
            maximum = kMaxSemaphoreCount;
    } else {
        std::vector<char> bytes(static_cast<std::size_t>(initial), 1);
        if (!write_maximum(lock.get(), maximum) ||
            (initial > 0 &&
             ::write(fifo.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(initial))) {
            set_last_error(errno);
            return kNoHandle;
        }
    }
    ::flock(lock.get(), LOCK_UN);
    if (existed) *existed = holders;
    return detail::insert_handle(
        std::make_shared<Semaphore>(std::move(fifo), std::move(lock), maximum));
}

}  // namespace

Handle create_semaphore(std::string_view name, int initial, int maximum, bool* existed) {
    if (maximum < 1 || maximum > kMaxSemaphoreCount || initial < 0 || initial > maximum) {
        set_last_error(EINVAL);
        return kNoHandle;
    }
    return make_semaphore(name, Mode::create, initial, maximum, existed);
}

Handle open_semaphore(std::string_view name) {
    return make_semaphore(name, Mode::open, 0, kMaxSemaphoreCount, nullptr);
}

bool release_semaphore(Handle handle, int count, int* previous) {
    auto semaphore = detail::find_handle_as<Semaphore>(handle);
    if (!semaphore) {
        set_last_error(EBADF);
        return false;
    }
    if (count < 1 || count > kMaxSemaphoreCount) {
        set_last_error(EINVAL);
        return false;
    }
    return semaphore->release(count, previous);
}

}  // namespace plat
