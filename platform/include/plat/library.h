// Shared libraries loaded at run time, their exports, and the files behind loaded code.
#pragma once

#include <string>

namespace plat {

class Library {
  public:
    Library() = default;
    // Loads `path` with every symbol bound at once and kept local to the library. An empty
    // Library on failure; `error` (when given) then holds the loader's message.
    static Library load(const std::string& path, std::string* error = nullptr);

    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();  // unloads

    explicit operator bool() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }

    // The export of that name, or nullptr.
    void* symbol(const char* name) const;
    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

    void unload();

  private:
    void* handle_ = nullptr;
    std::string path_;
};

// The file of the loaded program or library that contains `address`; empty when none does.
std::string module_path(const void* address);

// The running program's file (resolved, absolute); empty when it cannot be read.
std::string executable_path();

// The folder of the running program's file, without a trailing '/': where the suite's
// libraries, plug-in folders and locale folders are. Empty when it cannot be read.
std::string executable_dir();

}  // namespace plat
