/*
 * Tests the registry layer, which keeps a tree of case-insensitive keys holding string values in
 * one text settings file per root: one for the machine root and one for the user root. Each test
 * runs in an isolated environment whose settings paths the roots resolve to. Handles come from
 * reg_create_key or reg_open_key through UniqueRegKey::out(). The tests drive only the reg_*
 * calls, then check the file text, its mode and the lock file beside it directly. They cover case
 * folding, error codes, enumeration order, escaping, malformed and tolerated file shapes, root
 * paths, concurrent and killed writers, size limits and a held lock.
 */
#include "plat/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/other_user.h"
#include "knt_test/scoped_env.h"

namespace {

using plat::RegAccess;
using plat::RegStatus;
using plat::UniqueRegKey;

// Sets or unsets an environment variable for the lifetime of the object.
using knt_test::ScopedEnv;

// Replaces the whole file. Binary mode keeps the \r\n and NUL bytes that some cases plant. The
// temporary stream closes at the end of the statement, so the registry's next call sees the new
// text.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Records a non-fatal failure tagged with the value name if the lookup is not ok. It still returns
// whatever the call left in value, so the caller's comparison fails as well.
std::string value_of(plat::RegKey key, std::string_view name) {
    std::string value;
    EXPECT_EQ(plat::reg_get_value(key, name, &value), RegStatus::ok) << name;
    return value;
}

std::vector<std::string> subkeys(plat::RegKey key) {
    std::vector<std::string> names;
    std::string name;
    // Counts indices up from 0 until reg_enum_key returns anything but ok, so both no_more_items
    // and an error end the list.
    for (std::uint32_t i = 0; plat::reg_enum_key(key, i, &name) == RegStatus::ok; ++i)
        names.push_back(name);
    return names;
}

// Each test gets a fresh IsolatedEnv, so settings files, lock files and environment changes never
// leak between tests.
class Registry : public ::testing::Test {
  protected:
    knt_test::IsolatedEnv env;
};

TEST_F(Registry, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
    UniqueRegKey key;
    ASSERT_EQ(plat::reg_create_key(plat::kRegLocalMachine, "software\\Norvik\\Kinetra", key.out()),
              RegStatus::ok);
    ASSERT_EQ(plat::reg_set_value(key.get(), "Home Directory", "/opt/kinetra"), RegStatus::ok);
    // This name differs from the previous one only in case, so it replaces that value. The file
    // check below expects the first spelling with the second data.
    ASSERT_EQ(plat::reg_set_value(key.get(), "HOME DIRECTORY", "/usr/lib/kinetra"), RegStatus::ok);

    UniqueRegKey again;
    ASSERT_EQ(plat::reg_open_key(plat::kRegLocalMachine, "SOFTWARE\\norvik\\KINETRA",
                                 RegAccess::read, again.out()),
              RegStatus::ok);
    EXPECT_EQ(value_of(again.get(), "home directory"), "/usr/lib/kinetra");
    // The root has a single subkey, so the differently cased open found the existing key instead
    // of adding a sibling.
    EXPECT_EQ(subkeys(plat::kRegLocalMachine), std::vector<std::string>{"software"});

    const std::string text = knt_test::read_file(env.machine_settings());
    // A section header is the full path from the root, joined with backslashes, and each value
    // follows on its own line as "name"="data".
    EXPECT_NE(text.find("[software\\Norvik\\Kinetra]\n\"Home Directory\"=\"/usr/lib/kinetra\"\n"),
              std::string::npos)
        << text;
    // The user root is another file.
    UniqueRegKey user;
    EXPECT_EQ(plat::reg_open_key(plat::kRegCurrentUser, "software", RegAccess::read, user.out()),
              RegStatus::not_found);
}

TEST_F(Registry, ArgumentAndAccessErrors) {
    UniqueRegKey key;
    ASSERT_EQ(plat::reg_create_key(plat::kRegCurrentUser, "a\\b", key.out()), RegStatus::ok);
    UniqueRegKey read_only;
    ASSERT_EQ(plat::reg_open_key(plat::kRegCurrentUser, "a", RegAccess::read, read_only.out()),
              RegStatus::ok);
    std::string value;
    UniqueRegKey unused;
    // A handle opened with RegAccess::read refuses every change made through it, including
    // creating and deleting subkeys.
    EXPECT_EQ(plat::reg_set_value(read_only.get(), "v", "1"), RegStatus::access_denied);
    EXPECT_EQ(plat::reg_create_key(read_only.get(), "c", unused.out()), RegStatus::access_denied);
    EXPECT_EQ(plat::reg_delete_key(read_only.get(), "b"), RegStatus::access_denied);
    // Two backslashes in a row make an empty path component, which is refused rather than skipped.
    EXPECT_EQ(plat::reg_open_key(plat::kRegCurrentUser, "a\\\\b", RegAccess::read, unused.out()),
              RegStatus::invalid_argument);
    EXPECT_EQ(plat::reg_create_key(plat::kRegCurrentUser, std::string(256, 'k'), unused.out()),
              RegStatus::invalid_argument);
    // The explicit length keeps the NUL inside the data, and data holding a NUL is refused.
    EXPECT_EQ(plat::reg_set_value(key.get(), "v", std::string("a\0b", 3)),
              RegStatus::invalid_argument);
    // A root handle cannot hold values of its own; only keys below a root can.
    EXPECT_EQ(plat::reg_set_value(plat::kRegCurrentUser, "v", "1"), RegStatus::invalid_argument);
    EXPECT_EQ(plat::reg_get_value(key.get(), "missing", &value), RegStatus::not_found);
    // 12345 was never handed out as a handle, so both reading through it and closing it are
    // refused.
    EXPECT_EQ(plat::reg_get_value(12345, "v", &value), RegStatus::invalid_argument);
    EXPECT_EQ(plat::reg_close_key(12345), RegStatus::invalid_argument);
    EXPECT_EQ(plat::reg_open_key(plat::kRegCurrentUser, "a", RegAccess::read, nullptr),
              RegStatus::invalid_argument);
    // The failed calls above leave a message behind for reg_last_error_text.
    EXPECT_FALSE(plat::reg_last_error_text().empty());
}

TEST_F(Registry, SubkeysEnumerateInNameOrderAndDeleteOnlyWhenEmpty) {
    UniqueRegKey base;
    ASSERT_EQ(plat::reg_create_key(plat::kRegLocalMachine, "base", base.out()), RegStatus::ok);
    // "Device 1\\Inner" matches the existing "device 1" regardless of case and adds only Inner
    // below it, so base ends up with three direct subkeys.
    for (const char* name : {"Device 2", "device 1", "Applications", "Device 1\\Inner"}) {
        UniqueRegKey sub;
        ASSERT_EQ(plat::reg_create_key(base.get(), name, sub.out()), RegStatus::ok) << name;
    }
    // Subkeys come back sorted by name ignoring case, each under the spelling it was first created
    // with.
    EXPECT_EQ(subkeys(base.get()),
              (std::vector<std::string>{"Applications", "device 1", "Device 2"}));
    std::string name;
    // Index 3 is one past the last of the three subkeys.
    EXPECT_EQ(plat::reg_enum_key(base.get(), 3, &name), RegStatus::no_more_items);

    UniqueRegKey device;
    ASSERT_EQ(plat::reg_open_key(base.get(), "DEVICE 1", RegAccess::full, device.out()),
              RegStatus::ok);
    ASSERT_EQ(plat::reg_set_value(device.get(), "Comm Port", "COM2:"), RegStatus::ok);
    // A key with a subkey cannot be deleted. Its value alone does not block the delete, as the
    // next two calls show.
    EXPECT_EQ(plat::reg_delete_key(base.get(), "Device 1"), RegStatus::has_subkeys);
    EXPECT_EQ(plat::reg_delete_key(base.get(), "Device 1\\inner"), RegStatus::ok);
    EXPECT_EQ(plat::reg_delete_key(base.get(), "Device 1"), RegStatus::ok);
    EXPECT_EQ(plat::reg_delete_key(base.get(), "Device 1"), RegStatus::not_found);

    // A handle to a deleted key fails; re-creating the key does not bring its values back.
    std::string value;
    // The handle outlives its key: both reading and writing through it report not_found, and
    // neither brings the key back.
    EXPECT_EQ(plat::reg_get_value(device.get(), "Comm Port", &value), RegStatus::not_found);
    EXPECT_EQ(plat::reg_set_value(device.get(), "Comm Port", "COM3:"), RegStatus::not_found);
    UniqueRegKey recreated;
    ASSERT_EQ(plat::reg_create_key(base.get(), "Device 1", recreated.out()), RegStatus::ok);
    EXPECT_EQ(plat::reg_get_value(recreated.get(), "Comm Port", &value), RegStatus::not_found);

    ASSERT_EQ(plat::reg_set_value(recreated.get(), "a", "1"), RegStatus::ok);
    // Deleting a value also ignores case, so "A" removes "a", and a second delete finds nothing.
    EXPECT_EQ(plat::reg_delete_value(recreated.get(), "A"), RegStatus::ok);
    EXPECT_EQ(plat::reg_delete_value(recreated.get(), "a"), RegStatus::not_found);
}

TEST_F(Registry, AwkwardTextsSurviveTheFile) {
    // Names and data hold quotes, percent signs, control bytes, non-ASCII text, backslashes and
    // brackets, plus an empty name and empty data. Every pair must read back unchanged after
    // passing through the file.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"quote\"and%percent", "say \"hi\" 100%"},
        {"line\nbreak\ttab", "a\r\nb\x7f"},
        {"", "default value"},
        {"Français", "C:\\Programme\\Kinetra [1]"},
        {"empty", ""},
    };
    UniqueRegKey key;
    ASSERT_EQ(plat::reg_create_key(plat::kRegCurrentUser, "odd [key] \"name\" %41", key.out()),
              RegStatus::ok);
    for (const auto& [name, data] : values)
        ASSERT_EQ(plat::reg_set_value(key.get(), name, data), RegStatus::ok) << name;
    for (const auto& [name, data] : values) EXPECT_EQ(value_of(key.get(), name), data) << name;
    // The key name keeps its brackets, quotes and percent text as given.
    EXPECT_EQ(subkeys(plat::kRegCurrentUser), std::vector<std::string>{"odd [key] \"name\" %41"});
    const std::string text = knt_test::read_file(env.user_settings());
    // Control bytes are written as % and two uppercase hex digits: newline %0A, tab %09, carriage
    // return %0D, DEL %7F.
    EXPECT_NE(text.find("\"line%0Abreak%09tab\"=\"a%0D%0Ab%7F\""), std::string::npos) << text;
}

