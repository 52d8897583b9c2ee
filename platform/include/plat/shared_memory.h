// Named shared memory of one user (read/write, mode 0600), mapped into the process while a
// SharedMemory view lives.
//
// An object lives as long as some process holds a view of it: the last view removes it. One
// left behind by a process that died is stale: the next create() replaces it with a fresh,
// zero-filled one and reports existed() false, and open() fails as for a missing object. So a
// driver that died leaves nothing that keeps the next run from starting. Objects belong to the
// user and to the runtime directory, so isolated runs never see each other's: the kernel object
// has a random name, recorded in the private runtime directory, that other users can neither
// predict nor take first. An object found owned by another user is refused (EACCES, with a line
// on standard error saying whose it is).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace plat {

class SharedMemory;

namespace detail {
// For the platform's own named objects: `kind` keeps their names apart from the user's maps.
std::optional<SharedMemory> open_shared(std::string_view kind, std::string_view name,
                                        std::size_t size, bool create);
}  // namespace detail

class SharedMemory {
  public:
    // Creates the object with `size` bytes (zero-filled) or opens the live one of that name
    // (existed() true; grown to `size` when it is smaller). nullopt on failure (last_error()).
    static std::optional<SharedMemory> create(std::string_view name, std::size_t size);
    // Opens a live object; `size` 0 maps all of it. ENOENT when no process holds one.
    static std::optional<SharedMemory> open(std::string_view name, std::size_t size = 0);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::byte> bytes() const { return {static_cast<std::byte*>(data_), size_}; }
    bool existed() const { return existed_; }

  private:
    SharedMemory(std::string name, void* data, std::size_t size, int holder_fd, bool existed)
        : name_(std::move(name)),
          data_(data),
          size_(size),
          holder_fd_(holder_fd),
          existed_(existed) {}
    friend std::optional<SharedMemory> detail::open_shared(std::string_view, std::string_view,
                                                           std::size_t, bool);
    void reset();

    std::string name_;  // of the kernel object
    void* data_ = nullptr;
    std::size_t size_ = 0;
    int holder_fd_ = -1;  // a read lock on the object's holder file, for as long as the view lives
    bool existed_ = false;
};

}  // namespace plat
