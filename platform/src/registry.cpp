/*
 * Stores keys and named text values in one file per root (machine or current user), with open keys
 * as numeric ids in a process-wide table that map to a root's file and a component path. Every
 * read loads and parses the file again. Every write goes through modify, which creates missing
 * directories, takes an exclusive flock on a ".lock" file beside the settings file, reloads,
 * applies the change and rewrites the file only when something changed. Failures return a
 * RegStatus and leave a text in a per-thread string that reg_last_error_text returns. The two
 * roots need no opening; ids from reg_open_key or reg_create_key stay in the table until
 * reg_close_key.
 */
#include "plat/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "plat/atomic_file.h"
#include "plat/user_config.h"
#include "registry_format.h"
#include "unique_fd.h"

namespace plat {
namespace {

using detail::RegDocument;
using detail::RegKeyData;
using detail::UniqueFd;

// Far above anything the suite writes; keeps a wrong file from eating memory.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;
constexpr std::chrono::seconds kLockWait{10};
// Opened keys get ids counting up from here; next only grows, so a closed id is never handed out
// again.
constexpr RegKey kFirstOpenKey = 16;

// What an id stands for: its root, that root's settings file, the path below the root and whether
// it may be written. An empty components list means the root itself.
struct OpenKey {
    RegKey root = kNoRegKey;
    std::string file;
    std::vector<std::string> components;
    RegAccess access = RegAccess::full;