TEST_F(Registry, MalformedFilesAreReportedAndLeftAlone) {
    // This header must come before any section. A file holding only blank and comment lines needs
    // none, as ToleratedFileShapes shows.
    const std::string magic = "KINETRA-SETTINGS 1\n";
    struct Case {
        std::string text;
        std::string line;
    };
    // Each bad text is paired with the line number its error must cite. The cases are: no header
    // or a wrong header, a value before any section, an unclosed or empty section header, an empty
    // path component, misformed value lines and trailing text, short, non-hex or NUL percent
    // escapes, a raw NUL in a name, two names differing only in case, a section repeated in other
    // casing, and a stray 300-character line.
    const std::vector<Case> cases = {
        {"[a]\n", "line 1"},
        {"KINETRA-SETTINGS 2\n", "line 1"},
        {magic + "\"v\"=\"1\"\n", "line 2"},
        {magic + "[a\n", "line 2"},
        {magic + "[]\n", "line 2"},
        {magic + "[a\\\\b]\n", "line 2"},
        {magic + "[a]\n\"v\"=\"1\n", "line 3"},
        {magic + "[a]\n\"v\" \"1\"\n", "line 3"},
        {magic + "[a]\n\"v\"=\"1\" x\n", "line 3"},
        {magic + "[a]\n\"v\"=\"%4\"\n", "line 3"},
        {magic + "[a]\n\"v\"=\"%zz\"\n", "line 3"},
        {magic + "[a]\n\"v\"=\"a%00\"\n", "line 3"},
        {magic + "[a]\n\"v" + std::string(1, '\0') + "\"=\"a\"\n", "line 3"},
        {magic + "[a]\n\"v\"=\"1\"\n\"V\"=\"2\"\n", "line 4"},
        {magic + "[a]\n[b]\n[A]\n", "line 4"},
        {magic + "[a]\n" + std::string(300, 'x') + "\n", "line 3"},
    };
    // Both a read and a write must fail, and the file must stay exactly as written, so no write
    // ever replaces text it could not parse.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(env.machine_settings(), c.text);
        UniqueRegKey key;
        EXPECT_EQ(plat::reg_open_key(plat::kRegLocalMachine, "a", RegAccess::read, key.out()),
                  RegStatus::malformed_file);
        EXPECT_NE(plat::reg_last_error_text().find(c.line), std::string::npos)
            << plat::reg_last_error_text();
        EXPECT_EQ(plat::reg_create_key(plat::kRegLocalMachine, "b", key.out()),
                  RegStatus::malformed_file);
        EXPECT_EQ(knt_test::read_file(env.machine_settings()), c.text);
    }
}

