// devsim: plays a serial motion controller on a pseudo-terminal linked into a port map.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "device.h"
#include "plat/program_options.h"
#include "script.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Set by the SIGINT and SIGTERM handler; run() checks it after each poll.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
    g_stop = 1;
}

constexpr const char* kUsage = R"(Usage: devsim [OPTIONS] [SCRIPT]
Plays a Gyrovista motion controller on a pseudo-terminal and links it into a port map as
com<N>, so that the driver opens it as "COM<N>:". It answers the identification and firmware
queries as the device does, in the fragments and at the pace of a 9600-baud line, records
every command it receives and plays SCRIPT (a file, a FIFO, or standard input when SCRIPT is
"-" or missing). It runs until it is interrupted or the script says quit.

Options:
  --model NAME    1400 (right-handed, default), 1400L (left-handed), 1210A, 1210B, 1210C,
                  1310A, 1310C
  --firmware M.N  the firmware version to report (default per model: 1400 3.06,
                  1210A 2.15, 1210B 2.25, 1310A 2.35, 1210C 2.47, 1310C 2.60)
  --port N        link as com<N> (default 1)
  --ports DIR     the port map (default $KINETRA_PORTS, else /etc/kinetra/ports)
  --record FILE   append every command received, one per line, without its carriage
                  return; bytes that are not printable appear as \xHH
  --help          this text
  --version       the suite's version

Once linked it prints "devsim: ready ..." on standard output.

Try it by hand:
  mkdir -p /tmp/ports && KINETRA_PORTS=/tmp/ports devsim --record /dev/stderr
then type script lines such as "motion 0 0 -200 0 0 0" or "buttons 1 3".

)";

// The defaults are the right-handed 1400, port 1, no record and the script from standard input.
// ports_dir stays empty until parse_options fills it.
struct Options {
    devsim::Model model = *devsim::model_by_name("1400");
    int port = 1;
    std::string ports_dir;
    std::string record;
    std::string script = "-";
};

// Returns false on an unknown option or a bad or missing value, and the caller then exits with 2.
// Any bare argument, or "-", becomes the script; the last one wins.
bool parse_options(int argc, char** argv, Options& options) {
    std::optional<std::string> version;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument when there is one, so an option at the end gets nullptr.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--model") {
            const char* name = value();
            auto model = name ? devsim::model_by_name(name) : std::nullopt;
            if (!model) {
                std::fprintf(stderr, "devsim: unknown model %s\n", name ? name : "(none)");
                return false;
            }
            options.model = *model;
        } else if (arg == "--firmware") {
            const char* text = value();
            if (!text) return false;
            version = text;
        } else if (arg == "--port") {
            const char* text = value();
            options.port = text ? std::atoi(text) : 0;
            if (options.port < 1 || options.port > 255) {
                std::fprintf(stderr, "devsim: the port is a number from 1 to 255\n");
                return false;
            }
        } else if (arg == "--ports") {
            const char* dir = value();
            if (!dir) return false;
            options.ports_dir = dir;
        } else if (arg == "--record") {
            const char* file = value();
            if (!file) return false;
            options.record = file;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "devsim: unknown option %s\n%s", arg.c_str(), kUsage);
            return false;
        } else {
            options.script = arg;
        }
    }
    // The version is applied after the loop, so it holds whichever --model comes last: "--firmware
    // 2.40 --model 1210A" still reports 2.40.
    if (version &&
        std::sscanf(version->c_str(), "%d.%d", &options.model.major, &options.model.minor) != 2) {
        std::fprintf(stderr, "devsim: --firmware wants MAJOR.MINOR\n");
        return false;
    }
    if (options.ports_dir.empty()) {
        const char* env = std::getenv("KINETRA_PORTS");
        // An empty environment value counts as unset.
        options.ports_dir = env && *env ? env : "/etc/kinetra/ports";
    }
    return true;
}

