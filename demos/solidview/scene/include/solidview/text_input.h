// Text read once, front to back: either a block already in memory (used in place) or a stream
// pulled through a fixed buffer, so a file is never held whole. Hands out lines or
// whitespace-separated tokens as views that stay valid until the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace solidview {

class TextInput {
  public:
    // Fills the span with up to its size in bytes; returns the count, 0 at the end, -1 on error.
    using ReadFunction = std::function<std::ptrdiff_t(std::span<char>)>;

    static constexpr std::size_t kMaxLine = 64 * 1024;
    static constexpr std::size_t kMaxToken = 256;

    enum class Stop { None, End, ReadError, LineTooLong };

    // Told the bytes read so far and the file's size after every read; false stops reading
    // (as a read error).
    using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

    explicit TextInput(std::string_view memory);
    // The buffer grows past `bufferSize` only for a line longer than it.
    explicit TextInput(ReadFunction read, std::size_t bufferSize = 256 * 1024);
    // Streams from the file's current position; the file stays the caller's.
    explicit TextInput(std::FILE* file);
    // Opens `path` for reading; nothing when it cannot be opened.
    static std::unique_ptr<TextInput> OpenFile(const std::string& path,
                                               const Progress& progress = {});

    // The next line without its line feed (a last line without one counts too).
    std::optional<std::string_view> NextLine();
    // The next run of non-blank characters; one longer than kMaxToken ends the input
    // (Stop::LineTooLong) since no number is that long.
    std::optional<std::string_view> NextToken();

    // 1-based number of the line that held the last line or token handed out.
    int line() const { return line_; }
    // Why the last call gave nothing.
    Stop stop() const { return stop_; }

  private:
    struct CloseFile {
        void operator()(std::FILE* file) const;
    };
    bool Refill();

    ReadFunction read_;
    std::unique_ptr<std::FILE, CloseFile> owned_;
    std::vector<char> buffer_;
    const char* data_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    int line_ = 0;
    int newlines_ = 0;
    Stop stop_ = Stop::None;
};

}  // namespace solidview
