/*
 * Tests starting, waiting for and identifying child processes, the PATH lookup, and thread
 * priority. spawn_process returns a handle that wait_for_process reads exit codes from,
 * wait_for_handles can wait on together with other handles, and close_handle releases. Process ids
 * are checked both while a child runs and after it ends. The FindProgram test changes the working
 * directory and restores it before returning.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/scoped_env.h"
#include "plat/event.h"
#include "plat/library.h"
#include "plat/process.h"
#include "plat/wait.h"

namespace {

// 20000 ms, a bound on waits that should end almost at once.
constexpr int kLong = 20000;

TEST(Process, ExitCodeIsReported) {
    struct Case {
        const char* script;
        int code;
    };
    for (Case c : {Case{"exit 0", 0}, Case{"exit 7", 7}, Case{"exit 255", 255},
                   Case{"kill -TERM $$", 128 + SIGTERM}}) {
        plat::Handle child = plat::spawn_process("/bin/sh", {"-c", c.script});
        ASSERT_NE(child, plat::kNoHandle);
        EXPECT_EQ(plat::wait_for_process(child, kLong), c.code) << c.script;
        // The code is kept after reaping, so asking again with a zero timeout returns it too.
        EXPECT_EQ(plat::wait_for_process(child, 0), c.code);  // asked again
        plat::close_handle(child);
    }
}

TEST(Process, ArgumentsReachTheProgramUntouched) {
    knt_test::TempDir dir;
    std::string out = dir.path() + "/args";
    const std::vector<std::string> args = {"two words", "'quoted'", "$HOME", "a;b|c", ""};
    // With sh -c, the argument after the script becomes $0, here the output file, and the rest
    // become "$@".
    std::vector<std::string> argv = {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out};
    argv.insert(argv.end(), args.begin(), args.end());
    plat::Handle child = plat::spawn_process("/bin/sh", argv);
    ASSERT_EQ(plat::wait_for_process(child, kLong), 0);
    // The empty argument arrives as an empty line, so nothing was split, expanded or dropped.
    EXPECT_EQ(knt_test::read_file(out), "two words\n'quoted'\n$HOME\na;b|c\n\n");
    plat::close_handle(child);
}

TEST(Process, MissingProgramFailsAndNoPathSearchIsMade) {
    // "sh" has no slash and is not looked up in PATH, so it fails like a missing file, with
    // ENOENT.
    for (const char* program : {"/nonexistent/program", "sh"}) {
        EXPECT_EQ(plat::spawn_process(program, {}), plat::kNoHandle) << program;
        EXPECT_EQ(plat::last_error(), ENOENT);
    }
}

TEST(Process, StandardInputAndOutputCanBeTheCallersDescriptors) {
    int in[2], out[2];
    // Every end is close-on-exec. Only the two ends handed over as input_fd and output_fd become
    // the child's standard input and output.
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    plat::Handle child = plat::spawn_process("/bin/sh", {"-c", "read line; echo \"<$line>\""},
                                             {.input_fd = in[0], .output_fd = out[1]});
    ASSERT_NE(child, plat::kNoHandle);
    ::close(in[0]);
    ::close(out[1]);
    ASSERT_EQ(::write(in[1], "text\n", 5), 5);
    ::close(in[1]);
    char buffer[16] = {};
    // "<text>\n" is 7 bytes.
    EXPECT_EQ(::read(out[0], buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "<text>\n");
    EXPECT_EQ(plat::wait_for_process(child, kLong), 0);
    ::close(out[0]);
    plat::close_handle(child);
}

TEST(FindProgram, LooksOnlyInTheAbsoluteFoldersOfPath) {
    knt_test::TempDir dir;
    const std::string helper = dir.path() + "/helper";
    const std::string plain = dir.path() + "/plain";
    for (const std::string& file : {helper, plain}) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Only helper becomes executable; plain stays 0600.
    ASSERT_EQ(::chmod(helper.c_str(), 0700), 0);
    const std::string here = std::filesystem::current_path();
    // Working inside dir means a relative PATH entry such as "." would find helper if it were
    // searched.
    std::filesystem::current_path(dir.path());
    struct Case {
        std::string path, name, found;
    };
    // The cases: an absolute folder finds helper; ".", "helper" and empty relative entries find
    // nothing; a missing folder before dir is skipped; a file that is not executable, a name
    // containing a slash, and an empty name all give "".
    for (const Case& c :
         {Case{dir.path(), "helper", helper}, Case{".:helper:", "helper", ""},
          Case{"/nonexistent:" + dir.path(), "helper", helper}, Case{dir.path(), "plain", ""},
          Case{dir.path(), "./helper", ""}, Case{dir.path(), "", ""}}) {
        knt_test::ScopedEnv path("PATH", c.path);
        EXPECT_EQ(plat::find_program(c.name), c.found) << c.path << " " << c.name;
    }
    // Restores the working directory for later tests.
    std::filesystem::current_path(here);
}

TEST(Process, RunningProcessIsKnownByIdUntilItEnds) {
    plat::Handle child = plat::spawn_process("/bin/sleep", {"600"});
    ASSERT_NE(child, plat::kNoHandle);
    plat::ProcessId pid = plat::process_id(child);
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(plat::process_alive(pid));
    // canonical resolves /bin/sleep through any symlink to the path the process actually runs.
    std::string sleep_path = std::filesystem::canonical("/bin/sleep").string();
    EXPECT_EQ(plat::process_executable_path(pid), sleep_path);
    EXPECT_EQ(plat::process_executable_name(pid), "sleep");
    // nullopt means the child is still running.
    EXPECT_EQ(plat::wait_for_process(child, 0), std::nullopt);

    plat::Handle event = plat::create_event(true, false);
    std::array handles{event, child};
    EXPECT_EQ(plat::wait_for_handles(handles, 0).status, plat::WaitStatus::timeout);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    auto result = plat::wait_for_handles(handles, kLong);
    EXPECT_EQ(result.status, plat::WaitStatus::signaled);
    EXPECT_EQ(result.index, 1u);
    // Not alive once killed, even while it still waits to be reaped.
    EXPECT_FALSE(plat::process_alive(pid));  // ended, even before it is reaped
    EXPECT_EQ(plat::process_executable_name(pid), "");
    // 128 + SIGKILL (9) = 137.
    EXPECT_EQ(plat::wait_for_process(child, kLong), 128 + SIGKILL);
    EXPECT_EQ(plat::process_executable_path(pid), "");
    plat::close_handle(child);
    plat::close_handle(event);
}

TEST(Process, ClosingTheHandleOfARunningChildLeavesNoZombie) {
    plat::Handle child = plat::spawn_process("/bin/sleep", {"600"});
    plat::ProcessId pid = plat::process_id(child);
    // Closing the handle does not kill the child.
    ASSERT_TRUE(plat::close_handle(child));
    EXPECT_TRUE(plat::process_alive(pid));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Reaped in the background: the id disappears from the process table.
    EXPECT_TRUE(knt_test::wait_until([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }));
}

TEST(Process, ThisProcess) {
    plat::ProcessId self = plat::current_process_id();
    EXPECT_EQ(self, static_cast<plat::ProcessId>(::getpid()));
    EXPECT_TRUE(plat::process_alive(self));
    EXPECT_EQ(plat::process_executable_path(self), plat::executable_path());
    // The name of this test binary.
    EXPECT_EQ(plat::process_executable_name(self), "platform_process_test");
    // Id 0 and the largest 32-bit value match no process.
    for (plat::ProcessId bad : {0u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(plat::process_alive(bad));
        EXPECT_EQ(plat::process_executable_name(bad), "");
    }
}

TEST(Process, RaisingThePriorityNeverFailsAndNeverLowersIt) {
    std::thread([] {
        // A thread id passed with PRIO_PROCESS makes getpriority read this thread's nice value
        // only; a separate thread keeps the change off the main thread.
        auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        int before = ::getpriority(PRIO_PROCESS, tid);
        int after = plat::raise_thread_priority();
        // A lower nice value means higher priority, so after ≤ before means it never dropped.
        EXPECT_LE(after, before);
        EXPECT_EQ(after, ::getpriority(PRIO_PROCESS, tid));
        EXPECT_GE(after, -10);
        // A second call changes nothing and returns the same value.
        EXPECT_EQ(plat::raise_thread_priority(), after);
    }).join();
}

}  // namespace
