/*
 * Sets up the scratch tree that isolates one test and supplies the polling and file-reading
 * helpers the other support files build on. IsolatedEnv makes its TempDir first, creates three of
 * the folders, and then points eight KINETRA_ variables at paths inside it. The members are
 * destroyed in reverse order, so the variables are restored before the tree is removed.
 */
#include "knt_test/isolated_env.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace knt_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "knt-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place and creates the directory with mode 0700, so pattern
    // already holds the final path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path_, ignored);
}

IsolatedEnv::IsolatedEnv() {
    ::mkdir(runtime_dir().c_str(), 0700);
    ::mkdir(ports_dir().c_str(), 0700);
    ::mkdir(dev_dir().c_str(), 0700);
    const std::pair<const char*, std::string> values[] = {
        {"KINETRA_RUNTIME_DIR", runtime_dir()},
        {"KINETRA_MACHINE_SETTINGS", machine_settings()},
        {"KINETRA_USER_SETTINGS", user_settings()},
        {"KINETRA_PORTS", ports_dir()},
        {"KINETRA_USER_PORTS", user_ports_dir()},
        {"KINETRA_DEV_DIR", dev_dir()},
        {"KINETRA_MSGBOX_LOG", msgbox_log()},
        {"KINETRA_USER_PROFILES", user_profiles()},
    };
    for (const auto& [name, value] : values)
        variables_.push_back(std::make_unique<ScopedEnv>(name, value));
}

IsolatedEnv::~IsolatedEnv() = default;

std::string suite_dir() {
    // An empty KNT_SUITE_DIR counts as unset, so the compile-time build folder is used.
    if (const char* dir = std::getenv("KNT_SUITE_DIR"); dir && *dir) return dir;
    return KNT_SUITE_BUILD_DIR;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    while (!condition()) {
        // One last check at the deadline, so a condition that became true during the final pause
        // still counts.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(pause);
        // Pauses double up to a 50 ms cap, as in 1, 2, 4, 8, 16, 32, 50, 50 ms, so quick
        // conditions are seen early without busy polling on long waits.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return true;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that does not exist yet gives an empty string, which lets callers poll files the
    // child has not written.
    text << in.rdbuf();
    return text.str();
}

}  // namespace knt_test
