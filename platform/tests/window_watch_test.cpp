/*
 * Tests two ways of watching windows from outside. One is a handle to the process that owns a
 * window, which signals when that process ends. The other is a handle that signals when window
 * files in the runtime folder's windows folder are added, rewritten or removed. A second copy of
 * this test program, started with KNT_PEER_ROLE set, acts as the window owner; the g_peer
 * initializer turns that copy aside before any test runs. woken_by waits on another thread so the
 * test can cause the event meanwhile.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "plat/event.h"
#include "plat/handle.h"
#include "plat/process.h"
#include "plat/wait.h"
#include "plat/window.h"

namespace {

// This test program started again with KNT_PEER_ROLE set owns a window until it is killed.
[[maybe_unused]] const bool g_peer = [] {
    // In the normal run the variable is just true. Only the peer copy creates the window, prints
    // "ready" and blocks in pause forever, so it never reaches the tests. The flush matters
    // because stdout to a pipe is buffered and the test waits for that exact text.
    if (!std::getenv("KNT_PEER_ROLE")) return true;
    plat::create_window("KntWatched", "", plat::default_window_proc);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}();

std::string self() {
    // The path of the running program, used to start the peer copy of it.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

class WindowWatch : public ::testing::Test {
  protected:
    knt_test::IsolatedEnv env;
};

// Waits on {cancel, watched} from another thread while `cause` runs; the position that woke
// the wait, bounded generously (-1: nothing did).
int woken_by(plat::Handle cancel, plat::Handle watched, const std::function<void()>& cause) {
    // std::launch::async gives a real thread, so the wait can block while cause runs here. The
    // captured references stay valid because get() waits for that thread before woken_by returns.
    auto wait = std::async(std::launch::async, [&] {
        const std::array<plat::Handle, 2> handles{cancel, watched};
        const plat::WaitResult result = plat::wait_for_handles(handles, 20000);
        // Any status other than signaled, including the 20-second timeout, gives -1.
        return result.status == plat::WaitStatus::signaled ? static_cast<int>(result.index) : -1;
    });
    cause();
    return wait.get();
}

TEST_F(WindowWatch, OwnerHandleWakesWhenTheOwnerEndsOrTheWaitIsCancelled) {
    struct Case {
        const char* name;
        bool kill_owner;  // else the cancel event is set
        int woken_by;
    };
    // Cancelling expects position 0, the cancel event; killing the owner expects position 1, the
    // owner handle.
    for (const Case& c : {Case{"cancelled", false, 0}, Case{"owner killed", true, 1}}) {
        SCOPED_TRACE(c.name);
        knt_test::Process peer(self(), {}, {"KNT_PEER_ROLE=window"});
        // Waits for the peer's "ready", so its window exists before find_window looks for it.
        ASSERT_TRUE(knt_test::wait_until([&] { return peer.stdout_text() == "ready\n"; }));
        const plat::Window window = plat::find_window("KntWatched");
        const plat::Handle owner = plat::open_window_owner(window);
        ASSERT_NE(owner, plat::kNoHandle);
        const plat::Handle cancel = plat::create_event(true, false);
        EXPECT_EQ(woken_by(cancel, owner,
                           [&] {
                               if (c.kill_owner)
                                   peer.kill(SIGKILL);
                               else
                                   plat::set_event(cancel);
                           }),
                  c.woken_by);
        plat::close_handle(cancel);
        plat::close_handle(owner);
        // A window whose owner has ended has no owner to wait for.
        if (c.kill_owner) {
            // The killed peer is reaped before checking that its window no longer has an owner to
            // open.
            peer.wait();
            EXPECT_EQ(plat::open_window_owner(window), plat::kNoHandle);
            EXPECT_EQ(plat::last_error(), ESRCH);
        }
    }
    // kNoWindow gets the same answer: no handle and ESRCH.
    EXPECT_EQ(plat::open_window_owner(plat::kNoWindow), plat::kNoHandle);
    EXPECT_EQ(plat::last_error(), ESRCH);
}

TEST_F(WindowWatch, FolderChangesTellWindowFilesAddedRenamedInAndRemoved) {
    const plat::Handle changes = plat::open_window_folder_changes();
    ASSERT_NE(changes, plat::kNoHandle);
    plat::Window window = plat::kNoWindow;
    // The kernel queues each change before the call that made it returns: no waiting needed.
    struct Step {
        const char* name;
        std::function<void()> change;
        bool told;
    };
    const Step steps[] = {
        {"nothing yet", [] {}, false},
        {"another kind of file",
         [&] { std::ofstream(env.runtime_dir() + "/windows/other") << "x"; }, false},
        {"a window made",
         [&] { window = plat::create_window("KntWatched", "", plat::default_window_proc); }, true},
        {"its file rewritten", [&] { plat::set_window_text(window, "renamed"); }, true},
        {"a window destroyed", [&] { plat::destroy_window(window); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        // Each step is checked with a zero timeout. A change that must be told signals here, and
        // the next wait finds nothing because a wait takes the notice.
        EXPECT_EQ(plat::wait_for_handle(changes, 0), s.told);
        EXPECT_FALSE(plat::wait_for_handle(changes, 0)) << "a wait takes what was told";
    }
    const plat::Handle cancel = plat::create_event(true, false);
    // With nothing changed, cancel wins at position 0; it is then reset, so the next wait can be
    // woken only by the change handle.
    EXPECT_EQ(woken_by(cancel, changes, [&] { plat::set_event(cancel); }), 0);
    plat::reset_event(cancel);
    // Creating a window while the other thread waits wakes it at position 1.
    EXPECT_EQ(
        woken_by(
            cancel, changes,
            [&] { window = plat::create_window("KntWatched", "", plat::default_window_proc); }),
        1);
    plat::destroy_window(window);
    plat::close_handle(cancel);
    plat::close_handle(changes);
}

}  // namespace