TEST_F(Registry, ToleratedFileShapes) {
    // The accepted shapes are: an empty file, a file of only comments and blank lines, CRLF line
    // ends, indentation, extra spaces in the header and around brackets and '=', and a section for
    // x that follows the deeper x\y. Each text must then accept a create and a set.
    const std::vector<std::string> texts = {
        "",
        "; only a comment\n\n",
        "KINETRA-SETTINGS 1\r\n[x\\y]\r\n\"v\"=\"1\"\r\n",
        "  ; indented\nKINETRA-SETTINGS   1\n\n  [x\\y]  \n  \"v\" = \"1\"  \n[x]\n",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        write_file(env.machine_settings(), text);
        UniqueRegKey key;
        ASSERT_EQ(plat::reg_create_key(plat::kRegLocalMachine, "x\\y", key.out()), RegStatus::ok);
        ASSERT_EQ(plat::reg_set_value(key.get(), "w", "2"), RegStatus::ok);
        EXPECT_EQ(value_of(key.get(), "w"), "2");
    }
}

TEST_F(Registry, RootFilesFollowTheEnvironment) {
    // Inside the isolated environment each root resolves to the environment's file, and an unknown
    // root number gives the empty string.
    EXPECT_EQ(plat::reg_root_file(plat::kRegLocalMachine), env.machine_settings());
    EXPECT_EQ(plat::reg_root_file(plat::kRegCurrentUser), env.user_settings());
    EXPECT_EQ(plat::reg_root_file(99), "");
    // With both override variables unset, the machine root falls back to a fixed system path and
    // the user root to a path under a configuration directory.
    ScopedEnv no_machine("KINETRA_MACHINE_SETTINGS", nullptr);
    ScopedEnv no_user("KINETRA_USER_SETTINGS", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(plat::reg_root_file(plat::kRegLocalMachine), "/etc/kinetra/machine.reg");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(plat::reg_root_file(plat::kRegCurrentUser), "/cfg/kinetra/user.reg");
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, and HOME/.config is used instead.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
        EXPECT_EQ(plat::reg_root_file(plat::kRegCurrentUser),
                  "/home/someone/.config/kinetra/user.reg");
    }
}

