#include "plat/mutex.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "handle_table.h"
#include "named_object.h"
#include "plat/shared_memory.h"
#include "unique_fd.h"

// A robust, process-shared, recursive pthread mutex in a shared segment of the runtime
// directory: taking and giving up a free mutex stays in user space. The kernel marks a mutex
// whose owning thread ended while holding it, and the next taker learns it was abandoned.
namespace plat {
namespace {

constexpr std::uint32_t kReady = 0x4d545831;  // set once the mutex is initialised

struct SharedState {
    std::atomic<std::uint32_t> ready;
    pthread_mutex_t mutex;
};

bool initialise(SharedState& state) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(&state.mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    if (ok) state.ready.store(kReady, std::memory_order_release);
    return ok;
}

// The creator initialises the mutex right after making the segment; others wait for that.
bool wait_ready(const SharedState& state) {
    for (int waited = 0; waited < 2000; ++waited) {
        if (state.ready.load(std::memory_order_acquire) == kReady) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Mappings that must stay until the process ends. They stay reachable from here, so they are
// kept on purpose rather than lost.
void keep_for_process_life(SharedMemory memory) {
    static std::mutex guard;
    static auto* kept = new std::vector<SharedMemory>;
    std::lock_guard lock(guard);
    kept->push_back(std::move(memory));
}

// One per name and process; every handle of the name shares it.
class NamedLock {
  public:
    NamedLock(SharedMemory memory, detail::UniqueFd readable)
        : memory_(std::move(memory)), readable_(std::move(readable)), pid_(::getpid()) {}
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    ~NamedLock() {
        // A thread of this process still owns it: the thread's robust list points into the
        // mapping, which must therefore stay for the rest of the process.
        if (held_.load() > 0) keep_for_process_life(std::move(memory_));
    }

    int fd() const { return readable_.get(); }
    pid_t pid() const { return pid_; }

    // timeout_ms 0 tries once; a negative one waits for ever.
    LockResult lock(int timeout_ms) {
        pthread_mutex_t* mutex = &state().mutex;
        int result = 0;
        if (timeout_ms == 0) {
            result = pthread_mutex_trylock(mutex);
        } else if (timeout_ms < 0) {
            result = pthread_mutex_lock(mutex);
        } else {
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_sec += timeout_ms / 1000;
            deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1000000000L;
            }
            result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
        }
        switch (result) {
            case 0:
                ++held_;
                return LockResult::acquired;
            case EOWNERDEAD:
                pthread_mutex_consistent(mutex);
                ++held_;
                return LockResult::abandoned;
            case EBUSY:
            case ETIMEDOUT:
                return LockResult::timeout;
            default:
                set_last_error(result);
                return LockResult::failed;
        }
    }

    bool unlock() {
        int result = pthread_mutex_unlock(&state().mutex);
        if (result != 0) {
            set_last_error(result);
            return false;
        }
        --held_;
        return true;
    }

  private:
    SharedState& state() { return *static_cast<SharedState*>(memory_.data()); }

    SharedMemory memory_;
    detail::UniqueFd readable_;  // always readable: what a wait for several handles polls
    pid_t pid_;
    std::atomic<long> held_{0};  // takes by threads of this process
};

class Mutex final : public detail::WaitObject {
  public:
    explicit Mutex(std::shared_ptr<NamedLock> lock) : lock_(std::move(lock)) {}
    // A mutex cannot be polled: each round of a wait tries it once.
    int fd() const override { return lock_->fd(); }
    bool claim() override {
        LockResult result = lock_->lock(0);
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

std::shared_ptr<NamedLock> named_lock(std::string_view name) {
    std::string path = detail::object_path("mutexmap-", name);
    if (path.empty()) return nullptr;
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    auto& slot = r.locks[path];
    // A forked child makes its own mapping and descriptors.
    if (auto existing = slot.lock(); existing && existing->pid() == ::getpid()) return existing;
    auto memory = detail::open_shared("mutexmap-", name, sizeof(SharedState), true);
    if (!memory) return nullptr;
    auto& state = *static_cast<SharedState*>(memory->data());
    if (!(memory->existed() ? wait_ready(state) : initialise(state))) {
        set_last_error(EAGAIN);
        return nullptr;
    }
    detail::UniqueFd readable(::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!readable) {
        set_last_error(errno);
        return nullptr;
    }
    auto lock = std::make_shared<NamedLock>(std::move(*memory), std::move(readable));
    slot = lock;
    return lock;
}

}  // namespace

Handle create_mutex(std::string_view name) {
    auto lock = named_lock(name);
    if (!lock) return kNoHandle;
    return detail::insert_handle(std::make_shared<Mutex>(std::move(lock)));
}

LockResult lock_mutex(Handle handle, int timeout_ms) {
    auto mutex = detail::find_handle_as<Mutex>(handle);
    if (!mutex) {
        set_last_error(EBADF);
        return LockResult::failed;
    }
    return mutex->lock().lock(timeout_ms);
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
