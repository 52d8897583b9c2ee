/*
 * Keeps two lists of profile files, the shipped ones in default/ under the profiles folder and the
 * user's own in a folder named for the user, along with the profile being edited (current), an
 * untouched copy read from the same file (pristine) and the current executable's name. set_folders
 * must come before build_lists, and build_lists before read_current, choose, save_named or
 * remove_user, because those find files only through the lists. read_file is the one place a
 * profile is loaded: it sets current, pristine and the names, and it notifies the host. Saving
 * writes current, reads it back, remembers the choice for the executable through the host and
 * rebuilds the lists.
 */
#include "profile_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "plat/ascii.h"
#include "plat/directory.h"
#include "velmo/reader.h"
#include "velmo/writer.h"

namespace velmo {
namespace {

// Typed names of 255 characters or more are refused.
constexpr std::size_t kMaxTypedName = 255;
// New files are named user00.scg to user99.scg.
constexpr int kMaxUserFiles = 100;

bool is_dir(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool exists(const std::string& path) {
    // symlink_status makes a dangling link count as existing, so a new save skips its name.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Only '/' is treated as a separator.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string upper(std::string text) {
    for (char& c : text) c = plat::ascii_upper(c);
    return text;
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool has_name(const std::vector<ProfileEntry>& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ProfileEntry& e) { return e.name == name; });
}

const ProfileEntry* find_path(const std::vector<ProfileEntry>& list, const std::string& path) {
    for (const ProfileEntry& e : list)
        if (e.path == path) return &e;
    return nullptr;
}

// Every axis group is on and no group dominates after a read, whatever the file said.
void open_masks(TlConfig& config) {
    constexpr std::uint32_t on = TL_TRAN_ON | TL_ROT_ON;
    constexpr std::uint32_t off = TL_HIGH_TRANS | TL_HIGH_ROT;
    // Sets both ON bits and clears both HIGH bits, in each stored mask and in the active one.
    for (std::uint32_t& mask : config.axisFilterMask) mask = (mask | on) & ~off;
    config.activeAxisFilterMask = (config.activeAxisFilterMask | on) & ~off;
}

}  // namespace

// Refuses an empty name, any "..", and any character other than letters, digits, '_', '-' and '.'.
// For example, "a/b" and "x..y" are refused.
bool is_safe_path_name(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// An empty, unusable or "default" name (in any case) gives "none", so the user's folder becomes
// the user root plus "none/".
std::string profile_user_name(std::string_view user) {
    if (user.empty() || upper(std::string(user)) == "DEFAULT" || !is_safe_path_name(user))
        return "none";
    return std::string(user);
}

// A null name gives "unknown".
std::string upper_exe_name(const char* exe) {
    return exe ? upper(exe) : std::string("unknown");
}

ProfileStore::ProfileStore(ProfileHost host) : host_(std::move(host)) {
    TlInitConfig(current);
    TlInitConfig(pristine);
}

void ProfileStore::log(std::string_view line) const {
    if (host_.log) host_.log(line);
}

void ProfileStore::logf_path(const char* head, const std::string& file) const {
    log(std::string(head) + file + "\n");
}

// The folders are joined to names without a separator, so both must end in '/'.
void ProfileStore::set_folders(const std::string& profiles, const std::string& userRoot,
                               const std::string& user) {
    profilesDir = profiles;
    defaultDir = profiles + "default/";
    userName = profile_user_name(user);
    userDir = userRoot + userName + "/";
}

// A file whose application name is already in the defaults is skipped, and for the user folder so
// is one already in the user list, so the first file of a name wins and a user file cannot hide a
// shipped one. A missing executable gives "unknown".
void ProfileStore::list_folder(const std::string& dir, std::vector<ProfileEntry>& into, bool user) {
    const std::vector<std::string> files = plat::list_directory(dir, "*.scg", true);
    if (files.empty() && !user) log("Velmo->BuildAppNameLists: No default profiles.\n");
    for (const std::string& file : files) {
        TlValueList name;
        if (TlReadFileKey("APPLICATION_NAME", "IDENTIFICATION", file, name) != TL_READ_OK ||
            name.rows.empty() || name.first().empty()) {
            logf_path("Velmo->BuildAppNameLists: Unable to find ID section in file ", file);
            continue;
        }
        const std::string& app = name.first().front();
        if (has_name(defaults, app) || (user && has_name(users, app))) continue;
        TlValueList exe;
        std::string executable = "unknown";
        if (TlReadFileKey("EXECUTABLES", "CONFIGURATION", file, exe) == TL_READ_OK &&
            !exe.rows.empty() && !exe.first().empty())
            executable = upper(exe.first().front());
        into.push_back({file, app, executable});
    }
}

// Both lists are cleared first. A missing subfolder leaves its list empty. The result is false
// when the profiles folder is missing or no profile was found.
bool ProfileStore::build_lists() {
    defaults.clear();
    users.clear();
    if (!is_dir(profilesDir)) {
        logf_path("Velmo->BuildAppNameLists: No profiles directory ", profilesDir);
        return false;
    }
    if (is_dir(defaultDir)) list_folder(defaultDir, defaults, false);
    if (is_dir(userDir)) list_folder(userDir, users, true);
    if (defaults.empty() && users.empty()) {
        log("Velmo->BuildAppNameLists: Unable to find any Application Names.\n");
        return false;
    }
    return true;
}

// For "MOTIOND" the answer is always any.scg. Otherwise it is the first default, then the first
// user profile, whose executable matches, given as a bare file name.
std::string ProfileStore::default_choice() const {
    if (exeName != "MOTIOND") {
        for (const ProfileEntry& e : defaults)
            if (e.executable == exeName) return base_name(e.path);
        for (const ProfileEntry& e : users)
            if (e.executable == exeName) return base_name(e.path);
    }
    return "any.scg";
}

std::string ProfileStore::choice_for_current() const {
    // A non-empty choice stored by the host for the executable wins over the default choice.
    std::string stored;
    if (!exeName.empty() && host_.stored_choice && host_.stored_choice(exeName, stored) &&
        !stored.empty())
        return stored;
    return default_choice();
}

bool ProfileStore::make_current(const ProfileEntry& entry) {
    const ProfileEntry copy = entry;  // the lists may be rebuilt meanwhile
    path = copy.path;
    appName = copy.name;
    if (read_file(copy.path)) return true;
    logf_path("Velmo->ReadCurrentConfigFile: Unable to read config file ", copy.path);
    return false;
}

// Returns 0 on success and 1 on failure. The order is the stored fileName among the defaults, then
// among the user's, then any.scg, the first default and the first user profile. fileName is set to
// any.scg even when another file is taken; read_file then sets it to the real name.
int ProfileStore::read_current() {
    // A stored file name is only ever compared with listed paths, never opened as given.
    if (const ProfileEntry* e = find_path(defaults, defaultDir + fileName))
        return make_current(*e) ? 0 : 1;
    if (const ProfileEntry* e = find_path(users, userDir + fileName))
        return make_current(*e) ? 0 : 1;
    fileName = "any.scg";
    const ProfileEntry* e = find_path(defaults, defaultDir + fileName);
    if (!e && !defaults.empty()) e = &defaults.front();
    if (!e && !users.empty()) e = &users.front();
    if (!e) {
        log("Velmo->ReadCurrentConfigFile: No configuration files.\n");
        return 1;
    }
    return make_current(*e) ? 0 : 1;
}

// Reads the file twice, into separate configs, so current and pristine stay independent. If either
// read fails, nothing in the store changes.
bool ProfileStore::read_file(const std::string& file) {
    TlConfig fresh, copy;
    TlInitConfig(fresh);
    TlInitConfig(copy);
    if (TlReadConfigFile(&fresh, file) != TL_READ_OK ||
        TlReadConfigFile(&copy, file) != TL_READ_OK) {
        logf_path("Velmo->ReadConfigFile: Unable to read ", file);
        return false;
    }
    current = std::move(fresh);
    pristine = std::move(copy);
    path = file;
    appName = current.applicationName;
    fileName = base_name(file);
    // Opened in both, so that unsaved does not report the forced masks as an edit.
    open_masks(current);
    open_masks(pristine);
    if (host_.profile_read) host_.profile_read();
    return true;
}

// Compares only the editable parts: orientation, the active mask and the user bits, then, for the
// given section, the user button maps, every button character entry and the user sensitivity
// values. A section out of range limits the check to the first three.
bool ProfileStore::unsaved(int section) const {
    const TlConfig& a = current;
    const TlConfig& b = pristine;
    if (a.orientation != b.orientation || a.activeAxisFilterMask != b.activeAxisFilterMask ||
        a.bitField[TL_USER] != b.bitField[TL_USER])
        return true;
    if (section < 0 || section >= kSections) return false;
    const TlSection& sa = a.section[static_cast<std::size_t>(section)];
    const TlSection& sb = b.section[static_cast<std::size_t>(section)];
    for (int i = 0; i < kButtonMaps; ++i) {
        const TlButtonMap& ma = sa.buttonMap[TL_USER][i];
        const TlButtonMap& mb = sb.buttonMap[TL_USER][i];
        if (ma.kind != mb.kind || ma.index != mb.index) return true;
    }
    if (a.buttonChars.size() != b.buttonChars.size()) return true;
    for (std::size_t i = 0; i < a.buttonChars.size(); ++i) {
        const TlButtonCharEntry& ea = a.buttonChars[i];
        const TlButtonCharEntry& eb = b.buttonChars[i];
        if (ea.label != eb.label || ea.sequence.entries.size() != eb.sequence.entries.size())
            return true;
        for (std::size_t k = 0; k < ea.sequence.entries.size(); ++k) {
            const TlKeyEntry& ka = ea.sequence.entries[k];
            const TlKeyEntry& kb = eb.sequence.entries[k];
            if (ka.kind != kb.kind || ka.value != kb.value || ka.keyData != kb.keyData) return true;
        }
    }
    for (int v = 0; v < kSensValues; ++v)
        if (sa.sens[TL_BEG_USER][v] != sb.sens[TL_BEG_USER][v]) return true;
    return false;
}

void ProfileStore::prepare_save() {
    // The stored user mask takes the active one before writing.
    current.axisFilterMask[TL_BEG_USER] = current.activeAxisFilterMask;
    current.owner = TL_OWNER_CORILAN;
}

SaveResult ProfileStore::write_and_reread(const std::string& file) {
    // Callers set applicationName before this call, so it is restored from pristine when the write
    // fails.
    if (TlWriteConfigFile(&current, file) != TL_WRITE_OK) {
        logf_path("Velmo->Save: ERROR Writing Config File ", file);
        current.applicationName = pristine.applicationName;
        return SaveResult::failed;
    }
    if (!read_file(file)) {
        logf_path("Velmo->Save: ERROR Re-reading Config File ", file);
        return SaveResult::failed;
    }
    // After the reread the written file is current, so its name is remembered and the lists are
    // rebuilt to show it.
    remember_choice(fileName);
    build_lists();
    logf_path("Velmo->Save: Wrote Config File ", file);
    return SaveResult::saved;
}

// Checks in order: length, emptiness, a shipped name, the current profile's own name, an existing
// user profile (after asking), and finally a new userNN file. stay_open keeps the dialog for
// another name.
SaveResult ProfileStore::save_named(std::string_view typed, const SaveAnswers& answers) {
    const std::string name(trim(typed));
    if (name.size() >= kMaxTypedName) {
        answers.warning(kTextSaveTooLong);
        return SaveResult::stay_open;
    }
    if (name.empty()) {
        answers.warning(kTextSaveEmpty);
        return SaveResult::stay_open;
    }
    if (has_name(defaults, name)) {  // shipped profiles are never overwritten
        answers.error(kTextSaveIsDefault);
        return SaveResult::stay_open;
    }
    // Saving under the current name writes over its file in place. pristine is replaced only if
    // the reread succeeds, and the lists and stored choice are left as they are.
    if (name == appName) {
        if (TlWriteConfigFile(&current, path) != TL_WRITE_OK) {
            logf_path("Velmo->Save: ERROR Writing Config File ", path);
            return SaveResult::failed;
        }
        TlConfig copy;
        TlInitConfig(copy);
        if (TlReadConfigFile(&copy, path) == TL_READ_OK) {
            open_masks(copy);
            pristine = std::move(copy);
        }
        logf_path("Velmo->Save: Wrote Config File ", path);
        return SaveResult::saved;
    }
    for (const ProfileEntry& e : users) {
        if (e.name != name) continue;
        // Declining the overwrite keeps the dialog open.
        if (!answers.ask_yes_no(kTextSaveOverwrite)) return SaveResult::stay_open;
        current.applicationName = name;
        return write_and_reread(std::string(e.path));
    }
    std::string file;
    // Takes the first free name: with user00 and user01 present the file is user02.scg, and with
    // all 100 taken there is no room.
    for (int k = 0; k < kMaxUserFiles && file.empty(); ++k) {
        char leaf[24];  // room for any int the compiler sees
        std::snprintf(leaf, sizeof leaf, "user%02d.scg", k);
        if (!exists(userDir + leaf)) file = userDir + leaf;
    }
    if (file.empty()) {
        answers.error(kTextSaveNoRoom);
        return SaveResult::stay_open;
    }
    std::error_code error;
    // The folder is created only for a new file, then limited to its owner.
    std::filesystem::create_directories(userDir, error);
    if (error) {
        logf_path("Velmo->Save: ERROR creating directory ", userDir);
        return SaveResult::failed;
    }
    std::filesystem::permissions(userDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    current.applicationName = name;
    return write_and_reread(file);
}

// Entries for the current executable or for "*.*", defaults first. The pointers point into the
// lists and are valid only until build_lists runs again.
std::vector<const ProfileEntry*> ProfileStore::offered() const {
    std::vector<const ProfileEntry*> list;
    for (const auto* group : {&defaults, &users})
        for (const ProfileEntry& e : *group)
            if (e.executable == exeName || e.executable == "*.*") list.push_back(&e);
    return list;
}

// Only a choice the user made is stored: a profile read because nothing was chosen is not, so
// that a profile added later for the executable is still found for it.
void ProfileStore::remember_choice(const std::string& file) {
    if (!exeName.empty() && host_.store_choice) host_.store_choice(exeName, file, userName);
}

// Takes the first entry with the name, defaults before the user's, and copies it as make_current
// does, because reading may rebuild the lists.
bool ProfileStore::choose(std::string_view name) {
    const ProfileEntry* entry = find_by_name(name);
    if (!entry) return false;
    const ProfileEntry copy = *entry;
    if (!read_file(copy.path)) return false;
    remember_choice(fileName);
    return true;
}

// index counts within the user list. When the removed file was current, any.scg or else the first
// default becomes current; user profiles are not tried.
RemoveResult ProfileStore::remove_user(std::size_t index) {
    if (index >= users.size()) return RemoveResult::failed;
    const std::string file = users[index].path;
    std::error_code error;
    if (!std::filesystem::remove(file, error) || error) {
        logf_path("Velmo->Remove: ERROR removing ", file);
        return RemoveResult::failed;
    }
    log("Velmo->Remove: Removed " + file + "\n");
    const bool wasCurrent = file == path;
    // A choice naming the removed file would be taken by the next profile saved under it.
    std::string stored;
    if (host_.stored_choice && host_.stored_choice(exeName, stored) && stored == base_name(file))
        remember_choice("");
    build_lists();
    if (!wasCurrent) return RemoveResult::removed;
    fileName = "any.scg";
    const ProfileEntry* fallback = find_path(defaults, defaultDir + fileName);
    if (!fallback && !defaults.empty()) fallback = &defaults.front();
    if (fallback) make_current(*fallback);
    return RemoveResult::removed_current;
}

// Defaults are searched before the user's, and the first match is returned.
const ProfileEntry* ProfileStore::find_by_name(std::string_view name) const {
    for (const auto* group : {&defaults, &users})
        for (const ProfileEntry& e : *group)
            if (e.name == name) return &e;
    return nullptr;
}

}  // namespace velmo
