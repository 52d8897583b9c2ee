// Cost of the cross-process primitives behind the shared-memory protocol. Each measure runs the
// suite's primitive and its floor, a bare program doing the same hand-over, interleaved in one
// run: the counters give both per operation (suite_ns, floor_ns) and the ratio.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "knt_test/isolated_env.h"
#include "plat/mutex.h"
#include "plat/semaphore.h"
#include "plat/shared_memory.h"
#include "plat/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Body>
double batch_ns(int rounds, Body& body) {
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) body();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Alternates batches of the suite's operation and the floor's so that both see the same
// machine load; reports per-operation figures and their ratio.
template <typename Suite, typename Floor>
void compare(benchmark::State& state, const char* name, int batch, Suite suite, Floor floor) {
    double suite_ns = 0, floor_ns = 0;
    std::int64_t rounds = 0;
    for (int i = 0; i < batch / 10 + 1; ++i) {  // warm both paths up
        suite();
        floor();
    }
    for (auto _ : state) {
        suite_ns += batch_ns(batch, suite);
        floor_ns += batch_ns(batch, floor);
        rounds += batch;
    }
    suite_ns /= static_cast<double>(rounds);
    floor_ns /= static_cast<double>(rounds);
    state.counters["suite_ns"] = suite_ns;
    state.counters["floor_ns"] = floor_ns;
    state.counters["ratio"] = suite_ns / floor_ns;
    std::printf("%s: suite %.0f ns, floor %.0f ns, ratio %.2f\n", name, suite_ns, floor_ns,
                suite_ns / floor_ns);
}

// The floor of a named mutex: a robust process-shared pthread mutex in a shared mapping.
class BareMutex {
  public:
    BareMutex() {
        void* memory = ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        mutex_ = static_cast<pthread_mutex_t*>(memory);
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~BareMutex() {
        pthread_mutex_destroy(mutex_);
        ::munmap(mutex_, sizeof(pthread_mutex_t));
    }
    void lock_unlock() {
        if (pthread_mutex_lock(mutex_) == EOWNERDEAD) pthread_mutex_consistent(mutex_);
        pthread_mutex_unlock(mutex_);
    }

  private:
    pthread_mutex_t* mutex_ = nullptr;
};

// The floor of a semaphore: an eventfd written by the releaser, polled and read by the waiter.
struct BareSemaphore {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~BareSemaphore() { ::close(fd); }
    void release() const {
        std::uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
    void wait() const {
        pollfd entry{fd, POLLIN, 0};
        std::uint64_t value = 0;
        while (::poll(&entry, 1, -1) != 1 || ::read(fd, &value, sizeof value) != sizeof value) {
        }
    }
};

void MutexLockUnlock(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    plat::Handle mutex = plat::create_mutex("bench");
    BareMutex bare;
    compare(
        state, "mutex lock+unlock", 100000,
        [mutex] {
            plat::lock_mutex(mutex, plat::kInfinite);
            plat::unlock_mutex(mutex);
        },
        [&bare] { bare.lock_unlock(); });
    plat::close_handle(mutex);
}
BENCHMARK(MutexLockUnlock)->Iterations(20);

void SemaphoreReleaseWait(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    plat::Handle poke = plat::create_semaphore("bench", 0, 1);
    BareSemaphore bare;
    compare(
        state, "semaphore release+wait", 20000,
        [poke] {
            plat::release_semaphore(poke);
            plat::wait_for_handle(poke, plat::kInfinite);
        },
        [&bare] {
            bare.release();
            bare.wait();
        });
    plat::close_handle(poke);
}
BENCHMARK(SemaphoreReleaseWait)->Iterations(20);

// One request of the shared-memory protocol: poke the other side, wait for its answer. The
// floor's server thread answers with an eventfd pair the same way.
void SemaphorePingPongAcrossThreads(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    plat::Handle request = plat::create_semaphore("request", 0, 1);
    plat::Handle reply = plat::create_semaphore("reply", 0, 1);
    plat::Handle stop = plat::create_semaphore("stop", 0, 1);
    std::thread server([&] {
        plat::Handle handles[] = {stop, request};
        while (plat::wait_for_handles(handles, plat::kInfinite).index == 1)
            plat::release_semaphore(reply);
    });
    BareSemaphore bare_request, bare_reply;
    std::atomic<bool> done{false};
    std::thread bare_server([&] {
        for (;;) {
            bare_request.wait();
            if (done) return;
            bare_reply.release();
        }
    });
    compare(
        state, "request/reply between threads", 5000,
        [&] {
            plat::release_semaphore(request);
            plat::wait_for_handle(reply, plat::kInfinite);
        },
        [&] {
            bare_request.release();
            bare_reply.wait();
        });
    plat::release_semaphore(stop);
    server.join();
    done = true;
    bare_request.release();
    bare_server.join();
    for (auto h : {request, reply, stop}) plat::close_handle(h);
}
BENCHMARK(SemaphorePingPongAcrossThreads)->Iterations(10)->UseRealTime();

void SharedMemoryCreateAndDrop(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    for (auto _ : state) {
        auto map = plat::SharedMemory::create("bench", 1808);
        benchmark::DoNotOptimize(map->data());
    }
}
BENCHMARK(SharedMemoryCreateAndDrop);

}  // namespace
