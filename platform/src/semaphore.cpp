#include "plat/semaphore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "handle_table.h"
#include "named_object.h"
#include "plat/shared_memory.h"
#include "unique_fd.h"

// The count lives in a shared segment and is taken and given with atomic operations alone. A
// FIFO in the runtime directory only wakes waiters that sleep: a waiter announces itself in
// `sleepers` before it sleeps, and a release that sees a sleeper writes one byte. The segment
// goes with its last holder, so a semaphore whose holders all died starts afresh.
namespace plat {
namespace {

constexpr std::uint32_t kReady = 0x53454d31;  // set once count and maximum are in place

struct SharedState {
    std::atomic<std::uint32_t> ready;
    std::atomic<std::int32_t> count;
    std::atomic<std::int32_t> maximum;
    std::atomic<std::int32_t> sleepers;
};

class Semaphore final : public detail::WaitObject {
  public:
    Semaphore(SharedMemory memory, detail::UniqueFd wake)
        : memory_(std::move(memory)), wake_(std::move(wake)) {}

    int fd() const override { return wake_.get(); }
    bool signalled() const override { return state().count.load() > 0; }
    void begin_sleep() override { state().sleepers.fetch_add(1); }
    void end_sleep(bool woken) override {
        state().sleepers.fetch_sub(1);
        if (woken) {
            char bytes[4096];
            (void)!::read(wake_.get(), bytes, sizeof bytes);  // EAGAIN: another waiter drained it
        }
    }
    bool claim() override {
        SharedState& s = state();
        std::int32_t current = s.count.load();
        do {
            if (current <= 0) return false;
        } while (!s.count.compare_exchange_weak(current, current - 1));
        // A waiter woken by the same byte may have drained it already: pass the wake on.
        if (current > 1 && s.sleepers.load() > 0) wake();
        return true;
    }

    bool release(int count, int* previous) {
        SharedState& s = state();
        const std::int32_t maximum = s.maximum.load(std::memory_order_relaxed);
        std::int32_t current = s.count.load();
        do {
            if (count > maximum - current) {
                set_last_error(EOVERFLOW);
                return false;
            }
        } while (!s.count.compare_exchange_weak(current, current + count));
        if (previous) *previous = current;
        if (s.sleepers.load() > 0) wake();
        return true;
    }

  private:
    SharedState& state() const { return *static_cast<SharedState*>(memory_.data()); }
    void wake() {
        const char byte = 1;
        (void)!::write(wake_.get(), &byte, 1);  // EAGAIN: the FIFO is full, so readable anyway
    }

    SharedMemory memory_;
    detail::UniqueFd wake_;
};

// The creator fills the segment right after making it; others wait for that.
bool wait_ready(const SharedState& state) {
    for (int waited = 0; waited < 2000; ++waited) {
        if (state.ready.load(std::memory_order_acquire) == kReady) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

detail::UniqueFd open_wake_fifo(std::string_view name) {
    std::string path = detail::object_path("semwake-", name);
    if (path.empty()) return {};
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        set_last_error(errno);
        return {};
    }
    detail::UniqueFd fifo(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (!fifo || ::fstat(fifo.get(), &info) != 0) {
        set_last_error(errno);
        return {};
    }
    if (!S_ISFIFO(info.st_mode) || info.st_uid != ::getuid()) {
        set_last_error(EEXIST);  // something else sits under the name
        return {};
    }
    return fifo;
}

Handle make_semaphore(std::string_view name, bool create, int initial, int maximum, bool* existed) {
    auto memory = detail::open_shared("semmap-", name, sizeof(SharedState), create);
    if (!memory) return kNoHandle;
    auto& state = *static_cast<SharedState*>(memory->data());
    if (memory->existed()) {
        if (!wait_ready(state)) {
            set_last_error(EAGAIN);
            return kNoHandle;
        }
    } else {
        state.count.store(initial);
        state.maximum.store(maximum);
        state.sleepers.store(0);
        state.ready.store(kReady, std::memory_order_release);
    }
    detail::UniqueFd wake = open_wake_fifo(name);
    if (!wake) return kNoHandle;
    if (existed) *existed = memory->existed();
    return detail::insert_handle(std::make_shared<Semaphore>(std::move(*memory), std::move(wake)));
}

}  // namespace

Handle create_semaphore(std::string_view name, int initial, int maximum, bool* existed) {
    if (maximum < 1 || maximum > kMaxSemaphoreCount || initial < 0 || initial > maximum) {
        set_last_error(EINVAL);
        return kNoHandle;
    }
    return make_semaphore(name, true, initial, maximum, existed);
}

Handle open_semaphore(std::string_view name) {
    return make_semaphore(name, false, 0, kMaxSemaphoreCount, nullptr);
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
