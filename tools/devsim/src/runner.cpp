/*
 * Starts the device simulator as a child process and connects it to a named pipe for its script
 * and a record file of what the host sent. Both paths sit in the work directory and are named
 * after the port. The constructor recreates both paths and keeps the pipe open itself before it
 * launches the program. play writes script lines into the pipe, commands and wait_for_command poll
 * the record file, and ready waits for the simulator's ready line. The destructor stops the
 * process before it closes and removes the pipe.
 */
#include "devsim/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "knt_test/isolated_env.h"

namespace devsim {
namespace {

// The simulator program in the build tree.
std::string program_path() {
    return knt_test::suite_dir() + "/devsim";
}

}  // namespace

Runner::Runner(const std::string& work_dir, const std::string& model,
               std::vector<std::string> extra_args, int port)
    : fifo_(work_dir + "/devsim-script-" + std::to_string(port)),
      record_(work_dir + "/devsim-record-" + std::to_string(port)) {
    ::unlink(fifo_.c_str());
    ::unlink(record_.c_str());
    ::mkfifo(fifo_.c_str(), 0600);
    // Held open for writing, so the simulator never sees the script end.
    script_fd_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    std::vector<std::string> args{"--model",  model,  "--port", std::to_string(port),
                                  "--record", record_};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // The pipe path is always the last argument, after extra_args.
    args.push_back(fifo_);
    process_ = std::make_unique<knt_test::Process>(program_path(), args);
}

Runner::~Runner() {
    stop();
    if (script_fd_ >= 0) ::close(script_fd_);
    ::unlink(fifo_.c_str());
}

// The wait also ends early when the process exits, and the result is then false, so a simulator
// that dies does not use up the whole timeout.
bool Runner::ready(std::chrono::milliseconds timeout) {
    return knt_test::wait_until(
               [this] {
                   return process_->stdout_text().find("devsim: ready") != std::string::npos ||
                          !process_->running();
               },
               timeout) &&
           process_->running();
}

void Runner::play(const std::string& lines) {
    std::string text = lines;
    // A final newline is added so the simulator always gets a complete line; an empty string
    // becomes one blank line.
    if (text.empty() || text.back() != '\n') text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(script_fd_, text.data() + done, text.size() - done);
        // A failed or zero-byte write ends play and silently drops the rest of the text.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::string> Runner::commands() const {
    std::vector<std::string> lines;
    // The whole record file is read again on every call, so the result holds every command sent
    // since start, in order.
    std::istringstream in(knt_test::read_file(record_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Runner::wait_for_command(const std::string& command, std::size_t count,
                              std::chrono::milliseconds timeout) const {
    return knt_test::wait_until(
        [&] {
            auto all = commands();
            // The record is never cleared, so count 2 is met by the second occurrence of command
            // since the simulator started, including earlier ones.
            return static_cast<std::size_t>(std::count(all.begin(), all.end(), command)) >= count;
        },
        timeout);
}

void Runner::stop() {
    if (process_ && process_->running()) {
        // Signal 15 is SIGTERM, and the wait lasts at most ten seconds; once the process has
        // exited this does nothing, so the destructor may call it again.
        process_->kill(15);
        process_->wait(std::chrono::seconds(10));
    }
}

}  // namespace devsim
