#include "plat/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "registry_format.h"
#include "unique_fd.h"

namespace plat {
namespace {

using detail::RegDocument;
using detail::RegKeyData;
using detail::UniqueFd;

// Far above anything the suite writes; keeps a wrong file from eating memory.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;
constexpr RegKey kFirstOpenKey = 16;

struct OpenKey {
    RegKey root = kNoRegKey;
    std::string file;
    std::vector<std::string> components;
    RegAccess access = RegAccess::full;

    std::string path() const {
        std::string joined;
        for (const auto& name : components) {
            if (!joined.empty()) joined += '\\';
            joined += name;
        }
        return joined;
    }
};

struct KeyTable {
    std::mutex mutex;
    std::unordered_map<RegKey, OpenKey> keys;
    RegKey next = kFirstOpenKey;
};

KeyTable& key_table() {
    static KeyTable* table = new KeyTable;  // never destroyed: keys may be closed during exit
    return *table;
}

thread_local std::string t_error;

RegStatus fail(RegStatus status, std::string text) {
    t_error = std::move(text);
    return status;
}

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

std::string user_file() {
    if (auto file = env_value("KINETRA_USER_SETTINGS"); !file.empty()) return file;
    std::string config = env_value("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {  // relative values are to be ignored
        std::string home = env_value("HOME");
        if (home.empty()) {
            if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
                home = entry->pw_dir;
        }
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/kinetra/user.reg";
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
    if (reported.insert(text).second)
        std::fprintf(stderr, "kinetra: settings file %s; it is left unchanged\n", text.c_str());
}

RegStatus load(const std::string& file, RegDocument* doc) {
    doc->clear();
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return RegStatus::ok;  // nothing stored yet
        return fail_errno(errno, file);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail_errno(errno, file);
    if (!S_ISREG(info.st_mode)) return fail(RegStatus::io_error, file + ": not a regular file");
    if (info.st_size > kMaxFileSize)
        return fail(RegStatus::malformed_file, file + ": larger than 16 MiB");
    std::string text;
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail_errno(errno, file);
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > static_cast<std::size_t>(kMaxFileSize))
            return fail(RegStatus::malformed_file, file + ": larger than 16 MiB");
    }
    std::string error;
    if (!detail::parse_registry(text, doc, &error)) {
        const std::string message = file + ": " + error;
        report_malformed(message);
        return fail(RegStatus::malformed_file, message);
    }
    return RegStatus::ok;
}

RegStatus make_directories(const std::string& file, mode_t mode) {
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        const std::string dir = file.substr(0, slash);
        if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return fail_errno(errno, dir);
    }
    return RegStatus::ok;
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

// Replaces the file by a complete new one: readers see the old or the new text, never a mix,
// and a writer that dies half-way leaves only a stray temporary file.
RegStatus replace_file(const std::string& file, mode_t mode, std::string_view text) {
    std::string temp = file + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return fail_errno(errno, temp);
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
    if (::fchmod(fd.get(), mode) != 0 || !write_all(fd.get(), text) || ::fsync(fd.get()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail_errno(error, temp);
    }
    fd.reset();
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail_errno(error, file);
    }
    const auto slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    if (UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir_fd)
        ::fsync(dir_fd.get());  // makes the rename itself durable; failure changes nothing read
    return RegStatus::ok;
}

// Read-modify-write under the root's lock, re-reading the file each time. `change` answers
// whether it changed the document; an unchanged document is not written.
RegStatus modify(const OpenKey& key,
                 const std::function<RegStatus(RegDocument&, bool* changed)>& change) {
    if (RegStatus status = make_directories(key.file, directory_mode(key.root));
        status != RegStatus::ok)
        return status;
    const std::string lock_path = key.file + ".lock";
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, file_mode(key.root)));
    if (!lock) return fail_errno(errno, lock_path);
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return fail_errno(errno, lock_path);
    }
    RegDocument doc;
    if (RegStatus status = load(key.file, &doc); status != RegStatus::ok) return status;
    bool changed = false;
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
    *out = detail::find_reg_key(doc, key.path());
    return *out ? RegStatus::ok : key_missing(key);
}

