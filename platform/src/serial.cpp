#include "plat/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "handle_table.h"
#include "plat/ascii.h"
#include "plat/serial_ports.h"
#include "unique_fd.h"

namespace plat {
namespace {

// Polls without waiting; the revents, or POLLNVAL when poll fails.
short poll_now(int fd, short events) {
    pollfd p{fd, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return POLLNVAL;
    return n == 0 ? short{0} : p.revents;
}

std::int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One open port, shared by its port handle and its input handles.
class Port {
  public:
    Port(detail::UniqueFd device, detail::UniqueFd idle, detail::UniqueFd timer,
         detail::UniqueFd watch, const termios& found)
        : device_(std::move(device)),
          idle_(std::move(idle)),
          timer_(std::move(timer)),
          watch_(std::move(watch)),
          found_(found) {
        active_.store(watch_.get());
    }

    // One-shot wake-up of the wait `ms` from now; ms 0 cancels it. The deadline is kept here
    // as well, so that the per-event calls learn whether it came due without a system call.
    bool wake_after(int ms) {
        itimerspec when{};
        when.it_value.tv_sec = ms / 1000;
        when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
        wake_at_.store(ms > 0 ? now_ns() + static_cast<std::int64_t>(ms) * 1000000 : 0);
        return ::timerfd_settime(timer_.get(), 0, &when, nullptr) == 0;
    }
    // Whether a wake-up came due; clears it so the wait goes quiet again.
    bool take_wake() {
        if (!wake_due()) return false;
        wake_at_.store(0);
        const itimerspec off{};
        ::timerfd_settime(timer_.get(), 0, &off, nullptr);  // disarms and drops an expiry
        return true;
    }
    // Adds or removes the device's writability to what the wait watches.
    bool want_output(bool want) {
        std::lock_guard lock(mutex_);
        if (lost_.load()) return false;
        epoll_event events{static_cast<std::uint32_t>(want ? EPOLLIN | EPOLLOUT : EPOLLIN), {}};
        if (::epoll_ctl(watch_.get(), EPOLL_CTL_MOD, device_.get(), &events) != 0) return false;
        // Collecting the ready list drops a stale "writable" entry, which would otherwise keep
        // the wait signalled once more after output is no longer wanted.
        std::array<epoll_event, 2> ready;
        ::epoll_wait(watch_.get(), ready.data(), static_cast<int>(ready.size()), 0);
        return true;
    }
    bool wake_due() const {
        const std::int64_t at = wake_at_.load();
        return at != 0 && now_ns() >= at;
    }

    // Whether the last read left the device empty: then new input signals the wait, and the
    // re-arm need not look at the device.
    void set_drained(bool drained) { drained_.store(drained); }
    bool drained() const { return drained_.load(); }
    // Whether the last read got input.
    void set_had_input(bool had) { had_input_.store(had); }
    bool take_had_input() { return had_input_.exchange(false); }
    // A wait found the port signalled: what the last read saw is old news.
    void woken() {
        drained_.store(false);
        had_input_.store(false);
    }

    // The descriptor a wait watches: the device while it works, afterwards one never readable.
    int wait_fd() const { return active_.load(); }
    int device_fd() const { return lost_.load() ? -1 : device_.get(); }
    bool lost() const { return lost_.load(); }

    void mark_lost() {
        std::lock_guard lock(mutex_);
        if (lost_.exchange(true)) return;
        active_.store(idle_.get());
        device_.reset();
    }

    bool close() {
        std::lock_guard lock(mutex_);
        if (lost_.exchange(true)) return true;
        active_.store(idle_.get());
        int fd = device_.get();
        ::tcflush(fd, TCIOFLUSH);
        ::tcsetattr(fd, TCSANOW, &found_);
        int lines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd, TIOCMBIC, &lines);  // ENOTTY or EINVAL: no modem lines
        device_.reset();
        return true;
    }

  private:
    std::mutex mutex_;
    detail::UniqueFd device_;
    detail::UniqueFd idle_;   // an eventfd that is never set
    detail::UniqueFd timer_;  // the wake-up a layer asked for (serial_wake_after)
    detail::UniqueFd watch_;  // epoll over the device and the timer: what a wait watches
    termios found_;
    std::atomic<int> active_{-1};
    std::atomic<bool> lost_{false};
    std::atomic<std::int64_t> wake_at_{0};  // CLOCK_MONOTONIC ns; 0: no wake-up asked for
    std::atomic<bool> drained_{false};
    std::atomic<bool> had_input_{false};
};

class PortObject final : public detail::WaitObject {
  public:
    explicit PortObject(std::shared_ptr<Port> port) : port_(std::move(port)) {}
    int fd() const override { return port_->wait_fd(); }
    bool claim() override {
        port_->woken();
        return true;
    }
    const std::shared_ptr<Port>& port() const { return port_; }