// Owns the pseudo-terminal, its port-map link, the record file and the script. start() must
// succeed before run(). Each turn of run() replugs if due, runs the ready script lines, sends a
// due output fragment, polls, reads the script and then reads the host. Script commands fill the
// output queue; received commands bring replies and end awaits.
class Simulator {
  public:
    explicit Simulator(Options options) : options_(std::move(options)), model_(options_.model) {}
    // The link is removed only while it still points at this simulator's terminal, since another
    // simulator may have taken it over; a link that unplug left points elsewhere and stays.
    ~Simulator() {
        if (!link_.empty()) {
            char target[512];
            ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slave_path_)
                ::unlink(link_.c_str());
        }
        if (record_) std::fclose(record_);
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);  // the driver's side sees the line hang up
    }

    // Opens the line, then the record in append mode, then the script; a named script is opened
    // non-blocking. On any failure the error is printed and main exits with 1.
    bool start() {
        if (!open_line()) return false;
        if (!options_.record.empty()) {
            record_ = std::fopen(options_.record.c_str(), "a");
            if (!record_) return fail("cannot open " + options_.record);
        }
        if (options_.script == "-") {
            script_fd_ = 0;
        } else {
            // A FIFO is opened for writing too, so that it never reads as ended.
            struct stat script_info;
            bool fifo =
                ::stat(options_.script.c_str(), &script_info) == 0 && S_ISFIFO(script_info.st_mode);
            script_fd_ = ::open(options_.script.c_str(),
                                (fifo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
            if (script_fd_ < 0) return fail("cannot open " + options_.script);
        }
        std::printf("devsim: ready, %s on %s linked as %s\n", model_.name.c_str(),
                    slave_path_.c_str(), link_.c_str());
        std::fflush(stdout);
        return true;
    }

  private:
    // A new pseudo-terminal, linked into the port map as com<port>.
    bool open_line() {
        // Non-blocking, so send_due and receive return on a full or empty buffer instead of
        // stalling the loop.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return fail("cannot create a pseudo-terminal");
        slave_path_ = ::ptsname(master_);
        // Held open so that the line stays up while the driver closes and reopens the port.
        slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw;
        // Raw mode turns off echo and line editing, so bytes pass exactly as written.
        if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) return fail("cannot open " + slave_path_);
        ::cfmakeraw(&raw);
        ::cfsetispeed(&raw, B9600);
        ::cfsetospeed(&raw, B9600);
        ::tcsetattr(slave_, TCSANOW, &raw);

        ::mkdir(options_.ports_dir.c_str(), 0755);
        std::string link = options_.ports_dir + "/com" + std::to_string(options_.port);
        struct stat info;
        // A link from an earlier run is replaced, but any other file at that name is refused.
        if (::lstat(link.c_str(), &info) == 0) {
            if (!S_ISLNK(info.st_mode)) return fail(link + " exists and is no link");
            ::unlink(link.c_str());
        }
        if (::symlink(slave_path_.c_str(), link.c_str()) != 0)
            return fail("cannot link " + link + ": " + std::strerror(errno));
        link_ = link;
        return true;
    }

    // The adapter pulled out: the line hangs up and its device goes away, leaving the port
    // map's link dangling as a link to a USB adapter's device would. It dangles to a name no
    // terminal ever takes, and does so before the line is closed: a pseudo-terminal's number
    // is given to the next one opened, perhaps another simulator's, which the driver of this
    // one would otherwise open through the old link.
    void unplug(int ms) {
        ::unlink(link_.c_str());
        if (::symlink((slave_path_ + "-unplugged").c_str(), link_.c_str()) != 0)
            std::fprintf(stderr, "devsim: cannot link %s: %s\n", link_.c_str(),
                         std::strerror(errno));
        ::close(slave_);
        ::close(master_);
        // With both descriptors at -1, send_due returns at once and poll ignores the line until
        // replug_when_due opens a new one.
        slave_ = master_ = -1;
        output_.clear();
        pending_.clear();
        replug_at_ = Clock::now() + std::chrono::milliseconds(ms);
    }

    // Plugged back in when due: a new line under the same link.
    void replug_when_due() {
        if (!replug_at_ || Clock::now() < *replug_at_) return;
        replug_at_.reset();
        // A failed replug ends the simulator, since nothing more can be sent.
        if (!open_line()) quit_ = true;
    }

  public:
    int run() {
        while (!quit_ && !g_stop) {
            replug_when_due();
            run_script();
            if (quit_) break;
            send_due();
            // A deaf device polls for no events, so the host's bytes wait unread in the terminal
            // buffer. While the line is unplugged its descriptor is -1, which poll ignores.
            std::vector<pollfd> fds{{master_, static_cast<short>(deaf_ ? 0 : POLLIN), 0}};
            if (script_fd_ >= 0) fds.push_back({script_fd_, POLLIN, 0});
            ::poll(fds.data(), fds.size(), timeout_ms());
            // Script lines written before the host's command take effect before it is answered.
            if (fds.size() > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) read_script();
            run_script();
            // Replies are only queued here; they leave on later send_due calls.
            if (fds[0].revents & POLLIN) receive();
        }
        // After "quit", what the script sent still leaves before the line hangs up.
        auto deadline = Clock::now() + 5s;
        // Drains the queue for at most five seconds, so a host that never reads cannot keep the
        // simulator alive; a signal ends the wait at once.
        while (quit_ && !g_stop && !output_.empty() && Clock::now() < deadline) {
            send_due();
            ::poll(nullptr, 0, std::max(timeout_ms(), 1));
        }
        return 0;
    }

  private:
    bool fail(const std::string& what) {
        std::fprintf(stderr, "devsim: %s\n", what.c_str());
        return false;
    }

    // The device's output: each piece leaves no earlier than its time, in fragments of 1 to
    // 16 bytes at about 1 ms per byte.
    void queue(std::string bytes, Clock::duration delay = 0s) {
        // An empty reply queues nothing. The delay counts from now, yet pieces still leave in
        // queue order.
        if (!bytes.empty()) output_.push_back({Clock::now() + delay, std::move(bytes)});
    }

    void send_due() {
        if (master_ < 0) return;
        auto now = Clock::now();
        while (!output_.empty() && now >= output_.front().at && now >= next_send_) {
            auto& front = output_.front();
            // A linear congruential step from a fixed seed, so the fragment sizes vary but repeat
            // on every run.
            rng_ = rng_ * 1103515245u + 12345u;
            // Bits 16 and up pick 1 to 16 bytes, capped at what the piece has left.
            std::size_t size = std::min<std::size_t>(1 + (rng_ >> 16) % 16, front.bytes.size());
            ssize_t n = ::write(master_, front.bytes.data(), size);
            if (n <= 0) return;  // the line's buffer is full: nobody reads; try later
            front.bytes.erase(0, static_cast<std::size_t>(n));
            // Each written byte holds the next send back by 1042 µs, so 5 bytes give 5210 µs.
            // Because this moves past now, each call sends at most one fragment.
            next_send_ = now + std::chrono::microseconds(1042) * n;
            if (front.bytes.empty()) output_.pop_front();
        }
    }

    // Wakes at the earliest of: 100 ms from now, the front piece's time (never before next_send_),
    // the end of a pause, and the replug time. Rounding up keeps poll from returning before that
    // deadline; a deadline already past gives 0.
    int timeout_ms() const {
        auto now = Clock::now();
        Clock::time_point wake = now + 100ms;
        if (!output_.empty()) wake = std::min(wake, std::max(output_.front().at, next_send_));
        if (pause_until_) wake = std::min(wake, *pause_until_);
        if (replug_at_) wake = std::min(wake, *replug_at_);
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        return ms < 0 ? 0 : static_cast<int>(ms);
    }

    // Splits the host's bytes into commands at each carriage return, and pending_ carries a
    // command across reads. Bytes past 4096 in one command are dropped, but the carriage return
    // still ends it. Reads until the terminal has no more.
    void receive() {
        char chunk[256];
        ssize_t n;
        while ((n = ::read(master_, chunk, sizeof chunk)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (chunk[i] != '\r') {
                    if (pending_.size() < 4096) pending_ += chunk[i];
                    continue;
                }
                command(pending_);
                pending_.clear();
            }
        }
    }

    // Each command is recorded and kept for await before silence is checked, so a silent device
    // still logs what it hears.
    void command(const std::string& text) {
        received_.push_back(text);
        if (record_) {
            std::fprintf(record_, "%s\n", devsim::printable(text).c_str());
            std::fflush(record_);
        }
        if (silent_) return;
        std::string reply = devsim::answer(model_, text);
        // A partial setting cuts the next identification reply to that many bytes (30 sends only
        // the first 30). It is then cleared, so later replies come whole.
        if (text == "\"" && partial_ >= 0 && !reply.empty()) {
            reply.resize(std::min(reply.size(), static_cast<std::size_t>(partial_)));
            partial_ = -1;
        }
        queue(std::move(reply), 15ms);  // the device thinks before it answers
    }

    // End of input, or any error other than EAGAIN, closes the source for good. An unterminated
    // last line gets a newline, so run_script still runs it.
    void read_script() {
        char chunk[512];
        ssize_t n = ::read(script_fd_, chunk, sizeof chunk);
        if (n > 0) {
            script_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EAGAIN) {
            if (!script_.empty() && script_.back() != '\n') script_ += '\n';
            ::close(script_fd_);  // standard input too: nothing more will come
            script_fd_ = -1;
        }
    }

    // True while the script must wait: during an unplug, until a pause ends, or until the awaited
    // command has been received.
    bool blocked() {
        if (replug_at_) return true;  // later lines are for the device plugged back in
        if (pause_until_) {
            if (Clock::now() < *pause_until_) return true;
            pause_until_.reset();
        }
        if (awaiting_) {
            // The search starts after the command that ended the previous await, so each command
            // ends only one await. After "hv" ends "await hv", a second "await hv" needs a new hv.
            // A command received before the await line ran still counts.
            auto found = std::find(received_.begin() + static_cast<std::ptrdiff_t>(await_from_),
                                   received_.end(), *awaiting_);
            if (found == received_.end()) return true;
            await_from_ = static_cast<std::size_t>(found - received_.begin()) + 1;
            awaiting_.reset();
        }
        return false;
    }

    // Runs complete lines until blocked or out of text. A line without its newline waits for more
    // input; a line that fails to parse is reported and skipped.
    void run_script() {
        while (!quit_ && !blocked()) {
            auto end = script_.find('\n');
            if (end == std::string::npos) return;
            std::string line = script_.substr(0, end);
            script_.erase(0, end + 1);
            devsim::Command c;
            std::string error;
            if (!devsim::parse_command(line, c, error)) {
                std::fprintf(stderr, "devsim: %s\n", error.c_str());
                continue;
            }
            execute(c);
        }
    }

    void execute(const devsim::Command& c) {
        using Kind = devsim::Command::Kind;
        switch (c.kind) {
            case Kind::none:
                break;
            case Kind::motion: {
                int axes[6];
                std::copy_n(c.numbers.begin(), 6, axes);
                // The first six numbers are the axes; a seventh sets the period, else the period
                // is 16.
                queue(devsim::motion_packet(axes, c.numbers.size() > 6 ? c.numbers[6] : 16));
                break;
            }
            case Kind::zero: {
                int axes[6] = {};
                // All axes at rest; the optional number sets the period.
                queue(devsim::motion_packet(axes, c.numbers.empty() ? 16 : c.numbers[0]));
                break;
            }
            case Kind::buttons:
                // The pressed set is kept, so a later change of orientation resends the same
                // buttons.
                pressed_ = c.numbers;
                queue(devsim::button_packet(model_, pressed_));
                break;
            case Kind::orientation:
                // Changes the handedness for later packets too, and reports it at once with the
                // buttons held now.
                model_.right_handed = c.flag;
                queue(devsim::button_packet(model_, pressed_));
                break;
            case Kind::power_up:
                queue(devsim::packet("@" + c.text));
                break;
            case Kind::lf_power_up:
                // The line feed goes inside the packet, ahead of the '@'.
                queue(devsim::packet("\n@" + c.text));
                break;
            case Kind::firmware:
                // Changes the reported version and sends the firmware reply unprompted.
                model_.major = c.numbers[0];
                model_.minor = c.numbers[1];
                queue(devsim::firmware_reply(model_));
                break;
            case Kind::raw:
                // Sent as written: no escapes and no carriage return.
                queue(c.text);
                break;
            case Kind::packet:
                queue(devsim::packet(c.text));
                break;
            case Kind::pause:
                // Holds back only later script lines; output already queued still leaves.
                pause_until_ = Clock::now() + std::chrono::milliseconds(c.numbers[0]);
                break;
            case Kind::await:
                awaiting_ = c.text;
                break;
            case Kind::partial:
                partial_ = c.numbers[0];
                break;
            case Kind::silent:
                silent_ = c.flag;
                break;
            case Kind::deaf:
                // Unlike silent, nothing is read, recorded or answered while deaf.
                deaf_ = c.flag;
                break;
            case Kind::unplug:
                // The number is the time in ms until the line comes back.
                unplug(c.numbers[0]);
                break;
            case Kind::quit:
                quit_ = true;
                break;
        }
    }

    struct Piece {
        Clock::time_point at;
        std::string bytes;
    };

    Options options_;
    devsim::Model model_;
    // -1 while closed; script_fd_ is 0 for standard input.
    int master_ = -1, slave_ = -1, script_fd_ = -1;
    std::string slave_path_, link_;
    std::FILE* record_ = nullptr;
    std::deque<Piece> output_;
    // Starts at the clock's epoch, so the first fragment is not held back.
    Clock::time_point next_send_{};
    std::uint32_t rng_ = 20000904u;
    // pending_ holds the host's bytes since the last carriage return; script_ holds the script
    // text not yet run.
    std::string pending_, script_;
    std::vector<std::string> received_;
    // Index in received_ where the next await search begins.
    std::size_t await_from_ = 0;
    std::optional<Clock::time_point> pause_until_;
    std::optional<Clock::time_point> replug_at_;
    std::optional<std::string> awaiting_;
    std::vector<int> pressed_;
    // -1 when no partial identification reply is set.
    int partial_ = -1;
    // silent_ records without answering; deaf_ stops reading the line; quit_ leaves run() after
    // draining the output.
    bool silent_ = false, deaf_ = false, quit_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string usage = std::string(kUsage) + devsim::kScriptHelp;
    // A value from it ends the program with that exit code; otherwise the options are parsed here.
    if (std::optional<int> answered =
            plat::answer_command_line(argc, argv, {.name = "devsim", .usage = usage}))
        return *answered;
    Options options;
    if (!parse_options(argc, argv, options)) return 2;
    // The flags stay zero: without SA_RESTART a signal cuts poll short, and the loop then sees
    // g_stop. SIGPIPE is ignored, so a write to a pipe whose reader is gone fails instead of
    // ending the process.
    struct sigaction action {};
    action.sa_handler = on_signal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    Simulator simulator(std::move(options));
    if (!simulator.start()) return 1;
    return simulator.run();
}
