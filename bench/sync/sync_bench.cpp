#include <benchmark/benchmark.h>

#include <thread>

#include "knt_test/isolated_env.h"
#include "plat/mutex.h"
#include "plat/semaphore.h"
#include "plat/shared_memory.h"
#include "plat/wait.h"

namespace {

void MutexLockUnlock(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    plat::Handle mutex = plat::create_mutex("bench");
    for (auto _ : state) {
        plat::lock_mutex(mutex, plat::kInfinite);
        plat::unlock_mutex(mutex);
    }
    plat::close_handle(mutex);
}
BENCHMARK(MutexLockUnlock);

void SemaphoreReleaseWait(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    plat::Handle poke = plat::create_semaphore("bench", 0, 1);
    for (auto _ : state) {
        plat::release_semaphore(poke);
        plat::wait_for_handle(poke, plat::kInfinite);
    }
    plat::close_handle(poke);
}
BENCHMARK(SemaphoreReleaseWait);

// One request of the shared-memory protocol: poke the other side, wait for its answer.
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
    for (auto _ : state) {
        plat::release_semaphore(request);
        plat::wait_for_handle(reply, plat::kInfinite);
    }
    plat::release_semaphore(stop);
    server.join();
    for (auto h : {request, reply, stop}) plat::close_handle(h);
}
BENCHMARK(SemaphorePingPongAcrossThreads);

void SharedMemoryCreateAndDrop(benchmark::State& state) {
    knt_test::IsolatedEnv env;
    for (auto _ : state) {
        auto map = plat::SharedMemory::create("bench", 1808);
        benchmark::DoNotOptimize(map->data());
    }
}
BENCHMARK(SharedMemoryCreateAndDrop);

}  // namespace