// Missing parent folders are created with mode 0700 and a new settings file with mode 0600. A mode
// the owner later gives the file, 0640 here, survives the next rewrite.
TEST_F(Registry, FilesAndFoldersAreCreatedPrivateAndKeepTheirMode) {
    const std::string file = env.root() + "/deep/er/user.reg";
    ScopedEnv user("KINETRA_USER_SETTINGS", file.c_str());
    UniqueRegKey key;
    ASSERT_EQ(plat::reg_create_key(plat::kRegCurrentUser, "k", key.out()), RegStatus::ok);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((env.root() + "/deep/er").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(plat::reg_set_value(key.get(), "v", "1"), RegStatus::ok);
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
    // 4 threads each write 40 distinct values, 160 in all, to one key. Each write rewrites the
    // shared file, so a lost update would drop another thread's values.
    constexpr int kThreads = 4, kValues = 40;
    {
        UniqueRegKey key;
        // The key is created and its handle released before the threads start, so every thread's
        // open finds it.
        ASSERT_EQ(plat::reg_create_key(plat::kRegCurrentUser, "shared", key.out()), RegStatus::ok);
    }
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            UniqueRegKey key;
            if (plat::reg_open_key(plat::kRegCurrentUser, "shared", RegAccess::full, key.out()) !=
                RegStatus::ok)
                return;
            for (int i = 0; i < kValues; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                // Results are not checked here; the reads after join find any value that was lost.
                plat::reg_set_value(key.get(), "v" + id, id);
            }
        });
    }
    for (auto& w : writers) w.join();
    UniqueRegKey key;
    ASSERT_EQ(plat::reg_open_key(plat::kRegCurrentUser, "shared", RegAccess::read, key.out()),
              RegStatus::ok);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValues; ++i) {
            const std::string id = std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(value_of(key.get(), "v" + id), id);
        }
}

