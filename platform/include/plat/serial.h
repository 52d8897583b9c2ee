// Serial ports "COMn:", reached through the port map, non-blocking.
//
// A port is a handle (see handle.h). Its input handle (serial_input_handle) is signalled while
// the port holds unread input and clears when everything has been read: a manual-reset event
// that needs no reset. When the port hangs up (a USB adapter pulled, the far end of a
// pseudo-terminal closed) the port becomes "lost": reads and writes fail, serial_arm answers
// lost, and both handles stop firing for good, so a wait loop does not spin on the hang-up.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "plat/handle.h"

namespace plat {

// The device behind "COMn" or "COMn:" (n from 1 to 255, "COM" in any case): the entry comN
// of the user's port map, else of the machine's (see serial_ports.h), else /dev/ttyS<n-1>. An
// absolute path is a device of its own and stays as it is (a port the user is choosing, before
// any map names it). Empty for any other name, and for a COMn that this process found in a map
// before and that no map names now: that device is gone, and the machine's own port of the
// same number is not what the user chose.
std::string serial_port_path(std::string_view port_name);

// The port maps' own entry for "COMn" or "COMn:" (a link or file comN, even one whose target is
// gone; the user's map first); empty when neither has one.
std::string serial_port_map_entry(std::string_view port_name);

// Whether the device behind a port name is there now (a USB adapter plugged in, the port
// map's link pointing at an existing device). Says nothing about whether it can be opened.
bool serial_port_present(std::string_view port_name);

enum class SerialParity { none, odd, even };

struct SerialSettings {
    unsigned baud = 9600;
    unsigned data_bits = 8;  // 5 to 8
    SerialParity parity = SerialParity::none;
    unsigned stop_bits = 1;      // 1 or 2
    bool hardware_flow = false;  // RTS/CTS
    bool software_flow = false;  // XON/XOFF
};

// Opens a port for this process alone (a second open fails with EBUSY until it is closed),
// non-blocking, and keeps the settings found for serial_close. kNoHandle on failure, with
// last_error(): ENOENT for a missing device, EINVAL for a name that is neither a COM port nor a
// path, ENOTTY for a file that is no terminal.
Handle serial_open(std::string_view port_name);

// Raw 8-bit transfer with the given line settings: no echo, no line editing, no translation of
// carriage returns or line feeds, carrier detect ignored, reads return at once.
bool serial_configure(Handle port, const SerialSettings& settings);

// Sets DTR and RTS. A port without modem lines (a pseudo-terminal) succeeds and changes nothing.
bool serial_set_modem_lines(Handle port, bool dtr, bool rts);

// Reads what the port holds, never waiting: the byte count (0 when nothing is there), or -1
// on failure (serial_lost() tells a hang-up).
long serial_read(Handle port, std::span<unsigned char> buffer);

// Writes what the transmit queue takes now, never waiting: the count written (0 when the queue
// is full, last_error() EAGAIN), or -1 on failure (serial_lost() tells a hang-up).
long serial_write(Handle port, std::span<const unsigned char> bytes);

// While `want` is set, the port's input handles are also signalled when the transmit queue has
// room again, so that a caller holding output writes it from its wait loop instead of waiting.
// False for a port that is lost or unknown.
bool serial_want_output(Handle port, bool want);

// Discards unsent output and unread input.
bool serial_purge(Handle port);

// The input handle of a port: a second handle on the same port, signalled while input waits.
// Close it with close_handle(); kNoHandle for an unknown port.
Handle serial_input_handle(Handle port);

// The comm-event wait: completed when input (or a hang-up still to be noticed by a read) is
// already there, so the caller should read now and arm again; pending when the input handle
// will be signalled later; lost when the port hung up or was closed. An unknown handle is lost.
enum class SerialArm { completed, pending, lost };
SerialArm serial_arm(Handle port);

// Makes the input handle signalled once `ms` from now even without input, and serial_arm
// answer completed from then on until the next serial_read, so that a device layer can end a
// pause of the device without sleeping in its caller's loop. A later call replaces the
// wake-up; 0 cancels it. False for a port that is lost or unknown.
bool serial_wake_after(Handle port, int ms);

// Whether the port hung up (or was closed); an unknown handle counts as lost.
bool serial_lost(Handle port);

// Discards pending input and output, restores the settings found at open with DTR and RTS
// dropped, closes the device and the port handle. Input handles of the port stay valid but
// never fire again; close them with close_handle(). False for an unknown handle.
bool serial_close(Handle port);

}  // namespace plat
