// The profiles the layer knows, which one is current, and saving and reverting it. No toolkit:
// the layer's windows ask the store and show what it answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/profile.h"

namespace velmo {

struct ProfileEntry {
    std::string path;
    std::string name;        // APPLICATION_NAME
    std::string executable;  // first item of EXECUTABLES upper-cased, "unknown" without
};

// What the store needs from its surroundings.
struct ProfileHost {
    std::function<void(std::string_view line)> log;
    // The profile file name stored for an executable; false when none is stored.
    std::function<bool(const std::string& exe, std::string& file)> stored_choice;
    std::function<void(const std::string& exe, const std::string& file, const std::string& user)>
        store_choice;
    // A profile was read and became current (anything kept about the one before ends here).
    std::function<void()> profile_read;
};

// The boxes the save dialog shows; numbers are texts of the resource library.
struct SaveAnswers {
    std::function<void(int text)> warning;
    std::function<void(int text)> error;
    std::function<bool(int text)> ask_yes_no;
};

enum class SaveResult { stay_open, saved, failed };

enum class RemoveResult { removed, removed_current, failed };

// A name used in a path (a user or locale name): letters, digits, '_', '-', '.', not empty, no
// "..". Anything else never reaches a path.
bool is_safe_path_name(std::string_view name);

// The user name used for the user's profile folder: "none" for an empty name, "default" in
// any case, or a name that is not safe in a path.
std::string profile_user_name(std::string_view user);

// The executable's upper-case form ("unknown" for none).
std::string upper_exe_name(const char* exe);

class ProfileStore {
  public:
    explicit ProfileStore(ProfileHost host);

    // Folders, each ending with '/'. `profilesDir` is the locale's "profiles/" folder whose
    // "default/" holds the shipped profiles; `userDir` the user's own profiles.
    std::string profilesDir;
    std::string defaultDir;
    std::string userDir;
    std::string userName = "none";

    std::vector<ProfileEntry> defaults, users;

    std::string exeName = "unknown";
    std::string fileName;
    std::string path;
    std::string appName;
    TlConfig current, pristine;

    void set_folders(const std::string& profiles, const std::string& userRoot,
                     const std::string& user);

    bool build_lists();
    std::string default_choice() const;
    // The stored choice for the current executable, else the default choice.
    std::string choice_for_current() const;
    int read_current();  // 0 read, 1 no profile could be read
    bool read_file(const std::string& file);
    bool unsaved(int section) const;

    // The save dialog's OK with the typed name.
    SaveResult save_named(std::string_view typed, const SaveAnswers& answers);
    // Before the save dialog opens.
    void prepare_save();

    // A profile offered for the current application (its executable, or "*.*").
    std::vector<const ProfileEntry*> offered() const;
    const ProfileEntry* find_by_name(std::string_view name) const;

    // The user chose the profile named so: it is read and becomes the executable's stored
    // choice. False when there is no such profile or it cannot be read.
    bool choose(std::string_view name);
    // Deletes the file of user profile `index` and rebuilds the lists; when it was the current
    // profile, any.scg (else the first default profile) is read in its place.
    RemoveResult remove_user(std::size_t index);

  private:
    void list_folder(const std::string& dir, std::vector<ProfileEntry>& into, bool user);
    bool make_current(const ProfileEntry& entry);
    SaveResult write_and_reread(const std::string& file);
    void remember_choice(const std::string& file);
    void log(std::string_view line) const;
    void logf_path(const char* head, const std::string& path) const;

    ProfileHost host_;
};

// Text numbers the save dialog and the questions use.
inline constexpr int kTextSaveTooLong = 52;
inline constexpr int kTextSaveEmpty = 53;
inline constexpr int kTextSaveIsDefault = 47;
inline constexpr int kTextSaveOverwrite = 48;
inline constexpr int kTextSaveNoRoom = 49;

}  // namespace velmo