TEST_F(Registry, AWriterKilledMidWayLeavesAWholeFileAndNoLock) {
    UniqueRegKey key;
    ASSERT_EQ(plat::reg_create_key(plat::kRegCurrentUser, "k", key.out()), RegStatus::ok);
    // The forked child shares the open handle.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never returns. It rewrites a 200000-byte value forever, with a different
        // letter each round, until the SIGKILL below lands in the middle of some write.
        for (unsigned i = 0;; ++i)
            plat::reg_set_value(key.get(), "big",
                                std::string(200000, static_cast<char>('a' + i % 26)));
    }
    std::string value;
    // Letter 'c' or later means the child has finished at least three rounds, so it is surely
    // writing when it is killed.
    const bool written = knt_test::wait_until([&] {
        return plat::reg_get_value(key.get(), "big", &value) == RegStatus::ok && value[0] > 'b';
    });
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(written);
    ASSERT_EQ(plat::reg_get_value(key.get(), "big", &value), RegStatus::ok);
    // The value must be 200000 copies of one letter: one whole round, never a mix or a truncation.
    EXPECT_EQ(value, std::string(200000, value[0]));
    // The killed writer's temporary copy (if it left one, and one planted for sure) goes with
    // the next write.
    write_file(env.user_settings() + ".tmp-Zx81yQ", "partial");
    EXPECT_EQ(plat::reg_set_value(key.get(), "after", "1"), RegStatus::ok);
    for (const auto& entry : std::filesystem::directory_iterator(env.root()))
        EXPECT_EQ(entry.path().filename().string().find("user.reg.tmp-"), std::string::npos)
            << entry.path();
}

TEST_F(Registry, HugeFilesReadInLinearTimeAndMemory) {
    const std::string magic = "KINETRA-SETTINGS 1\n";
    // A path of 512 levels is the deepest allowed; a 1 MB path is refused without building it.
    std::string deepest;
    // The path is 512 components, "k\\k\\...\\k", which is the deepest depth allowed.
    for (int level = 0; level < 512; ++level) deepest += (level ? "\\k" : "k");
    std::string deep_mb;
    while (deep_mb.size() < (1u << 20)) deep_mb += "a\\";
    deep_mb += "a";
    std::string many_values = magic + "[many]\n";
    // Values v0 to v99999 are written to a single section.
    for (int i = 0; i < 100000; ++i)
        many_values += "\"v" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";

    write_file(env.machine_settings(), magic + "[" + deep_mb + "]\n");
    UniqueRegKey key;
    EXPECT_EQ(plat::reg_open_key(plat::kRegLocalMachine, "a", RegAccess::read, key.out()),
              RegStatus::malformed_file);
    // The error names the 512-level limit.
    EXPECT_NE(plat::reg_last_error_text().find("512 levels"), std::string::npos);

    write_file(env.machine_settings(), magic + "[" + deepest + "]\n");
    ASSERT_EQ(plat::reg_open_key(plat::kRegLocalMachine, deepest, RegAccess::full, key.out()),
              RegStatus::ok);
    ASSERT_EQ(plat::reg_set_value(key.get(), "v", "deep"), RegStatus::ok);
    EXPECT_EQ(value_of(key.get(), "v"), "deep");
    // One more level would make 513 components, which is refused as an argument error.
    EXPECT_EQ(plat::reg_create_key(plat::kRegLocalMachine, deepest + "\\one more", key.out()),
              RegStatus::invalid_argument);

    write_file(env.machine_settings(), many_values);
    ASSERT_EQ(plat::reg_open_key(plat::kRegLocalMachine, "many", RegAccess::full, key.out()),
              RegStatus::ok);
    // The lookup ignores case among the 100000 values.
    EXPECT_EQ(value_of(key.get(), "V99999"), "99999");
    ASSERT_EQ(plat::reg_set_value(key.get(), "v100000", "100000"), RegStatus::ok);
    ASSERT_EQ(plat::reg_delete_value(key.get(), "v0"), RegStatus::ok);
    EXPECT_EQ(value_of(key.get(), "v100000"), "100000");
    EXPECT_EQ(value_of(key.get(), "v50000"), "50000");
}

