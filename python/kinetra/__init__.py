"""Events of the Kinetra motion controller for Python programs.

A thin layer over the client input library (mxappdll.so, through ctypes): no window and no
toolkit are needed. A connection has a file descriptor for select, poll or asyncio:

    import kinetra
    with kinetra.Connection("my program") as device:
        while True:
            event = device.read()
            print(event.type, event.tx, event.ty, event.tz, event.pressed)

Errors raise kinetra.Error with the library's status and its text; when the driver shuts down
or dies the status is kinetra.NO_DRIVER. The connection stays open: when a driver serves again
the library opens it again by itself, and events() and read() go on delivering events.
"""

import ctypes
import os
import select
import time

__all__ = ["Connection", "Error", "Event", "format_event", "NO_DRIVER", "BAD_HANDLE"]

OK = 0
BAD_HANDLE = 2
BAD_VALUE = 4
IS_EVENT = 5
NO_DRIVER = 8
DRIVER_BACK = 19

_TYPE_NAMES = {
    1: "button",
    2: "motion",
    3: "combo",
    4: "zero",
    5: "exception",
    6: "out-of-band",
    7: "orientation",
    8: "keystroke",
}


class _KntEvent(ctypes.Structure):
    """The event record (knt/event.h), 5124 bytes."""

    _fields_ = [
        ("type", ctypes.c_int32),
        ("buttonLast", ctypes.c_uint32),
        ("buttonCurrent", ctypes.c_uint32),
        ("buttonPressed", ctypes.c_uint32),
        ("buttonReleased", ctypes.c_uint32),
        ("tx", ctypes.c_int32),
        ("ty", ctypes.c_int32),
        ("tz", ctypes.c_int32),
        ("rx", ctypes.c_int32),
        ("ry", ctypes.c_int32),
        ("rz", ctypes.c_int32),
        ("period", ctypes.c_int32),
        ("rest", ctypes.c_ubyte * 5076),
    ]


assert ctypes.sizeof(_KntEvent) == 5124


class _OpenData(ctypes.Structure):
    _fields_ = [("window", ctypes.c_uint32), ("reserved", ctypes.c_ubyte * 272)]


assert ctypes.sizeof(_OpenData) == 276


def _library_paths():
    # Installed, the package lives in <prefix>/lib/python3/dist-packages/kinetra and the
    # library in <prefix>/lib/kinetra: that one first, then the loader's search order.
    here = os.path.dirname(os.path.abspath(__file__))
    yield os.path.normpath(os.path.join(here, "..", "..", "..", "kinetra", "mxappdll.so"))
    yield "mxappdll.so"


def _load():
    errors = []
    for path in _library_paths():
        if os.path.sep in path and not os.path.exists(path):
            continue
        try:
            lib = ctypes.CDLL(path)
        except OSError as error:
            errors.append(str(error))
            continue
        u32, i32 = ctypes.c_uint32, ctypes.c_int32
        for name, result, arguments in [
            ("MxInitialize", i32, []),
            ("MxOpenWinInit", None, [ctypes.POINTER(_OpenData), u32]),
            ("MxOpen", u32, [ctypes.c_char_p, i32, i32, i32, ctypes.POINTER(_OpenData)]),
            ("MxClose", i32, [u32]),
            ("MxGrabDevice", i32, [u32, i32]),
            ("MxEventFd", i32, [u32]),
            ("MxNextEvent", i32, [u32, ctypes.POINTER(_KntEvent)]),
            ("KntErrorString", ctypes.c_char_p, [i32]),
        ]:
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = arguments
        return lib
    raise ImportError("kinetra: the client library mxappdll.so cannot be loaded: " +
                      "; ".join(errors or ["not found"]))


_lib = _load()


class Error(Exception):
    """A status of the client library, with its text."""

    def __init__(self, status, what=""):
        self.status = status
        text = _lib.KntErrorString(status)
        self.text = text.decode("utf-8", "replace") if text else "status %d" % status
        super().__init__("%s%s (%d)" % (what + ": " if what else "", self.text, status))


def _bits(mask):
    return [bit for bit in range(32) if mask & (1 << bit)]


