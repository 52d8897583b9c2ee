/*
 * Tests named mutexes, semaphores and shared memory across threads and forked processes, each test
 * inside its own IsolatedEnv. Child forks and runs a lambda, using its return value as the exit
 * code. The Pipe objects are created before the fork, so both processes share them: the child
 * calls tell() once it reaches a state, and the parent blocks in heard() until then. Each process
 * opens the named objects by name through its own handles, so the tests check that state is shared
 * by name across processes. They also check what happens when an owner dies: a mutex held by a
 * dead process or thread is reported as abandoned, and a shared memory object goes away with its
 * last view.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/other_user.h"
#include "plat/event.h"
#include "plat/mutex.h"
#include "plat/semaphore.h"
#include "plat/shared_memory.h"
#include "plat/wait.h"

namespace {

// 20000 ms, long enough that hitting it means the expected wakeup never came.
constexpr int kLong = 20000;  // ms: generous bound for anything that should happen at once

// A forked child running `body`; its exit code is body's result. The child touches only
// what it creates itself plus the pipes it is given.
class Child {
  public:
    explicit Child(const std::function<int()>& body) {
        // If fork fails, pid_ stays negative, and the destructor leaves it alone.
        pid_ = ::fork();
        // _exit ends the child right after the body, so it never returns into gtest in the child
        // or flushes stdio buffers it copied from the parent.
        if (pid_ == 0) ::_exit(body());
    }
    // Kills and reaps a child the test never waited for, for example one paused while a failed
    // ASSERT returned early, so no child outlives its test.
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        // Uses the shell convention for deaths by signal: 128 plus the signal number, for example
        // 128 + 9 = 137 after SIGKILL.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Reaps before returning, so whatever the child held has been released by the time the test
    // goes on.
    void kill() {
        ::kill(pid_, SIGKILL);
        wait();
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A one-way signal between processes: the child says "ready", the parent waits for it.
class Pipe {
  public:
    // Made before the fork, so parent and child share one pipe.
    Pipe() { EXPECT_EQ(::pipe(fds_.data()), 0); }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // Writes one byte; the write's result is deliberately ignored.
    void tell() const {
        char c = 1;
        (void)!::write(fds_[1], &c, 1);
    }
    // Blocks until a byte arrives; end of file or an error returns false.
    bool heard() const {
        char c = 0;
        return ::read(fds_[0], &c, 1) == 1;
    }

  private:
    // fds_[0] is the read end and fds_[1] is the write end, as pipe() fills them.
    std::array<int, 2> fds_{};
};

TEST(NamedObjects, InvalidNamesAreRefused) {
    knt_test::IsolatedEnv env;
    for (const std::string& name :
         {std::string(), std::string("a/b"), std::string(201, 'x'), std::string("line\nbreak")}) {
        EXPECT_EQ(plat::create_mutex(name), plat::kNoHandle);
        // EINVAL is checked only after create_mutex; the semaphore and shared memory refusals are
        // checked only by their results.
        EXPECT_EQ(plat::last_error(), EINVAL);
        EXPECT_EQ(plat::create_semaphore(name, 0, 1), plat::kNoHandle);
        EXPECT_FALSE(plat::SharedMemory::create(name, 16));
    }
}

TEST(Mutex, SecondProcessWaitsUntilReleased) {
    knt_test::IsolatedEnv env;
    plat::Handle mutex = plat::create_mutex("KinetraDvrLock");
    ASSERT_NE(mutex, plat::kNoHandle);
    ASSERT_EQ(plat::lock_mutex(mutex, 0), plat::LockResult::acquired);
    Pipe tried;
    Child child([&] {
        // The child opens the same mutex by name through its own handle.
        plat::Handle own = plat::create_mutex("KinetraDvrLock");
        if (plat::lock_mutex(own, 0) != plat::LockResult::timeout) return 1;
        // Tells the parent only after its attempt has timed out, so the parent unlocks only once
        // the child has seen the mutex held.
        tried.tell();
        // Blocks until the parent's unlock below wakes it, up to kLong.
        if (plat::lock_mutex(own, kLong) != plat::LockResult::acquired) return 2;
        return plat::unlock_mutex(own) ? 0 : 3;
    });
    ASSERT_TRUE(tried.heard());
    ASSERT_TRUE(plat::unlock_mutex(mutex));
    EXPECT_EQ(child.wait(), 0);
    // Acquired rather than abandoned, because the child unlocked before exiting.
    EXPECT_EQ(plat::lock_mutex(mutex, 0), plat::LockResult::acquired);  // released cleanly
    plat::close_handle(mutex);
}

TEST(Mutex, HeldByKilledProcessIsFreeAtOnceAndReportedAbandoned) {
    knt_test::IsolatedEnv env;
    Pipe locked;
    Child child([&] {
        plat::Handle own = plat::create_mutex("KinetraAppLock");
        if (plat::lock_mutex(own, 0) != plat::LockResult::acquired) return 1;
        locked.tell();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(locked.heard());
    plat::Handle mutex = plat::create_mutex("KinetraAppLock");
    // A zero timeout returns timeout at once while the child holds the mutex.
    EXPECT_EQ(plat::lock_mutex(mutex, 0), plat::LockResult::timeout);
    child.kill();
    // Once the owner is killed, the mutex can be taken at once and the result says abandoned.
    EXPECT_EQ(plat::lock_mutex(mutex, 0), plat::LockResult::abandoned);
    plat::close_handle(mutex);
}

TEST(Mutex, OwnerThreadTakesItAgainAndOthersWaitForEveryRelease) {
    knt_test::IsolatedEnv env;
    plat::Handle mutex = plat::create_mutex("m");
    // Two handles to one mutex. Taking it through both from one thread nests the hold, so it needs
    // two unlocks.
    plat::Handle same = plat::create_mutex("m");  // another handle, same mutex
    ASSERT_EQ(plat::lock_mutex(mutex, 0), plat::LockResult::acquired);
    ASSERT_EQ(plat::lock_mutex(same, 0), plat::LockResult::acquired);
    // Tries the mutex from a new thread and unlocks it again if it got it, so each probe leaves
    // the main thread's holds as they were.
    auto other_thread_takes = [&] {
        plat::LockResult result{};
        std::thread([&] {
            result = plat::lock_mutex(mutex, 0);
            if (result == plat::LockResult::acquired) plat::unlock_mutex(mutex);
        }).join();
        return result;
    };
    bool other_unlocks = true;
    // A thread that does not own the mutex cannot unlock it.
    std::thread([&] { other_unlocks = plat::unlock_mutex(mutex); }).join();
    EXPECT_FALSE(other_unlocks);
    EXPECT_TRUE(plat::unlock_mutex(mutex));
    // One of the two holds remains, so another thread still times out.
    EXPECT_EQ(other_thread_takes(), plat::LockResult::timeout);
    EXPECT_TRUE(plat::unlock_mutex(same));
    // The second unlock through the other handle frees it fully.
    EXPECT_EQ(other_thread_takes(), plat::LockResult::acquired);
    EXPECT_FALSE(plat::unlock_mutex(mutex));
    // A third unlock fails with EPERM, since this thread no longer owns the mutex.
    EXPECT_EQ(plat::last_error(), EPERM);
    plat::close_handle(mutex);
    plat::close_handle(same);
}

TEST(Mutex, WaitForHandlesTakesAFreeMutex) {
    knt_test::IsolatedEnv env;
    plat::Handle mutex = plat::create_mutex("m");
    // The event is never set, so only the mutex can end these waits.
    plat::Handle event = plat::create_event(true, false);
    Pipe locked, done;
    Child child([&] {
        plat::Handle own = plat::create_mutex("m");
        if (plat::lock_mutex(own, 0) != plat::LockResult::acquired) return 1;
        locked.tell();
        // The child holds the mutex until the parent calls done.tell(), then exits without
        // unlocking it.
        done.heard();
        return 0;
    });
    ASSERT_TRUE(locked.heard());
    std::array handles{event, mutex};
    // Times out after 30 ms while the child holds the mutex.
    EXPECT_EQ(plat::wait_for_handles(handles, 30).status, plat::WaitStatus::timeout);
    done.tell();
    EXPECT_EQ(child.wait(), 0);
    auto result = plat::wait_for_handles(handles, kLong);
    EXPECT_EQ(result.status, plat::WaitStatus::signaled);
    // Index 1 is the mutex's position in handles.
    EXPECT_EQ(result.index, 1u);
    // The wait took ownership, so this thread can unlock.
    EXPECT_TRUE(plat::unlock_mutex(mutex));
    plat::close_handle(mutex);
    plat::close_handle(event);
}

TEST(Semaphore, CountNeverExceedsTheMaximum) {
    knt_test::IsolatedEnv env;
    plat::Handle poke = plat::create_semaphore("KinetraDvrPoke", 0, 1);
    ASSERT_NE(poke, plat::kNoHandle);
    // The initial count is 0, so a zero-timeout wait fails.
    EXPECT_FALSE(plat::wait_for_handle(poke, 0));
    int previous = -1;
    // The count before the release comes back through the pointer.
    EXPECT_TRUE(plat::release_semaphore(poke, 1, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(plat::release_semaphore(poke));
    // The count is already at its maximum of 1, so the release fails with EOVERFLOW and the count
    // stays 1: one wait succeeds, the next fails.
    EXPECT_EQ(plat::last_error(), EOVERFLOW);
    EXPECT_TRUE(plat::wait_for_handle(poke, 0));
    EXPECT_FALSE(plat::wait_for_handle(poke, 0));

    plat::Handle counter = plat::create_semaphore("counter", 2, 3);
    // 2 + 2 = 4 would pass the maximum of 3, so the whole release is refused; the next release
    // reports the count still at 2.
    EXPECT_FALSE(plat::release_semaphore(counter, 2));  // nothing is added
    EXPECT_TRUE(plat::release_semaphore(counter, 1, &previous));
    EXPECT_EQ(previous, 2);
    // The count is now 3, so exactly three zero-timeout waits succeed.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(plat::wait_for_handle(counter, 0));
    EXPECT_FALSE(plat::wait_for_handle(counter, 0));

    struct Bad {
        int initial, maximum;
    };
    // Rejected: initial above maximum, a maximum of zero, a negative initial count, and a maximum
    // above kMaxSemaphoreCount.
    for (Bad bad : {Bad{2, 1}, Bad{0, 0}, Bad{-1, 1}, Bad{0, plat::kMaxSemaphoreCount + 1}})
        EXPECT_EQ(plat::create_semaphore("bad", bad.initial, bad.maximum), plat::kNoHandle);
    plat::close_handle(poke);
    plat::close_handle(counter);
}

TEST(Semaphore, CreatingAnOpenOneOpensItAndSaysSo) {
    knt_test::IsolatedEnv env;
    EXPECT_EQ(plat::open_semaphore("s"), plat::kNoHandle);
    // Opening a name that does not exist fails with ENOENT.
    EXPECT_EQ(plat::last_error(), ENOENT);
    bool existed = true;
    plat::Handle first = plat::create_semaphore("s", 1, 1, &existed);
    EXPECT_FALSE(existed);
    // The name exists, so this opens the first semaphore, ignores the counts 0 and 5, and sets
    // existed.
    plat::Handle second = plat::create_semaphore("s", 0, 5, &existed);
    EXPECT_TRUE(existed);
    plat::Handle opened = plat::open_semaphore("s");
    ASSERT_NE(opened, plat::kNoHandle);
    EXPECT_TRUE(plat::wait_for_handle(second, 0));  // the first one's count
    // Count 1 taken through second leaves 0 for first, since both handles share one count.
    EXPECT_FALSE(plat::wait_for_handle(first, 0));
    EXPECT_TRUE(plat::release_semaphore(opened));
    // The count is back at 1, which is the first creation's maximum, so a further release fails.
    EXPECT_FALSE(plat::release_semaphore(second));  // the first one's maximum
    for (auto h : {first, second, opened}) plat::close_handle(h);

    // Once nobody holds it, the name starts afresh.
    plat::Handle again = plat::create_semaphore("s", 0, 1, &existed);
    // After all three handles are closed, the name creates a new semaphore with the new counts.
    EXPECT_FALSE(existed);
    EXPECT_FALSE(plat::wait_for_handle(again, 0));
    plat::close_handle(again);
}

TEST(Semaphore, WaitedTogetherWithAnEvent) {
    knt_test::IsolatedEnv env;
    plat::Handle event = plat::create_event(true, false);
    plat::Handle poke = plat::create_semaphore("poke", 0, 1);
    std::array handles{event, poke};
    // Times out after 10 ms with neither handle ready.
    EXPECT_EQ(plat::wait_for_handles(handles, 10).status, plat::WaitStatus::timeout);
    // A release from another thread wakes the waiter blocked in the next call.
    std::thread releaser([poke] { plat::release_semaphore(poke); });
    auto result = plat::wait_for_handles(handles, kLong);
    releaser.join();
    EXPECT_EQ(result.status, plat::WaitStatus::signaled);
    EXPECT_EQ(result.index, 1u);
    // The earlier wait took the semaphore's one unit, so nothing is ready now.
    EXPECT_EQ(plat::wait_for_handles(handles, 0).status, plat::WaitStatus::timeout);  // taken
    plat::set_event(event);
    plat::release_semaphore(poke);
    // With both ready, the lower index 0 is reported.
    EXPECT_EQ(plat::wait_for_handles(handles, 0).index, 0u);
    plat::reset_event(event);
    // The earlier wait that reported the event did not take the semaphore's unit, which is still
    // there once the event is reset.
    EXPECT_EQ(plat::wait_for_handles(handles, 0).index, 1u);
    plat::close_handle(event);
    plat::close_handle(poke);
}

TEST(Semaphore, TwoProcessesShareTheCountExactly) {
    knt_test::IsolatedEnv env;
    constexpr int kItems = 200;
    // The maximum of 8 limits how many items can wait unclaimed; a release beyond that fails, and
    // the loop below then waits for a done.
    plat::Handle work = plat::create_semaphore("work", 0, 8);
    plat::Handle done = plat::create_semaphore("done", 0, kItems);
    // Released twice at the end, once for each worker.
    plat::Handle stop = plat::create_semaphore("stop", 0, 2);
    // Each worker counts the items it took; together they must take each exactly once.
    auto worker = [] {
        plat::Handle w = plat::open_semaphore("work");
        plat::Handle d = plat::open_semaphore("done");
        plat::Handle s = plat::open_semaphore("stop");
        if (!w || !d || !s) return 255;
        // stop comes first, so index 0 means stop and index 1 means one work item.
        std::array handles{s, w};
        int taken = 0;
        for (;;) {
            auto result = plat::wait_for_handles(handles, kLong);
            if (result.status != plat::WaitStatus::signaled) return 254;
            // The count becomes the exit code. With kItems at 200, it stays below the 254 and 255
            // error codes and fits an 8-bit exit status.
            if (result.index == 0) return taken;
            ++taken;
            plat::release_semaphore(d);
        }
    };
    Child first(worker), second(worker);
    // Sends while work accepts an item, otherwise takes one done. For example, the 9th send fails
    // if no worker has claimed anything yet, and the loop waits for a done instead.
    for (int sent = 0, finished = 0; finished < kItems;) {
        if (sent < kItems && plat::release_semaphore(work)) {
            ++sent;
            continue;
        }
        ASSERT_TRUE(plat::wait_for_handle(done, kLong));
        ++finished;
    }
    // No extra done means no item was finished twice.
    EXPECT_FALSE(plat::wait_for_handle(done, 0));
    ASSERT_TRUE(plat::release_semaphore(stop, 2));
    // The two counts add up to 200 only if each item was taken exactly once.
    EXPECT_EQ(first.wait() + second.wait(), kItems);
    for (auto h : {work, done, stop}) plat::close_handle(h);
}

TEST(Semaphore, ReleaseOfSeveralWakesAsManySleepingProcesses) {
    knt_test::IsolatedEnv env;
    plat::Handle go = plat::create_semaphore("go", 0, 3);
    plat::Handle asleep = plat::create_semaphore("asleep", 0, 3);
    auto sleeper = [] {
        plat::Handle g = plat::open_semaphore("go");
        plat::Handle a = plat::open_semaphore("asleep");
        // Each sleeper raises asleep before it starts waiting on go.
        if (!g || !a || !plat::release_semaphore(a)) return 1;
        return plat::wait_for_handle(g, kLong) ? 0 : 2;
    };
    Child first(sleeper), second(sleeper), third(sleeper);
    // Three counts on asleep mean all three children are at, or about to reach, their wait.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::wait_for_handle(asleep, kLong));
    ASSERT_TRUE(plat::release_semaphore(go, 3));
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(third.wait(), 0);
    // Each of the three units went to a sleeper; none is left over.
    EXPECT_FALSE(plat::wait_for_handle(go, 0));
    for (auto h : {go, asleep}) plat::close_handle(h);
}

TEST(Mutex, ThreadThatEndsHoldingItAbandonsIt) {
    knt_test::IsolatedEnv env;
    plat::Handle mutex = plat::create_mutex("m");
    // The thread takes the mutex and ends without unlocking it.
    std::thread([mutex] { plat::lock_mutex(mutex, 0); }).join();
    // The next lock reports abandoned and hands ownership to the caller, so the unlock below
    // succeeds.
    EXPECT_EQ(plat::lock_mutex(mutex, kLong), plat::LockResult::abandoned);
    EXPECT_TRUE(plat::unlock_mutex(mutex));
    // After that unlock, the mutex is taken normally again.
    EXPECT_EQ(plat::lock_mutex(mutex, 0), plat::LockResult::acquired);
    EXPECT_TRUE(plat::unlock_mutex(mutex));
    plat::close_handle(mutex);
}

TEST(SharedMemory, SeenByTwoProcesses) {
    knt_test::IsolatedEnv env;
    auto map = plat::SharedMemory::create("KinetraMemMap", 528);
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->existed());
    ASSERT_EQ(map->size(), 528u);
    auto bytes = map->bytes();
    // A new object starts zero-filled; 527 is its last byte.
    EXPECT_EQ(bytes[527], std::byte{0});
    std::memcpy(bytes.data(), "driver", 6);
    Child child([] {
        auto view = plat::SharedMemory::open("KinetraMemMap");
        // Open reports existed and the creator's size of 528 bytes.
        if (!view || !view->existed() || view->size() != 528) return 1;
        if (std::memcmp(view->data(), "driver", 6) != 0) return 2;
        // The child writes at offset 16; the parent sees it after waiting, through its own
        // mapping.
        std::memcpy(view->bytes().data() + 16, "client", 6);
        return 0;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 16, "client", 6), 0);

    // Creating an existing name maps that object, reports existed, and keeps its contents.
    auto again = plat::SharedMemory::create("KinetraMemMap", 528);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->existed());
    EXPECT_EQ(std::memcmp(again->data(), "driver", 6), 0);
}

TEST(SharedMemory, ObjectOfADeadOwnerDoesNotOutliveIt) {
    knt_test::IsolatedEnv env;
    Pipe ready;
    Child child([&] {
        auto view = plat::SharedMemory::create("KinetraMemMap00", 1808);
        if (!view) return 1;
        // Fills the whole object with 0x5a so the parent can check the contents through another
        // view.
        std::memset(view->data(), 0x5a, 1808);
        ready.tell();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(ready.heard());
    {
        // The parent's view ends with this block, before the kill, so the dead child held the last
        // reference.
        auto live = plat::SharedMemory::open("KinetraMemMap00");
        ASSERT_TRUE(live);
        EXPECT_EQ(live->bytes()[100], std::byte{0x5a});
    }
    child.kill();
    // With its only holder dead, the name no longer opens and the error is ENOENT.
    EXPECT_FALSE(plat::SharedMemory::open("KinetraMemMap00"));
    EXPECT_EQ(plat::last_error(), ENOENT);
    auto fresh = plat::SharedMemory::create("KinetraMemMap00", 1808);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->existed());
    // The new object does not reuse the old bytes: offset 100 is 0 again, not 0x5a.
    EXPECT_EQ(fresh->bytes()[100], std::byte{0});
}

// The kernel object's name recorded for `name` in the runtime directory ("/kinetra-...").
std::string recorded_object(const knt_test::IsolatedEnv& env, const std::string& name) {
    // Keeps everything up to the first newline; if there is no newline, substr keeps the whole
    // text.
    std::string text = knt_test::read_file(env.runtime_dir() + "/shm-" + name);
    return text.substr(0, text.find('\n'));
}

TEST(SharedMemory, PrivateToTheUserUnpredictableAndRemovedByTheLastView) {
    knt_test::IsolatedEnv env;
    std::string first;
    {
        auto map = plat::SharedMemory::create("private_map", 64);
        ASSERT_TRUE(map);
        first = recorded_object(env, "private_map");
        // The kernel name starts with "/kinetra-", then the user id, then "-".
        ASSERT_TRUE(first.starts_with("/kinetra-" + std::to_string(::getuid()) + "-")) << first;
        EXPECT_EQ(first.find("private_map"), std::string::npos);  // nothing to guess from
        struct stat info {};
        // Linux keeps shm_open objects under /dev/shm, so the object can be checked with stat.
        ASSERT_EQ(::stat(("/dev/shm" + first).c_str(), &info), 0);
        // Only the owner can read and write it.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_uid, ::getuid());
    }
    // Destroying the last view removed the kernel object.
    EXPECT_NE(::access(("/dev/shm" + first).c_str(), F_OK), 0);
    auto again = plat::SharedMemory::create("private_map", 64);
    ASSERT_TRUE(again);
    // Each creation picks a new kernel name.
    EXPECT_NE(recorded_object(env, "private_map"), first);
}

TEST(SharedMemory, AnotherUserCannotTakeTheNameFirst) {
    if (!knt_test::other_uid()) GTEST_SKIP() << "needs root to act as another user";
    knt_test::IsolatedEnv env;
    // The names an attacker could guess: the name itself under the user's prefix, and the
    // earlier scheme's runtime-directory hash.
    std::uint64_t hash = 14695981039346656037ull;
    // Folds each byte of the runtime directory path into 64 bits by xor, then multiplication,
    // wrapping around on overflow.
    for (char c : env.runtime_dir())
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    // Formats the hash as 16 zero-padded lowercase hex digits.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string prefix = "/kinetra-" + std::to_string(::getuid()) + "-";
    const std::vector<std::string> squatted = {prefix + hex + "-KinetraMemMap",
                                               prefix + "KinetraMemMap"};
    ASSERT_EQ(knt_test::run_as_other_user([&] {
                  for (const auto& name : squatted) {
                      // O_EXCL makes the other user's creation fail if the name already exists,
                      // which returns 1.
                      int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                      if (fd < 0) return 1;
                      ::close(fd);
                  }
                  return 0;
              }),
              0);
    auto map = plat::SharedMemory::create("KinetraMemMap", 528);
    // Creation must still succeed, report a new object, and record a name different from both
    // taken ones.
    ASSERT_TRUE(map) << std::strerror(plat::last_error());
    EXPECT_FALSE(map->existed());
    for (const auto& name : squatted) {
        EXPECT_NE(recorded_object(env, "KinetraMemMap"), name);
        ::shm_unlink(name.c_str());
    }
}

TEST(SharedMemory, AnObjectOwnedByAnotherUserIsRefused) {
    if (!knt_test::other_uid()) GTEST_SKIP() << "needs root to act as another user";
    knt_test::IsolatedEnv env;
    auto map = plat::SharedMemory::create("KinetraMemMap", 528);
    ASSERT_TRUE(map);
    // The recorded object swapped for one that another user made.
    const std::string name = recorded_object(env, "KinetraMemMap");
    // Removes the real kernel object so the other user can make one under the same name, sized 528
    // bytes.
    ASSERT_EQ(::shm_unlink(name.c_str()), 0);
    ASSERT_EQ(knt_test::run_as_other_user([&] {
                  int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                  return fd >= 0 && ::ftruncate(fd, 528) == 0 ? 0 : 1;
              }),
              0);
    // Both open and create refuse the other user's object with EACCES.
    EXPECT_FALSE(plat::SharedMemory::open("KinetraMemMap"));
    EXPECT_EQ(plat::last_error(), EACCES);
    EXPECT_FALSE(plat::SharedMemory::create("KinetraMemMap", 528));
    EXPECT_EQ(plat::last_error(), EACCES);
    ::shm_unlink(name.c_str());
}

}  // namespace
