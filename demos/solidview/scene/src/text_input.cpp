/*
 * Reads text line by line or token by token. The source is either a string held in memory or a
 * read callback that fills a growable buffer. data_, pos_ and end_ mark the unread bytes. Refill
 * slides them to the buffer front, grows the buffer when it is full and appends more input.
 * NextLine and NextToken record why reading stopped in stop_ and keep line_ current, applying the
 * same length limits whichever source is used.
 */
#include "solidview/text_input.h"

#include <algorithm>
#include <cstring>

namespace solidview {

void TextInput::CloseFile::operator()(std::FILE* file) const {
    std::fclose(file);
}

// In-memory input starts at eof_, so Refill never runs and the text is read in place without
// copying.
TextInput::TextInput(std::string_view memory)
    : data_(memory.data()), end_(memory.size()), eof_(true) {}

// The buffer starts at 64 bytes or more. data_ points into it and must be reset whenever the
// buffer is resized.
TextInput::TextInput(ReadFunction read, std::size_t bufferSize)
    : read_(std::move(read)), buffer_(bufferSize < 64 ? 64 : bufferSize) {
    data_ = buffer_.data();
}

TextInput::TextInput(std::FILE* file)
    : TextInput([file](std::span<char> out) -> std::ptrdiff_t {
          const std::size_t n = std::fread(out.data(), 1, out.size(), file);
          if (n == 0 && std::ferror(file)) return -1;
          return static_cast<std::ptrdiff_t>(n);
      }) {}

// Opens in binary so line ends reach the parser unchanged. With a progress callback, each read
// reports bytes done against the file size, or -1 if seeking fails. A false return from progress
// makes the read return -1, which stops input as a read error. The returned input closes the file
// when destroyed.
std::unique_ptr<TextInput> TextInput::OpenFile(const std::string& path, const Progress& progress) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    std::unique_ptr<TextInput> input;
    if (progress) {
        std::int64_t total = -1;
        if (std::fseek(file, 0, SEEK_END) == 0) total = std::ftell(file);
        // Rewinds so that measuring the size consumes none of the input.
        std::rewind(file);
        input = std::make_unique<TextInput>([file, progress, total, done = std::int64_t{0}](
                                                std::span<char> out) mutable -> std::ptrdiff_t {
            const std::size_t n = std::fread(out.data(), 1, out.size(), file);
            if (n == 0 && std::ferror(file)) return -1;
            done += static_cast<std::int64_t>(n);
            if (!progress(done, total)) return -1;
            return static_cast<std::ptrdiff_t>(n);
        });
    } else {
        input = std::make_unique<TextInput>(file);
    }
    // owned_ closes the file when the input is destroyed; the read lambdas hold only the raw
    // pointer.
    input->owned_.reset(file);
    return input;
}

// Returns false without reading once eof_ is set, or when a full buffer is already larger than
// kMaxLine.
bool TextInput::Refill() {
    if (eof_) return false;
    // Moves the unread tail to the front so that all free space lies after end_.
    const std::size_t rest = end_ - pos_;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
        pos_ = 0;
        end_ = rest;
    }
    if (end_ == buffer_.size()) {
        // A line or word longer than the buffer: grow it, up to room for the longest line.
        if (buffer_.size() > kMaxLine) return false;
        // Doubles the size, capped at 2*kMaxLine+2: starting at 64 it grows to 128, 256, and so
        // on, until a full buffer over kMaxLine refuses to grow.
        buffer_.resize(std::min(2 * buffer_.size(), 2 * kMaxLine + 2));
        data_ = buffer_.data();
    }
    // Reads into the free space after end_. A zero return ends input, and a negative one also
    // records a read error.
    const std::ptrdiff_t n = read_(std::span<char>(buffer_.data() + end_, buffer_.size() - end_));
    if (n <= 0) {
        eof_ = true;
        if (n < 0) stop_ = Stop::ReadError;
        return false;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
}

std::optional<std::string_view> TextInput::NextLine() {
    std::size_t checked = 0;  // bytes after pos_ already known to hold no line feed
    for (;;) {
        const char* start = data_ + pos_;
        const std::size_t avail = end_ - pos_;
        // Searches only the bytes after checked, so a long line is not rescanned after each
        // refill.
        if (const void* nl = std::memchr(start + checked, '\n', avail - checked)) {
            const auto len = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
            ++line_;
            if (len > kMaxLine) {  // the same limit whether the text is in memory or streamed
                stop_ = Stop::LineTooLong;
                return std::nullopt;
            }
            // Steps past the line feed. A carriage return before it stays in the returned line.
            pos_ += len + 1;
            return std::string_view(start, len);
        }
        checked = avail;
        // More than kMaxLine bytes without a line feed already proves the line too long, even
        // before it ends.
        if (avail > kMaxLine) {
            stop_ = Stop::LineTooLong;
            ++line_;
            return std::nullopt;
        }
        // A failed Refill without an error means end of input. A last line lacking a line feed is
        // returned once; the next call reports End.
        if (!Refill()) {
            if (stop_ != Stop::None) return std::nullopt;
            const std::size_t left = end_ - pos_;
            if (left == 0) {
                stop_ = Stop::End;
                return std::nullopt;
            }
            const char* last = data_ + pos_;
            pos_ = end_;
            ++line_;
            return std::string_view(last, left);
        }
    }
}

std::optional<std::string_view> TextInput::NextToken() {
    // The same six bytes that std::isspace treats as blank in the C locale.
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    for (;;) {
        // Skip blanks, counting lines, refilling as needed.
        while (pos_ < end_ && blank(data_[pos_])) {
            if (data_[pos_] == '\n') ++newlines_;
            ++pos_;
        }
        // line_ is the line of the token about to be returned: one more than the line feeds
        // skipped so far.
        line_ = newlines_ + 1;
        if (pos_ == end_) {
            if (Refill()) continue;
            if (stop_ == Stop::None) stop_ = Stop::End;
            return std::nullopt;
        }
        std::size_t k = pos_;
        while (k < end_ && !blank(data_[k]) && k - pos_ <= kMaxToken) ++k;
        if (k - pos_ > kMaxToken) {
            stop_ = Stop::LineTooLong;
            return std::nullopt;
        }
        // A token touching the buffer end may continue in the next read, so the buffer is refilled
        // and the scan restarts from the token start. At true end of input the token is returned
        // as it stands.
        if (k == end_ && !eof_) {
            if (Refill()) continue;
            if (stop_ != Stop::None) return std::nullopt;
            k = end_;
        }
        const std::string_view token(data_ + pos_, k - pos_);
        pos_ = k;
        return token;
    }
}

}  // namespace solidview
