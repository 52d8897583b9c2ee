// The README's main job, run step only: scripts/demo.sh without a display shows the simulated
// device's events in the terminal, and Ctrl-C leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "knt_test/isolated_env.h"

namespace {

struct Demo : ::testing::Test {
    knt_test::TempDir dir;
    knt_test::ScopedEnv no_display{"DISPLAY", nullptr};
    std::string out = dir.path() + "/out";
    pid_t pid = -1;

    void start() {
        // Without a display the monitor's grab takes the device after a few rounds of events
        // with no program in front: small motions first, then what the test looks for.
        std::ofstream moves(dir.path() + "/moves");
        for (int i = 0; i < 20; ++i) moves << "motion 0 0 1 0 0 0\npause 50\n";
        moves << "motion 0 0 -400 0 0 0\nzero\nbuttons 3\nbuttons\n";
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);  // a process group of its own, as a terminal gives a job
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            std::string script = std::string(KNT_SOURCE_DIR) + "/scripts/demo.sh";
            execl("/bin/bash", "bash", script.c_str(), "--once", "--script",
                  (dir.path() + "/moves").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(pid, pid);
    }
    std::string output() const { return knt_test::read_file(out); }
    void TearDown() override {
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The processes whose command line names the demo's runtime folder or the suite's programs
// started with it.
bool any_alive(const std::vector<pid_t>& pids) {
    for (pid_t p : pids)
        if (::kill(p, 0) == 0) return true;
    return false;
}

TEST_F(Demo, ShowsEventsInTheTerminalAndCtrlCStopsEverything) {
    auto begin = std::chrono::steady_clock::now();
    start();
    ASSERT_TRUE(
        knt_test::wait_until([&] { return output().find("button pressed=3") != std::string::npos; },
                             std::chrono::seconds(60)))
        << output();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin);
    std::printf("first events after %.1f s\n", seconds.count());
    std::string text = output();
    EXPECT_NE(text.find("motion tx=0 ty=0 tz=-"), std::string::npos) << text;

    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("private runtime folder (\\S+)")));
    const std::string work = match[1];
    std::vector<pid_t> started;
    const std::regex pid_pattern("pid (\\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), pid_pattern), end; it != end; ++it)
        started.push_back(static_cast<pid_t>(std::stoi((*it)[1])));
    ASSERT_EQ(started.size(), 2u) << text;  // devsim and motiond
    EXPECT_TRUE(std::filesystem::exists(work + "/ports/com1"));

    ::kill(-pid, SIGINT);  // what Ctrl-C sends to the terminal's job
    int status = 0;
    ASSERT_TRUE(knt_test::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    pid = -1;
    EXPECT_TRUE(knt_test::wait_until([&] { return !any_alive(started); }));
    EXPECT_FALSE(std::filesystem::exists(work)) << "left behind: " << work;
    EXPECT_NE(output().find("demo: stopped everything it started"), std::string::npos);
}

}  // namespace
