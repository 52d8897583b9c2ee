// Files read whole and replaced whole: the settings roots and the profiles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

enum class FileStatus {
    ok,
    not_found,
    not_regular,  // a directory, FIFO, device or socket: never read or replaced
    too_large,    // larger than the caller's cap
    access_denied,
    io_error,
};

// Reads the regular file at `path` whole, refusing anything larger than `max_size` bytes.
// Opening never blocks (a FIFO is refused, not waited on). `error` says why on failure.
FileStatus read_regular_file(const std::string& path, std::size_t max_size, std::string* text,
                             std::string* error);

// Replaces the file at `path` by `text` so that readers see the old or the new file, never a
// mix, and a writer that dies leaves the old file whole.
// - The text goes to a fresh file "<name>.tmp-<random>" beside the target, created exclusively
//   without following links, written, flushed to disk, then renamed over the target.
// - A symbolic link at `path` is written through to its target (links owned by another user
//   are refused); the target keeps its permission bits. A new file gets `new_mode` less the
//   umask.
// - Temporary files of the same target left by writers that died are removed.
FileStatus write_file_atomically(const std::string& path, std::string_view text, unsigned new_mode,
                                 std::string* error);

}  // namespace plat