  private:
    std::shared_ptr<Port> port_;
};

std::shared_ptr<Port> find_port(Handle handle) {
    auto object = detail::find_handle_as<PortObject>(handle);
    if (!object) {
        set_last_error(EBADF);
        return nullptr;
    }
    return object->port();
}

// A port with the descriptor of its device. Holding the port keeps the descriptor open when
// another thread closes the handle meanwhile.
struct Device {
    std::shared_ptr<Port> port;
    int fd = -1;
};

// The device of a port that still works; fd -1 with last_error() EBADF for an unknown handle,
// EIO for a port that hung up or was closed.
Device working_device(Handle handle) {
    auto port = find_port(handle);
    if (!port) return {};
    int fd = port->device_fd();
    if (fd < 0) set_last_error(EIO);
    return {std::move(port), fd};
}

// The port number of "COMn" or "COMn:", 0 for any other name.
speed_t speed_of(unsigned baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

// The port-map entries this process has resolved a port through. Once a port came from the
// map, the map stays its only source: when the entry goes (a USB adapter's link removed), the
// port is gone rather than the machine's own port of the same number.
class MappedEntries {
  public:
    void remember(const std::string& entry) {
        std::lock_guard lock(mutex_);
        entries_.insert(entry);
    }
    bool seen(const std::string& entry) {
        std::lock_guard lock(mutex_);
        return entries_.count(entry) != 0;
    }

  private:
    std::mutex mutex_;
    std::set<std::string> entries_;
};

MappedEntries& mapped_entries() {
    static MappedEntries entries;
    return entries;
}

// The entries comN of both maps, the user's first.
std::array<std::string, 2> map_entry_paths(unsigned number) {
    const std::string file = "/com" + std::to_string(number);
    const std::string user = user_port_map_dir();
    return {user.empty() ? std::string() : user + file, machine_port_map_dir() + file};
}

}  // namespace

unsigned com_port_number(std::string_view name) {
    if (name.size() < 4) return 0;
    for (std::size_t i = 0; i < 3; ++i)
        if (ascii_lower(name[i]) != "com"[i]) return 0;
    name.remove_prefix(3);
    if (name.back() == ':') name.remove_suffix(1);
    if (name.empty() || name.front() < '1' || name.front() > '9') return 0;
    unsigned number = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (ec != std::errc() || end != name.data() + name.size() || number > 255) return 0;
    return number;
}

std::string serial_port_map_entry(std::string_view port_name) {
    unsigned number = com_port_number(port_name);
    if (number == 0) return {};
    for (const std::string& entry : map_entry_paths(number)) {
        struct stat info;
        if (!entry.empty() && ::lstat(entry.c_str(), &info) == 0) return entry;
    }
    return {};
}

std::string serial_port_path(std::string_view port_name) {
    if (!port_name.empty() && port_name.front() == '/') return std::string(port_name);
    unsigned number = com_port_number(port_name);
    if (number == 0) return {};
    if (std::string entry = serial_port_map_entry(port_name); !entry.empty()) {
        mapped_entries().remember(entry);
        return entry;
    }
    for (const std::string& entry : map_entry_paths(number))
        if (!entry.empty() && mapped_entries().seen(entry)) return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

bool serial_port_present(std::string_view port_name) {
    const std::string path = serial_port_path(port_name);
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

Handle serial_open(std::string_view port_name) {
    std::string path = serial_port_path(port_name);
    if (path.empty()) {
        set_last_error(com_port_number(port_name) == 0 && !port_name.starts_with('/') ? EINVAL
                                                                                      : ENOENT);
        return kNoHandle;
    }
    detail::UniqueFd device(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device) {
        set_last_error(errno);
        return kNoHandle;
    }
    termios found;
    if (::tcgetattr(device.get(), &found) != 0) {
        set_last_error(ENOTTY);
        return kNoHandle;
    }
    // Advisory, released by the kernel with the descriptor: keeps a second driver or the
    // configuration program off a port that is in use.
    if (::flock(device.get(), LOCK_EX | LOCK_NB) != 0) {
        set_last_error(errno == EWOULDBLOCK ? EBUSY : errno);
        return kNoHandle;
    }
    detail::UniqueFd idle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    detail::UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    detail::UniqueFd watch(::epoll_create1(EPOLL_CLOEXEC));
    epoll_event input{EPOLLIN, {}}, wake{EPOLLIN, {}};
    if (!idle || !timer || !watch ||
        ::epoll_ctl(watch.get(), EPOLL_CTL_ADD, device.get(), &input) != 0 ||
        ::epoll_ctl(watch.get(), EPOLL_CTL_ADD, timer.get(), &wake) != 0) {
        set_last_error(errno);
        return kNoHandle;
    }
    auto port = std::make_shared<Port>(std::move(device), std::move(idle), std::move(timer),
                                       std::move(watch), found);
    return detail::insert_handle(std::make_shared<PortObject>(std::move(port)));
}

bool serial_configure(Handle handle, const SerialSettings& settings) {
    const Device device = working_device(handle);
    if (device.fd < 0) return false;
    const int fd = device.fd;
    speed_t speed = speed_of(settings.baud);
    if (speed == B0 || settings.data_bits < 5 || settings.data_bits > 8 || settings.stop_bits < 1 ||
        settings.stop_bits > 2) {
        set_last_error(EINVAL);
        return false;
    }
    termios t;
    if (::tcgetattr(fd, &t) != 0) {
        set_last_error(errno);
        return false;
    }
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK);
    if (settings.software_flow) t.c_iflag |= IXON | IXOFF;
    if (settings.parity != SerialParity::none) t.c_iflag |= INPCK;
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[settings.data_bits - 5] | CREAD | CLOCAL;
    if (settings.parity != SerialParity::none) t.c_cflag |= PARENB;
    if (settings.parity == SerialParity::odd) t.c_cflag |= PARODD;
    if (settings.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (settings.hardware_flow) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &t) != 0) {
        set_last_error(errno);
        return false;
    }
    return true;
}

bool serial_set_modem_lines(Handle handle, bool dtr, bool rts) {
    const Device device = working_device(handle);
    if (device.fd < 0) return false;
    const int fd = device.fd;
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) != 0) {
        if (errno == ENOTTY || errno == EINVAL) return true;  // no modem lines
        set_last_error(errno);
        return false;
    }
    lines = dtr ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
    lines = rts ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
    if (::ioctl(fd, TIOCMSET, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        set_last_error(errno);
        return false;
    }
    return true;
}

long serial_read(Handle handle, std::span<unsigned char> buffer) {
    const auto [port, fd] = working_device(handle);
    if (fd < 0) return -1;
    port->take_wake();
    if (buffer.empty()) return 0;
    // A short read emptied the device: the next read, which would find nothing, asks the
    // device nothing (an empty read of a terminal first waits for the kernel's pending input
    // work). Input that came meanwhile signals the wait, and the read after that looks again.
    if (port->drained() && port->take_had_input()) return 0;
    port->set_drained(false);
    // The common case, input waiting, takes one system call; only an empty read asks
    // whether the port hung up.
    ssize_t n;
    do {
        n = ::read(fd, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        port->set_drained(static_cast<std::size_t>(n) < buffer.size());
        port->set_had_input(true);
        return static_cast<long>(n);
    }
    // A raw port answers an empty read with 0. Right after input that is the end of it; a
    // hang-up then still signals the wait, and the next empty read looks.
    if (n == 0 && port->take_had_input()) {
        port->set_drained(true);
        return 0;
    }
    port->set_had_input(false);
    const int error = errno;
    const short events = poll_now(fd, POLLIN);
    if (n < 0 && error == EAGAIN && !(events & kHangUp)) {
        port->set_drained(true);
        return 0;
    }
    if (n == 0 && !(events & kHangUp)) {
        port->set_drained(true);
        return 0;
    }
    set_last_error(n < 0 ? error : EIO);
    port->mark_lost();
    return -1;
}

long serial_write(Handle handle, std::span<const unsigned char> bytes) {
    const auto [port, fd] = working_device(handle);
    if (fd < 0) return -1;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int error = n < 0 ? errno : EAGAIN;
        set_last_error(error);
        if (error == EAGAIN) break;
        if (error == EIO || error == ENXIO) port->mark_lost();
        return -1;
    }
    return static_cast<long>(written);
}

bool serial_want_output(Handle handle, bool want) {
    const Device device = working_device(handle);
    if (device.fd < 0) return false;
    if (!device.port->want_output(want)) {
        set_last_error(errno);
        return false;
    }
    return true;
}

bool serial_purge(Handle handle) {
    const Device device = working_device(handle);
    if (device.fd < 0) return false;
    if (::tcflush(device.fd, TCIOFLUSH) != 0) {
        set_last_error(errno);
        return false;
    }
    return true;
}

Handle serial_input_handle(Handle handle) {
    auto port = find_port(handle);
    if (!port) return kNoHandle;
    return detail::insert_handle(std::make_shared<PortObject>(std::move(port)));
}

SerialArm serial_arm(Handle handle) {
    auto port = find_port(handle);
    if (!port || port->lost()) return SerialArm::lost;
    if (port->wake_due()) return SerialArm::completed;
    if (port->drained()) return SerialArm::pending;  // new input or a hang-up signals the wait
    // A hang-up counts as input: the reader notices it and the port turns lost.
    const bool input = poll_now(port->device_fd(), POLLIN) & (POLLIN | kHangUp);
    return input ? SerialArm::completed : SerialArm::pending;
}

bool serial_wake_after(Handle handle, int ms) {
    const Device device = working_device(handle);
    if (device.fd < 0) return false;
    if (!device.port->wake_after(ms < 0 ? 0 : ms)) {
        set_last_error(errno);
        return false;
    }
    return true;
}

bool serial_lost(Handle handle) {
    auto port = find_port(handle);
    return !port || port->lost();
}

bool serial_close(Handle handle) {
    auto port = find_port(handle);
    if (!port) return false;
    port->close();
    return close_handle(handle);
}

}  // namespace plat