RegStatus check_name(std::string_view name) {
    if (name.size() > detail::kMaxRegValueNameLength || name.find('\0') != std::string_view::npos)
        return fail(RegStatus::invalid_argument, "bad value name");
    return RegStatus::ok;
}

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

RegStatus publish(OpenKey key, RegKey* out) {
    *out = insert_key(std::move(key));
    if (*out == kNoRegKey) return fail(RegStatus::io_error, "no key ids left");
    return RegStatus::ok;
}

}  // namespace

std::string reg_root_file(RegKey root) {
    if (root == kRegLocalMachine) {
        const std::string file = env_value("KINETRA_MACHINE_SETTINGS");
        return file.empty() ? "/etc/kinetra/machine.reg" : file;
    }
    if (root == kRegCurrentUser) return user_file();
    return {};
}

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
        if (!detail::find_reg_key(doc, key.path())) return key_missing(key);
    }
    return publish(std::move(key), out);
}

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
            if (!parent_key.components.empty() && !detail::find_reg_key(doc, parent_key.path()))
                return key_missing(parent_key);
            if (detail::find_reg_key(doc, key.path())) return RegStatus::ok;
            detail::ensure_reg_key(doc, key.components);
            *changed = true;
            return RegStatus::ok;
        });
        if (status != RegStatus::ok) return status;
    }
    return publish(std::move(key), out);
}

RegStatus reg_close_key(RegKey key) {
    if (is_root(key)) return RegStatus::ok;
    KeyTable& table = key_table();
    std::lock_guard lock(table.mutex);
    if (table.keys.erase(key) == 0)
        return fail(RegStatus::invalid_argument, "unknown key id " + std::to_string(key));
    return RegStatus::ok;
}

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
        if (detail::RegValue* existing = detail::find_reg_value(*data, name)) {
            *changed = existing->data != value;
            existing->data = value;
        } else {
            data->values.push_back({std::string(name), std::string(value)});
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
        const detail::RegValue* found = detail::find_reg_value(*data, name);
        if (!found) return fail(RegStatus::not_found, "no value \"" + std::string(name) + "\"");
        data->values.erase(data->values.begin() + (found - data->values.data()));
        *changed = true;
        return RegStatus::ok;
    });
}

RegStatus reg_enum_key(RegKey key, std::uint32_t index, std::string* name) {
    if (!name) return fail(RegStatus::invalid_argument, "no place for the name");
    OpenKey open;
    if (RegStatus status = resolve(key, &open); status != RegStatus::ok) return status;
    RegDocument doc;
    if (RegStatus status = load(open.file, &doc); status != RegStatus::ok) return status;
    const std::string path = open.path();
    if (!path.empty() && !detail::find_reg_key(doc, path)) return key_missing(open);
    const auto names = detail::reg_subkeys(doc, path);
    if (index >= names.size()) return fail(RegStatus::no_more_items, "no more subkeys");
    *name = names[index];
    return RegStatus::ok;
}

RegStatus reg_delete_key(RegKey parent, std::string_view path) {
    OpenKey parent_key;
    if (RegStatus status = resolve(parent, &parent_key); status != RegStatus::ok) return status;
    if (RegStatus status = require_full_access(parent_key); status != RegStatus::ok) return status;
    OpenKey key;
    if (RegStatus status = child_key(parent, path, &key); status != RegStatus::ok) return status;
    if (path.empty()) return fail(RegStatus::invalid_argument, "no key to delete named");
    return modify(key, [&](RegDocument& doc, bool* changed) {
        const std::string target = key.path();
        auto it = doc.find(detail::reg_fold(target));
        if (it == doc.end()) return key_missing(key);
        if (!detail::reg_subkeys(doc, target).empty())
            return fail(RegStatus::has_subkeys, "key \"" + target + "\" has subkeys");
        doc.erase(it);
        *changed = true;
        return RegStatus::ok;
    });
}

std::string current_user_name() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name)
        return {};
    return found->pw_name;
}

std::string reg_last_error_text() {
    return t_error;
}

}  // namespace plat
