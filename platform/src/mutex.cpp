#include "plat/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "handle_table.h"
#include "named_object.h"
#include "unique_fd.h"

namespace plat {
namespace {

// One per name and process: flock(2) excludes other processes, `owner` and `count` the other
// threads of this one (they share the lock file's open description). The file's first byte
// is marked while the mutex is taken, so the next owner can tell it was abandoned.
class NamedLock {
    static constexpr char kFree = '0';
    static constexpr char kTaken = '1';

  public:
    explicit NamedLock(detail::UniqueFd fd) : fd_(std::move(fd)), pid_(::getpid()) {}

    int fd() const { return fd_.get(); }
    pid_t pid() const { return pid_; }

    // acquired/abandoned, or timeout when another owner holds it now; failed on an I/O error.
    LockResult try_lock() {
        std::lock_guard guard(mutex_);
        const auto self = std::this_thread::get_id();
        if (count_ > 0) {
            if (owner_ != self) return LockResult::timeout;
            ++count_;
            return LockResult::acquired;
        }
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EINTR) return LockResult::timeout;
            set_last_error(errno);
            return LockResult::failed;
        }
        char previous = kFree;
        bool abandoned = ::pread(fd_.get(), &previous, 1, 0) == 1 && previous == kTaken;
        // Without the mark ownership still works; only abandonment would go unnoticed.
        (void)!::pwrite(fd_.get(), &kTaken, 1, 0);
        owner_ = self;
        count_ = 1;
        return abandoned ? LockResult::abandoned : LockResult::acquired;
    }

    bool unlock() {
        std::lock_guard guard(mutex_);
        if (count_ == 0 || owner_ != std::this_thread::get_id()) {
            set_last_error(EPERM);
            return false;
        }
        if (--count_ == 0) {
            // A mark left behind only makes the next owner report the mutex abandoned.
            (void)!::pwrite(fd_.get(), &kFree, 1, 0);
            ::flock(fd_.get(), LOCK_UN);
            owner_ = {};
        }
        return true;
    }

  private:
    detail::UniqueFd fd_;
    pid_t pid_;
    std::mutex mutex_;
    std::thread::id owner_;
    unsigned long count_ = 0;
};

class Mutex final : public detail::WaitObject {
  public:
    explicit Mutex(std::shared_ptr<NamedLock> lock) : lock_(std::move(lock)) {}
    // The lock file is always readable: each poll round tries the lock once.
    int fd() const override { return lock_->fd(); }
    bool claim() override {
        LockResult result = lock_->try_lock();
        if (result == LockResult::acquired || result == LockResult::abandoned) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no busy loop in the wait
        return false;
    }
    NamedLock& lock() { return *lock_; }

  private:
    std::shared_ptr<NamedLock> lock_;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<NamedLock>> locks;
};

Registry& registry() {
    static Registry* instance = new Registry;  // never destroyed: handles may close during exit
    return *instance;
}

std::shared_ptr<NamedLock> named_lock(const std::string& path) {
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    auto& slot = r.locks[path];
    // A forked child must not share its parent's lock description.
    if (auto existing = slot.lock(); existing && existing->pid() == ::getpid()) return existing;
    detail::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        set_last_error(errno);
        return nullptr;
    }
    auto lock = std::make_shared<NamedLock>(std::move(fd));
    slot = lock;
    return lock;
}

using Clock = std::chrono::steady_clock;

}  // namespace

Handle create_mutex(std::string_view name) {
    std::string path = detail::object_path("mutex-", name);
    if (path.empty()) return kNoHandle;
    auto lock = named_lock(path);
    if (!lock) return kNoHandle;
    return detail::insert_handle(std::make_shared<Mutex>(std::move(lock)));
}

LockResult lock_mutex(Handle handle, int timeout_ms) {
    auto mutex = detail::find_handle_as<Mutex>(handle);
    if (!mutex) {
        set_last_error(EBADF);
        return LockResult::failed;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        LockResult result = mutex->lock().try_lock();
        if (result != LockResult::timeout) return result;
        if (timeout_ms >= 0 && Clock::now() >= deadline) return LockResult::timeout;
        // flock cannot be polled: retry with a short backoff.
        auto sleep = pause;
        if (timeout_ms >= 0)
            sleep = std::min(sleep, std::chrono::duration_cast<std::chrono::microseconds>(
                                        deadline - Clock::now()) +
                                        std::chrono::microseconds(1));
        std::this_thread::sleep_for(sleep);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

bool unlock_mutex(Handle handle) {
    auto mutex = detail::find_handle_as<Mutex>(handle);
    if (!mutex) {
        set_last_error(EBADF);
        return false;
    }
    return mutex->lock().unlock();
}

}  // namespace plat