    // Components are joined with backslashes: {"Software", "App"} gives Software\App, and a root
    // gives the empty string.
    std::string path() const {
        std::string joined;
        for (const auto& name : components) {
            if (!joined.empty()) joined += '\\';
            joined += name;
        }
        return joined;
    }
};

// keys and next are read and changed only under mutex; next is the id the following insert_key
// hands out.
struct KeyTable {
    std::mutex mutex;
    std::unordered_map<RegKey, OpenKey> keys;
    RegKey next = kFirstOpenKey;
};

KeyTable& key_table() {
    static KeyTable* table = new KeyTable;  // never destroyed: keys may be closed during exit
    return *table;
}

// Overwritten by each fail and never cleared on success, so it only describes a call that has just
// returned a non-ok status on this thread.
thread_local std::string t_error;

RegStatus fail(RegStatus status, std::string text) {
    t_error = std::move(text);
    return status;
}

// Permission and read-only file system errors become access_denied and all others io_error; the
// text is the path followed by the system's message.
RegStatus fail_errno(int error, const std::string& what) {
    const RegStatus status = (error == EACCES || error == EPERM || error == EROFS)
                                 ? RegStatus::access_denied
                                 : RegStatus::io_error;
    return fail(status, what + ": " + std::strerror(error));
}

std::string env_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// KINETRA_USER_SETTINGS wins when set; otherwise user.reg in the user's config directory, or empty
// when that directory is unknown, which resolve turns into an io_error.
std::string user_file() {
    if (auto file = env_value("KINETRA_USER_SETTINGS"); !file.empty()) return file;
    const std::string config = user_config_dir();
    return config.empty() ? config : config + "/user.reg";
}

bool is_root(RegKey key) {
    return key == kRegLocalMachine || key == kRegCurrentUser;
}

// Machine settings are readable by every user; a user's settings only by that user.
mode_t file_mode(RegKey root) {
    return root == kRegLocalMachine ? 0644 : 0600;
}
mode_t directory_mode(RegKey root) {
    return root == kRegLocalMachine ? 0755 : 0700;
}

// Roots are answered without the table and always with full access. Other ids are copied out under
// the table lock, so closing the id later does not affect a copy a caller is working with.
RegStatus resolve(RegKey key, OpenKey* out) {
    if (is_root(key)) {
        out->root = key;
        out->file = reg_root_file(key);
        out->components.clear();
        out->access = RegAccess::full;
        if (out->file.empty())
            return fail(RegStatus::io_error, "no settings file for the user (HOME is not set)");
        return RegStatus::ok;
    }
    KeyTable& table = key_table();
    std::lock_guard lock(table.mutex);
    auto it = table.keys.find(key);
    if (it == table.keys.end())
        return fail(RegStatus::invalid_argument, "unknown key id " + std::to_string(key));
    *out = it->second;
    return RegStatus::ok;
}

RegKey insert_key(OpenKey key) {
    KeyTable& table = key_table();
    std::lock_guard lock(table.mutex);
    if (table.next == kNoRegKey) return kNoRegKey;  // all ids used once
    // Post-increment hands out the current value and moves next on for the following call.
    const RegKey id = table.next++;
    table.keys.emplace(id, std::move(key));
    return id;
}

// Says once per process and file what is wrong with it: the suite then runs on defaults, and
// the user must learn why.
void report_malformed(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    // insert reports false for a text already seen, so later loads of the same broken file print
    // nothing more.
    if (reported.insert(text).second)
        std::fprintf(stderr, "kinetra: settings file %s; it is left unchanged\n", text.c_str());
}

// doc is cleared first, so on any failure the caller holds an empty document. A missing file is no
// error and reads as an empty store; an oversized file counts as malformed, and a parse error is
// both printed once and returned.
RegStatus load(const std::string& file, RegDocument* doc) {
    doc->clear();
    std::string text, error;
    switch (read_regular_file(file, kMaxFileSize, &text, &error)) {
        case FileStatus::ok:
            break;
        case FileStatus::not_found:
            return RegStatus::ok;  // nothing stored yet
        case FileStatus::too_large:
            return fail(RegStatus::malformed_file, error);
        case FileStatus::access_denied:
            return fail(RegStatus::access_denied, error);
        default:
            return fail(RegStatus::io_error, error);
    }
    if (!detail::parse_registry(text, doc, &error)) {
        const std::string message = file + ": " + error;
        report_malformed(message);
        return fail(RegStatus::malformed_file, message);
    }
    return RegStatus::ok;
}

RegStatus make_directories(const std::string& file, mode_t mode) {
    // The search starts at index 1 so a leading '/' makes no empty directory; for /a/b/c.reg it
    // makes /a, then /a/b, and never the file itself. Directories that already exist are accepted.
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        const std::string dir = file.substr(0, slash);
        if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return fail_errno(errno, dir);
    }
    return RegStatus::ok;
}

// Takes the root's write lock, waiting at most kLockWait: a program that holds it longer (or
// another user's program, where the lock file is open to others) fails writers with a clear
// error instead of stalling them for good. Only the owner may open the lock file.
RegStatus lock_root(const std::string& lock_path, UniqueFd* lock) {
    // O_NOFOLLOW refuses a symbolic link put in place of the lock file; the 0600 mode applies only
    // when the file is created here.
    lock->reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!*lock) return fail_errno(errno, lock_path);
    struct stat info {};
    if (::fstat(lock->get(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::fchmod(lock->get(), 0600);  // made open to others by an older version
    // A non-blocking flock is retried with pauses of 1, 2, 4 ms and so on, capped at 50 ms, so a
    // briefly held lock is taken quickly and a long wait costs few wake-ups.
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::milliseconds(1);
    // The lock lasts until the caller's UniqueFd closes the descriptor.
    while (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return fail_errno(errno, lock_path);
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(RegStatus::io_error,
                        lock_path + ": another program has held the settings lock for " +
                            std::to_string(kLockWait.count()) +
                            " s; the change was not saved (close the program that holds it and "
                            "try again)");
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return RegStatus::ok;
}

// Only access_denied keeps its own meaning; every other non-ok result of the write becomes
// io_error.
RegStatus replace_file(const std::string& file, mode_t mode, std::string_view text) {
    std::string error;
    switch (write_file_atomically(file, text, mode, &error)) {
        case FileStatus::ok:
            return RegStatus::ok;
        case FileStatus::access_denied:
            return fail(RegStatus::access_denied, error);
        default:
            return fail(RegStatus::io_error, error);
    }
}

// Read-modify-write under the root's lock, re-reading the file each time. `change` answers
// whether it changed the document; an unchanged document is not written.
RegStatus modify(const OpenKey& key,
                 const std::function<RegStatus(RegDocument&, bool* changed)>& change) {
    // Directories come first because the lock file sits beside the settings file and cannot be
    // created without them.
    if (RegStatus status = make_directories(key.file, directory_mode(key.root));
        status != RegStatus::ok)
        return status;
    UniqueFd lock;
    if (RegStatus status = lock_root(key.file + ".lock", &lock); status != RegStatus::ok)
        return status;
    RegDocument doc;
    // Loading only once the lock is held means the change applies to what other writers taking the
    // same lock last saved, so their updates are not overwritten with stale data.
    if (RegStatus status = load(key.file, &doc); status != RegStatus::ok) return status;
    bool changed = false;
    // A failing change or an unchanged document returns here, with the lock released as lock goes
    // out of scope and the file left as it was.
    if (RegStatus status = change(doc, &changed); status != RegStatus::ok || !changed)
        return status;
    return replace_file(key.file, file_mode(key.root), detail::format_registry(doc));
}

RegStatus key_missing(const OpenKey& key) {
    return fail(RegStatus::not_found, key.file + ": no key \"" + key.path() + "\"");
}

// The key's data in `doc`; not_found when it has gone, invalid for a root (roots hold no values).
RegStatus find_key(RegDocument& doc, const OpenKey& key, RegKeyData** out) {
    if (key.components.empty())
        return fail(RegStatus::invalid_argument, "a root key holds no values");
    *out = doc.find(key.path());
    return *out ? RegStatus::ok : key_missing(key);
}

// Rejects names longer than kMaxRegValueNameLength or holding a zero byte; an empty name passes.
RegStatus check_name(std::string_view name) {
    if (name.size() > detail::kMaxRegValueNameLength || name.find('\0') != std::string_view::npos)
        return fail(RegStatus::invalid_argument, "bad value name");
    return RegStatus::ok;
}

// The parent's components come first, then those parsed from path: parent Software with path "App"
// gives Software, App. The result keeps the parent's access, which callers then check or replace.
RegStatus child_key(RegKey parent, std::string_view path, OpenKey* out) {
    if (RegStatus status = resolve(parent, out); status != RegStatus::ok) return status;
    std::vector<std::string> components;
    if (!detail::split_reg_path(path, &components))
        return fail(RegStatus::invalid_argument, "bad key path \"" + std::string(path) + "\"");
    out->components.insert(out->components.end(), components.begin(), components.end());
    return RegStatus::ok;
}

RegStatus require_full_access(const OpenKey& key) {
    if (key.access == RegAccess::full) return RegStatus::ok;
    return fail(RegStatus::access_denied, "key \"" + key.path() + "\" is open for reading only");
}

// When the ids run out, *out already holds kNoRegKey as the failure is returned.
RegStatus publish(OpenKey key, RegKey* out) {
    *out = insert_key(std::move(key));
    if (*out == kNoRegKey) return fail(RegStatus::io_error, "no key ids left");
    return RegStatus::ok;
}

}  // namespace

// The machine file can be moved with KINETRA_MACHINE_SETTINGS; any key other than the two roots,
// an open id included, gives the empty string.
std::string reg_root_file(RegKey root) {
    if (root == kRegLocalMachine) {
        const std::string file = env_value("KINETRA_MACHINE_SETTINGS");
        return file.empty() ? "/etc/kinetra/machine.reg" : file;
    }
    if (root == kRegCurrentUser) return user_file();
    return {};
}

// Full access through a read-only parent fails, while read access may be asked for through any
// parent. A non-root key must exist when opened, but its id stays valid if the key is removed
// later; each use checks the file again.
RegStatus reg_open_key(RegKey parent, std::string_view path, RegAccess access, RegKey* out) {
    if (!out) return fail(RegStatus::invalid_argument, "no place for the key id");
    *out = kNoRegKey;
    OpenKey key;
    if (RegStatus status = child_key(parent, path, &key); status != RegStatus::ok) return status;
    if (access == RegAccess::full)
        if (RegStatus status = require_full_access(key); status != RegStatus::ok) return status;
    key.access = access;
    if (!key.components.empty()) {
        RegDocument doc;
        if (RegStatus status = load(key.file, &doc); status != RegStatus::ok) return status;
        if (!doc.find(key.path())) return key_missing(key);
    }
    return publish(std::move(key), out);
}

// Needs a parent open with full access, and the new id inherits it. Inside modify the parent's own
// key must still exist, since it may have been deleted after it was opened; an existing key is
// reused without writing, otherwise doc.ensure adds its components and the file is rewritten.
RegStatus reg_create_key(RegKey parent, std::string_view path, RegKey* out) {
    if (!out) return fail(RegStatus::invalid_argument, "no place for the key id");
    *out = kNoRegKey;
    OpenKey parent_key;
    if (RegStatus status = resolve(parent, &parent_key); status != RegStatus::ok) return status;
    if (RegStatus status = require_full_access(parent_key); status != RegStatus::ok) return status;
    OpenKey key;
    if (RegStatus status = child_key(parent, path, &key); status != RegStatus::ok) return status;
    if (!key.components.empty()) {
        const RegStatus status = modify(key, [&](RegDocument& doc, bool* changed) {
            if (!parent_key.components.empty() && !doc.find(parent_key.path()))
                return key_missing(parent_key);
            if (doc.find(key.path())) return RegStatus::ok;
            doc.ensure(key.components);
            *changed = true;
            return RegStatus::ok;
        });
        if (status != RegStatus::ok) return status;
    }
    return publish(std::move(key), out);
}

// Closing a root does nothing; an unknown or already closed id fails.
RegStatus reg_close_key(RegKey key) {
    if (is_root(key)) return RegStatus::ok;
    KeyTable& table = key_table();
    std::lock_guard lock(table.mutex);
    if (table.keys.erase(key) == 0)
        return fail(RegStatus::invalid_argument, "unknown key id " + std::to_string(key));
    return RegStatus::ok;
}

// Each call loads the whole file again, so another program's writes are seen at once. A root key
// fails in find_key, and *value is left untouched on any failure.
RegStatus reg_get_value(RegKey key, std::string_view name, std::string* value) {
    if (!value) return fail(RegStatus::invalid_argument, "no place for the value");
    OpenKey open;
    if (RegStatus status = resolve(key, &open); status != RegStatus::ok) return status;
    RegDocument doc;
    if (RegStatus status = load(open.file, &doc); status != RegStatus::ok) return status;
    RegKeyData* data = nullptr;
    if (RegStatus status = find_key(doc, open, &data); status != RegStatus::ok) return status;
    const detail::RegValue* found = detail::find_reg_value(*data, name);
    if (!found)
        return fail(RegStatus::not_found,
                    "no value \"" + std::string(name) + "\" in \"" + open.path() + "\"");
    *value = found->data;
    return RegStatus::ok;
}

RegStatus reg_set_value(RegKey key, std::string_view name, std::string_view value) {
    OpenKey open;
    if (RegStatus status = resolve(key, &open); status != RegStatus::ok) return status;
    if (RegStatus status = require_full_access(open); status != RegStatus::ok) return status;
    if (RegStatus status = check_name(name); status != RegStatus::ok) return status;
    if (value.find('\0') != std::string_view::npos)
        return fail(RegStatus::invalid_argument, "a value text holds no zero byte");
    return modify(open, [&](RegDocument& doc, bool* changed) {
        RegKeyData* data = nullptr;
        if (RegStatus status = find_key(doc, open, &data); status != RegStatus::ok) return status;
        // Values are keyed by reg_fold(name) while RegValue keeps the name as given, so an
        // existing value keeps its first-stored name. Setting the same text again leaves changed
        // false, and nothing is written.
        if (detail::RegValue* existing = detail::find_reg_value(*data, name)) {
            *changed = existing->data != value;
            existing->data = value;
        } else {
            data->values.emplace(detail::reg_fold(name),
                                 detail::RegValue{std::string(name), std::string(value)});
            *changed = true;
        }
        return RegStatus::ok;
    });
}

RegStatus reg_delete_value(RegKey key, std::string_view name) {
    OpenKey open;
    if (RegStatus status = resolve(key, &open); status != RegStatus::ok) return status;
    if (RegStatus status = require_full_access(open); status != RegStatus::ok) return status;
    return modify(open, [&](RegDocument& doc, bool* changed) {
        RegKeyData* data = nullptr;
        if (RegStatus status = find_key(doc, open, &data); status != RegStatus::ok) return status;
        // Erasing by the folded name removes the value under any spelling that folds to the same
        // key.
        if (data->values.erase(detail::reg_fold(name)) == 0)
            return fail(RegStatus::not_found, "no value \"" + std::string(name) + "\"");
        *changed = true;
        return RegStatus::ok;
    });
}

// Each call loads the file again, so an index refers to the subkeys as they are at that call; an
// index past the end gives no_more_items. Unlike find_key, a root is not refused here but looked
// up by its empty path.
RegStatus reg_enum_key(RegKey key, std::uint32_t index, std::string* name) {
    if (!name) return fail(RegStatus::invalid_argument, "no place for the name");
    OpenKey open;
    if (RegStatus status = resolve(key, &open); status != RegStatus::ok) return status;
    RegDocument doc;
    if (RegStatus status = load(open.file, &doc); status != RegStatus::ok) return status;
    const RegKeyData* data = doc.find(open.path());
    if (!data) return key_missing(open);
    const auto names = detail::reg_subkeys(doc, *data);
    if (index >= names.size()) return fail(RegStatus::no_more_items, "no more subkeys");
    *name = names[index];
    return RegStatus::ok;
}

// Only a key without subkeys can be deleted. An empty path is refused so the parent itself is
// never removed; path is parsed first, so a malformed path is reported before that check.
RegStatus reg_delete_key(RegKey parent, std::string_view path) {
    OpenKey parent_key;
    if (RegStatus status = resolve(parent, &parent_key); status != RegStatus::ok) return status;
    if (RegStatus status = require_full_access(parent_key); status != RegStatus::ok) return status;
    OpenKey key;
    if (RegStatus status = child_key(parent, path, &key); status != RegStatus::ok) return status;
    if (path.empty()) return fail(RegStatus::invalid_argument, "no key to delete named");
    return modify(key, [&](RegDocument& doc, bool* changed) {
        RegKeyData* target = doc.find(key.path());
        if (!target) return key_missing(key);
        if (!target->subkeys.empty())
            return fail(RegStatus::has_subkeys, "key \"" + key.path() + "\" has subkeys");
        doc.erase(*target);
        *changed = true;
        return RegStatus::ok;
    });
}

// Looks up the real user id with a 16 KiB buffer; empty when the lookup fails or finds no entry.
std::string current_user_name() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name)
        return {};
    return found->pw_name;
}

// Returns a copy of the calling thread's last failure text.
std::string reg_last_error_text() {
    return t_error;
}

}  // namespace plat
