/*
 * Tests plat::read_regular_file and plat::write_file_atomically against real files in a private
 * temporary directory. The read checks require that only regular files within a byte cap return
 * text, and that the output strings are reset on every failure. The write checks require that
 * links in the caller's own folders are followed to their target, with the links and the target's
 * mode kept. They also require that leftover temporary copies are removed only when no writer
 * holds a lock on them, and that links planted by another user are never followed.
 */
#include "plat/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/other_user.h"

namespace {

using plat::FileStatus;

// The stream is a temporary, so the file is flushed and closed before the statement ends and the
// next step sees its full content; binary mode keeps the byte count exact for the cap checks.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns bare file names, sorted, so comparisons with expected vectors do not depend on the order
// the directory iterator yields.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// With a cap of 5, the 5-byte "small" file just fits and the 6-byte "large" one is one byte over;
// a fifo, a device and a directory are all refused as not regular.
TEST(AtomicFile, ReadsRegularFilesOnlyAndWithinTheCap) {
    knt_test::TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write_file(dir.path() + "/small", "12345");
    write_file(dir.path() + "/large", std::string(6, 'x'));
    struct Case {
        std::string path;
        FileStatus status;
    };
    const std::vector<Case> cases = {
        {dir.path() + "/small", FileStatus::ok},
        {dir.path() + "/large", FileStatus::too_large},
        {dir.path() + "/missing", FileStatus::not_found},
        {fifo, FileStatus::not_regular},  // opened without waiting for a writer
        {"/dev/zero", FileStatus::not_regular},
        {dir.path(), FileStatus::not_regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // text starts as "stale" so the check below proves a failed read clears it; error must be
        // filled exactly when the status is not ok.
        std::string text = "stale", error;
        EXPECT_EQ(plat::read_regular_file(c.path, 5, &text, &error), c.status) << error;
        EXPECT_EQ(text, c.status == FileStatus::ok ? "12345" : "");
        EXPECT_EQ(error.empty(), c.status == FileStatus::ok) << error;
    }
    // Writing refuses a non-regular target too, and a null error pointer is accepted.
    EXPECT_EQ(plat::write_file_atomically(fifo, "x", 0600, nullptr), FileStatus::not_regular);
}

// chain points at link, which points at real/profile.scg; the save through chain must change only
// the real file's content, leave both links as links, keep the existing 0600 mode over the
// requested 0644, and leave no temporary copy beside it.
TEST(AtomicFile, WritesThroughOwnLinksAndKeepsTheMode) {
    knt_test::TempDir dir;
    const std::string real = dir.path() + "/real/profile.scg";
    std::filesystem::create_directory(dir.path() + "/real");
    write_file(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const std::string link = dir.path() + "/link.scg";
    // The relative link text is resolved from the link's own folder, so it reaches
    // dir/real/profile.scg.
    ASSERT_EQ(::symlink("real/profile.scg", link.c_str()), 0);
    const std::string chain = dir.path() + "/chain.scg";
    ASSERT_EQ(::symlink(link.c_str(), chain.c_str()), 0);

    std::string error;
    ASSERT_EQ(plat::write_file_atomically(chain, "new", 0644, &error), FileStatus::ok) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(chain));
    EXPECT_EQ(knt_test::read_file(real), "new");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Only the target is left in its folder, so no temporary copy survives a successful save.
    EXPECT_EQ(names_in(dir.path() + "/real"), std::vector<std::string>{"profile.scg"});

    // A new file gets the given mode (less the umask); a dangling own link creates its target.
    const std::string dangling = dir.path() + "/dangling";
    ASSERT_EQ(::symlink("real/created", dangling.c_str()), 0);
    // With umask 022, the requested 0666 becomes 0644, which is what the stat check below expects.
    const mode_t old_mask = ::umask(022);
    EXPECT_EQ(plat::write_file_atomically(dangling, "made", 0666, nullptr), FileStatus::ok);
    ::umask(old_mask);
    EXPECT_EQ(knt_test::read_file(dir.path() + "/real/created"), "made");
    ASSERT_EQ(::stat((dir.path() + "/real/created").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Of the leftover copies, the two of user.reg without a lock are deleted, the locked one survives,
// and the copy named after other.reg is outside this target's prefix and is kept.
TEST(AtomicFile, StrayCopiesOfDeadWritersAreRemovedLiveOnesKept) {
    knt_test::TempDir dir;
    const std::string target = dir.path() + "/user.reg";
    write_file(target + ".tmp-Ab12Cd", "left by a killed writer");
    write_file(target + ".tmp-0123456789abcdef", "left by a killed writer");
    write_file(target + ".tmp-live", "being written");
    write_file(dir.path() + "/other.reg.tmp-Ab12Cd", "another file's copy");
    // A writer at work holds a lock on its copy.
    const int live = ::open((target + ".tmp-live").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // flock takes an exclusive lock even on a read-only descriptor; holding it marks the copy as
    // in use by a live writer during the save.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    ASSERT_EQ(plat::write_file_atomically(target, "text", 0600, nullptr), FileStatus::ok);
    ::close(live);
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"other.reg.tmp-Ab12Cd", "user.reg", "user.reg.tmp-live"}));
    EXPECT_EQ(knt_test::read_file(target), "text");
}

// Another user who may write the folder (no sticky bit) plants links: neither the guessable
// old temporary name nor a link at the target itself makes a save write where it points.
TEST(AtomicFile, AnotherUsersLinksAreNeverFollowed) {
    // The test needs a second user id to plant links, so it is skipped when none is available.
    if (!knt_test::other_uid()) GTEST_SKIP() << "needs root to start a child as another user";
    knt_test::TempDir dir;
    const std::string shared = dir.path() + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // chmod after mkdir because mkdir's mode is reduced by the umask; the folder must end
    // world-writable with no sticky bit.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    // The parent stays 0755, so the other user can reach shared but cannot write victim's folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string victim = dir.path() + "/victim";
    write_file(victim, "precious");
    const std::string target = shared + "/team.scg";
    write_file(target, "old");
    const std::string planted_target = shared + "/planted.scg";

    // The child, as the other user, plants a link at the fixed name target.tmp and a link at
    // planted.scg, both pointing at victim; exit code 0 means both were made.
    ASSERT_EQ(knt_test::run_as_other_user([&] {
                  const bool ok = ::symlink(victim.c_str(), (target + ".tmp").c_str()) == 0 &&
                                  ::symlink(victim.c_str(), planted_target.c_str()) == 0;
                  return ok ? 0 : 1;
              }),
              0);

    std::string error;
    // The save must succeed and leave target as a regular file, so the planted target.tmp link was
    // not used as the temporary copy.
    EXPECT_EQ(plat::write_file_atomically(target, "mine", 0644, &error), FileStatus::ok) << error;
    EXPECT_EQ(knt_test::read_file(target), "mine");
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    // A target that is itself another user's link is refused with access_denied and an error
    // naming another user, and victim keeps its content.
    EXPECT_EQ(plat::write_file_atomically(planted_target, "mine", 0644, &error),
              FileStatus::access_denied);
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    EXPECT_EQ(knt_test::read_file(victim), "precious");
}

}  // namespace