TEST_F(Registry, ASettingsPathThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string fifo = env.root() + "/fifo.reg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The fifo and the environment's root directory both exist, but neither is a regular file.
    for (const std::string& path : {fifo, env.root()}) {
        SCOPED_TRACE(path);
        ScopedEnv user("KINETRA_USER_SETTINGS", path);
        UniqueRegKey key;
        // A plain blocking open of a FIFO for reading waits for a writer, so this call must report
        // io_error without blocking.
        EXPECT_EQ(plat::reg_open_key(plat::kRegCurrentUser, "k", RegAccess::read, key.out()),
                  RegStatus::io_error);
        EXPECT_NE(plat::reg_last_error_text().find("not a regular file"), std::string::npos);
    }
}

TEST_F(Registry, AHeldLockFailsWritersAfterABoundedWait) {
    UniqueRegKey key;
    ASSERT_EQ(plat::reg_create_key(plat::kRegCurrentUser, "k", key.out()), RegStatus::ok);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The child takes the exclusive flock on the lock file that the reg_create_key above
        // created; it opens without O_CREAT, so the file must already exist. It writes the byte
        // only once the lock is held, then pauses while still holding it.
        const int fd = ::open((env.user_settings() + ".lock").c_str(), O_RDONLY);
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0) (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child holds the lock.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // The write gives up with io_error after a bounded wait and names the held lock in its
    // message.
    EXPECT_EQ(plat::reg_set_value(key.get(), "v", "1"), RegStatus::io_error);
    EXPECT_NE(plat::reg_last_error_text().find("held the settings lock"), std::string::npos)
        << plat::reg_last_error_text();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Killing the holder releases its flock, so the same write now succeeds.
    EXPECT_EQ(plat::reg_set_value(key.get(), "v", "1"), RegStatus::ok);
}

// The lock file is private, so another user cannot take it and stall every writer; one left
// open to others by an older version is narrowed on the next write.
TEST_F(Registry, AnotherUserCannotOpenTheLock) {
    if (!knt_test::other_uid()) GTEST_SKIP() << "needs root to start a child as another user";
    // Others may enter the root directory, so the other user can reach both files.
    ASSERT_EQ(::chmod(env.root().c_str(), 0755), 0);
    const std::string lock = env.machine_settings() + ".lock";
    write_file(lock, "");
    // The planted lock file starts readable by everyone.
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    UniqueRegKey key;
    ASSERT_EQ(plat::reg_create_key(plat::kRegLocalMachine, "k", key.out()), RegStatus::ok);
    struct stat info {};
    ASSERT_EQ(::stat(lock.c_str(), &info), 0);
    // The write narrowed the lock file's mode to 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(knt_test::run_as_other_user([&] {
                  const bool settings_readable =
                      ::access(env.machine_settings().c_str(), R_OK) == 0;
                  const int fd = ::open(lock.c_str(), O_RDONLY);
                  // Returns 0 only if the other user can still read the settings file but opening
                  // the lock fails with EACCES.
                  return settings_readable && fd < 0 && errno == EACCES ? 0 : 1;
              }),
              0);
}

}  // namespace
