#include "plat/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "unique_fd.h"

namespace plat {
namespace {

using detail::UniqueFd;

constexpr int kMaxLinkHops = 40;
constexpr std::string_view kTempInfix = ".tmp-";

FileStatus fail(FileStatus status, std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return status;
}

FileStatus fail_errno(int code, std::string* error, const std::string& what) {
    FileStatus status = FileStatus::io_error;
    if (code == ENOENT) status = FileStatus::not_found;
    if (code == EACCES || code == EPERM || code == EROFS) status = FileStatus::access_denied;
    return fail(status, error, what + ": " + std::strerror(code));
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links at `path` to the file a save must replace. Only links made by this
// user or by root are followed: another user's link could point a save at any of our files.
FileStatus resolve_target(std::string path, std::string* target, std::string* error) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) return fail_errno(errno, error, path);
            *target = path;  // a new file, or a link to a file not made yet
            return FileStatus::ok;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!S_ISREG(info.st_mode))
                return fail(FileStatus::not_regular, error, path + ": not a regular file");
            *target = path;
            return FileStatus::ok;
        }
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            return fail(FileStatus::access_denied, error,
                        path + ": a symbolic link owned by another user");
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1,
                         '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size < 0) return fail_errno(errno, error, path);
        if (static_cast<std::size_t>(size) >= link.size())
            return fail(FileStatus::io_error, error, path + ": the link changed while read");
        link.resize(static_cast<std::size_t>(size));
        path = link.front() == '/' ? link : directory_of(path) + "/" + link;
    }
    return fail_errno(ELOOP, error, path);
}

// 64 random bits in hex: a name another user cannot guess and plant in advance.
bool random_suffix(std::string* text) {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    text->assign(16, '0');
    for (char& c : *text) {
        c = kHex[value & 0xf];
        value >>= 4;
    }
    return true;
}

// Temporary files of `name` whose writer is gone: each live writer holds a lock on its file.
void remove_stray_copies(const std::string& dir, const std::string& name) {
    const std::string prefix = name + std::string(kTempInfix);
    UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return;
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(::dup(dir_fd.get())), &::closedir);
    if (!stream) return;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name.substr(0, prefix.size()) != prefix) continue;
        UniqueFd fd(
            ::openat(dir_fd.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(dir_fd.get(), entry->d_name, 0);
    }
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

// A fresh temporary file beside the target, created exclusively (a planted file or link makes
// the name taken, never followed) and locked so that other writers leave it alone.
FileStatus create_temp(const std::string& target, mode_t mode, std::string* temp, UniqueFd* fd,
                       std::string* error) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string suffix;
        if (!random_suffix(&suffix)) return fail_errno(errno, error, "getrandom");
        *temp = target + std::string(kTempInfix) + suffix;
        UniqueFd file(
            ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file) {
            if (errno == EEXIST) continue;
            return fail_errno(errno, error, *temp);
        }
        // A writer cleaning strays may have caught the file between its creation and the lock.
        struct stat info {};
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &info) != 0 ||
            info.st_nlink == 0)
            continue;
        *fd = std::move(file);
        return FileStatus::ok;
    }
    return fail(FileStatus::io_error, error, target + ": no free temporary name");
}

}  // namespace

FileStatus read_regular_file(const std::string& path, std::size_t max_size, std::string* text,
                             std::string* error) {
    text->clear();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail_errno(errno, error, path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail_errno(errno, error, path);
    if (!S_ISREG(info.st_mode))
        return fail(FileStatus::not_regular, error, path + ": not a regular file");
    const std::string too_large = path + ": larger than " + std::to_string(max_size) + " bytes";
    if (static_cast<std::uintmax_t>(info.st_size) > max_size)
        return fail(FileStatus::too_large, error, too_large);
    text->resize(static_cast<std::size_t>(info.st_size));
    std::size_t used = 0;
    while (true) {
        if (used == text->size()) {  // the file grew since fstat
            if (used > max_size) return fail(FileStatus::too_large, error, too_large);
            text->resize(used + 4096);
        }
        const ssize_t got = ::read(fd.get(), text->data() + used, text->size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail_errno(errno, error, path);
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    if (used > max_size) return fail(FileStatus::too_large, error, too_large);
    text->resize(used);
    return FileStatus::ok;
}

FileStatus write_file_atomically(const std::string& path, std::string_view text, unsigned new_mode,
                                 std::string* error) {
    std::string target;
    if (FileStatus status = resolve_target(path, &target, error); status != FileStatus::ok)
        return status;
    // A new file gets `new_mode` less the umask at its creation; a replaced one keeps its bits.
    std::optional<mode_t> keep_mode;
    if (struct stat info{}; ::stat(target.c_str(), &info) == 0) keep_mode = info.st_mode & 07777;

    const std::string dir = directory_of(target);
    remove_stray_copies(dir, name_of(target));
    std::string temp;
    UniqueFd fd;
    if (FileStatus status =
            create_temp(target, static_cast<mode_t>(new_mode & 07777), &temp, &fd, error);
        status != FileStatus::ok)
        return status;
    if (!write_all(fd.get(), text) || (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) ||
        ::fsync(fd.get()) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return fail_errno(code, error, temp);
    }
    fd.reset();
    if (UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir_fd)
        ::fsync(dir_fd.get());  // makes the rename itself durable; failure changes nothing read
    return FileStatus::ok;
}

}  // namespace plat