class Event:
    """One event: `type` ("motion", "button", "zero", "orientation", "exception", ...), the six
    axes and `period` (ms), and the buttons as lists of bit numbers."""

    __slots__ = ("type", "code", "tx", "ty", "tz", "rx", "ry", "rz", "period", "buttons",
                 "pressed", "released", "orientation", "data")

    def __init__(self, record):
        self.code = record.type
        self.type = _TYPE_NAMES.get(record.type, "unknown")
        self.tx, self.ty, self.tz = record.tx, record.ty, record.tz
        self.rx, self.ry, self.rz = record.rx, record.ry, record.rz
        self.period = record.period
        self.buttons = _bits(record.buttonCurrent)
        self.pressed = _bits(record.buttonPressed)
        self.released = _bits(record.buttonReleased)
        # Orientation events carry 1 (right-handed) or 0 at offset 4; exception and
        # out-of-band events their raw data from there on.
        self.orientation = record.buttonLast if record.type == 7 else None
        self.data = (ctypes.string_at(ctypes.addressof(record) + 4, 5120).split(b"\0")[0]
                     if record.type in (5, 6) else b"")

    def __repr__(self):
        return "kinetra.Event(%s)" % format_event(self)


def format_event(event):
    """The event as a line of text, as kntmon prints it."""
    if event.type in ("motion", "combo"):
        text = "%s tx=%d ty=%d tz=%d rx=%d ry=%d rz=%d period=%d" % (
            event.type, event.tx, event.ty, event.tz, event.rx, event.ry, event.rz,
            event.period)
        return text + (" buttons=%s" % _button_text(event.buttons)
                       if event.type == "combo" else "")
    if event.type == "zero":
        return "zero period=%d" % event.period
    if event.type == "button":
        return "button pressed=%s released=%s buttons=%s" % (
            _button_text(event.pressed), _button_text(event.released),
            _button_text(event.buttons))
    if event.type == "orientation":
        return 'orientation hand="%s"' % ("right" if event.orientation == 1 else "left")
    if event.type in ("exception", "out-of-band"):
        return '%s data="%s"' % (event.type, event.data.decode("latin-1").encode(
            "unicode_escape").decode("ascii").replace('"', '\\"'))
    if event.type == "unknown":
        return "unknown code=%d" % event.code
    return event.type


def _button_text(bits):
    return ",".join(str(bit) for bit in bits) if bits else "-"


class Connection:
    """A connection to the driver, without a window: `fileno()` for select, poll or asyncio,
    `events()` for every event waiting now, `read(timeout)` to wait for one."""

    def __init__(self, name, exclusive=False):
        status = _lib.MxInitialize()
        if status != OK:
            raise Error(status, "MxInitialize")
        data = _OpenData()
        _lib.MxOpenWinInit(ctypes.byref(data), 0)
        handle = _lib.MxOpen(str(name).encode("utf-8"), -1, 0, 1, ctypes.byref(data))
        if handle == 0:
            raise Error(ctypes.c_int32.in_dll(_lib, "KntErrorVal").value, "MxOpen")
        self._handle = handle
        self._record = _KntEvent()
        self._fd = _lib.MxEventFd(handle)
        # Exclusive: whatever window is in front; else while no connected program is.
        _lib.MxGrabDevice(handle, 1 if exclusive else 0)

    def _open_handle(self):
        if self._handle is None:
            raise Error(BAD_HANDLE, "the connection is closed")
        return self._handle

    def fileno(self):
        """Readable whenever something for this connection waits; never read it."""
        self._open_handle()
        return self._fd

    def events(self):
        """Yields every event waiting now, without blocking."""
        handle = self._open_handle()
        while True:
            status = _lib.MxNextEvent(handle, ctypes.byref(self._record))
            if status == IS_EVENT:
                yield Event(self._record)
            elif status == OK:
                return
            elif status == DRIVER_BACK:
                continue
            else:
                raise Error(status, "MxNextEvent")

    def read(self, timeout=None):
        """The next event; None when `timeout` seconds passed without one."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            for event in self.events():
                return event
            remaining = None if deadline is None else max(0.0, deadline - time.monotonic())
            if remaining == 0.0 and deadline is not None:
                return None
            select.select([self.fileno()], [], [], remaining)

    def close(self):
        if self._handle is not None:
            _lib.MxClose(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass
