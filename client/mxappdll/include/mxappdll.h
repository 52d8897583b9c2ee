/* The Kinetra client input library: how a program reads the motion controller through the
 * driver's shared-memory protocol. Plain C; usable from C and C++.
 *
 * Calling order: MxInitialize; MxOpenWinInit with the program's platform window (its message
 * endpoint); MxOpen; then, for every window message the program takes from its queue,
 * MxGetEventWinInit followed by MxGetEvent. MxClose and MxTerminate at the end.
 *
 * Every function leaves the status of its call in KntErrorVal (KntErrorString excepted). */
#ifndef KINETRA_MXAPPDLL_H
#define KINETRA_MXAPPDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MXAPPDLL_BUILD)
#define MXAPPDLL_API __attribute__((visibility("default")))
#else
#define MXAPPDLL_API
#endif

/* Status codes. */
#define MX_OK 0
#define MX_ERROR 1
#define MX_BAD_HANDLE 2
#define MX_BAD_ID 3
#define MX_BAD_VALUE 4
#define MX_IS_EVENT 5   /* MxGetEvent: the message carried an event; the record is filled */
#define MX_SKIP_EVENT 6 /* MxGetEvent: the library's message, but no event for the program */
#define MX_NOT_EVENT 7  /* MxGetEvent: an ordinary message */
#define MX_NO_DRIVER 8  /* no driver runs, or it stopped or restarted since MxInitialize */
#define MX_NO_RESPONSE 9
#define MX_UNSUPPORTED 10
#define MX_UNINITIALIZED 11
#define MX_WRONG_DRIVER 12
#define MX_INTERNAL_ERROR 13
#define MX_BAD_PROTOCOL 14
#define MX_OUT_OF_MEMORY 15
#define MX_NO_LIBRARY 16 /* the binding compiled into a program: this library is missing */

/* Event types (the suite's own programs take them from its shared records instead). */
#ifndef MXAPPDLL_EVENT_TYPES_DEFINED
#define MXAPPDLL_EVENT_TYPES_DEFINED
#define MX_BUTTON_EVENT 1
#define MX_MOTION_EVENT 2
#define MX_COMBO_EVENT 3
#define MX_ZERO_EVENT 4
#define MX_EXCEPTION_EVENT 5
#define MX_OUT_OF_BAND 6
#define MX_ORIENTATION_EVENT 7
#define MX_KEYSTROKE_EVENT 8
#endif

/* A connection; 0 is none. */
typedef uint32_t MxHandle;
/* A platform window id (the program's message endpoint). */
typedef uint32_t MxWindow;

/* The event record, 5124 bytes. Exception and out-of-band events keep their raw data from
 * offset 4 on (over buttonLast and what follows); orientation events carry 1 (right-handed) or
 * 0 (left-handed) in buttonLast. */
typedef struct MxEvent {
    int32_t type;
    uint32_t buttonLast;
    uint32_t buttonCurrent;
    uint32_t buttonPressed;
    uint32_t buttonReleased;
    int32_t tx, ty, tz;
    int32_t rx, ry, rz;
    int32_t period; /* milliseconds */
    unsigned char rest[5076];
} MxEvent;

/* What MxOpenWinInit records for MxOpen; opaque. */
typedef struct MxOpenData {
    MxWindow window;
    unsigned char reserved[272];
} MxOpenData;

/* What MxGetEventWinInit records for MxGetEvent: one window message; opaque. */
typedef struct MxMessageData {
    uint32_t message;
    uint32_t wparam;
    uint32_t lparam;
} MxMessageData;

typedef struct MxDeviceInfo {
    int32_t deviceType;
    int32_t numButtons;
    int32_t numDof;
    int32_t canBeep; /* 1: the device has a beeper */
    char firmware[128];
} MxDeviceInfo;

typedef struct MxDriverInfo {
    int32_t major;
    int32_t minor;
    int32_t build;
    char version[128];
    char date[128];
} MxDriverInfo;

/* The library's own version, laid out as MxDriverInfo. */
typedef MxDriverInfo MxLibraryInfo;

/* The device's port; the driver does not tell it (MxGetDevicePort answers MX_UNSUPPORTED). */
typedef struct MxPortInfo {
    int32_t port;
    unsigned char reserved[264];
} MxPortInfo;

/* The status of the library's last call. */
extern MXAPPDLL_API int32_t KntErrorVal;

MXAPPDLL_API int32_t MxBeep(MxHandle handle, const char* pattern);
MXAPPDLL_API int32_t MxInitialize(void);
MXAPPDLL_API void MxTerminate(void);
MXAPPDLL_API int32_t MxGetNumDevices(void);
MXAPPDLL_API int32_t MxGetDeviceID(int32_t index);
MXAPPDLL_API int32_t MxDeviceIndex(int32_t id);
/* Window messages need no dispatching of the library's own; answers MX_UNSUPPORTED. */
MXAPPDLL_API int32_t MxDispatch(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
MXAPPDLL_API void MxOpenWinInit(MxOpenData* data, MxWindow window);
/* deviceId -1 (any), reserved 0, mode 1. 0 on failure (KntErrorVal says why). */
MXAPPDLL_API MxHandle MxOpen(const char* appName, int32_t deviceId, int32_t reserved, int32_t mode,
                             const MxOpenData* data);
MXAPPDLL_API int32_t MxClose(MxHandle handle);
MXAPPDLL_API void MxGetEventWinInit(MxMessageData* data, uint32_t message, uint32_t wparam,
                                    uint32_t lparam);
/* 1 when the message recorded in `data` belongs to the library, else 0. */
MXAPPDLL_API int32_t MxIsKinetraEvent(const MxMessageData* data, MxHandle handle);
/* flags 0. MX_IS_EVENT, MX_SKIP_EVENT, MX_NOT_EVENT, or an error: MX_NO_DRIVER when the
 * message told that the driver shut down. */
MXAPPDLL_API int32_t MxGetEvent(MxHandle handle, int32_t flags, const MxMessageData* data,
                                MxEvent* event);
MXAPPDLL_API int32_t MxRezero(MxHandle handle);
/* value 1: exclusive; any other value: only while no connected program is in front. */
MXAPPDLL_API int32_t MxGrabDevice(MxHandle handle, int32_t value);
MXAPPDLL_API int32_t MxReleaseDevice(MxHandle handle);
/* The number (0-31) of the lowest button bit that went down / up in a button event, or -1. */
MXAPPDLL_API int32_t MxButtonPressed(const MxEvent* event);
MXAPPDLL_API int32_t MxButtonReleased(const MxEvent* event);
MXAPPDLL_API int32_t MxSetUiMode(MxHandle handle, int32_t mode);
MXAPPDLL_API int32_t MxGetDevicePort(MxHandle handle, MxPortInfo* port);
MXAPPDLL_API int32_t MxGetDriverInfo(MxDriverInfo* info);
MXAPPDLL_API int32_t MxGetLibraryInfo(MxLibraryInfo* info);
MXAPPDLL_API int32_t MxGetDeviceInfo(MxHandle handle, MxDeviceInfo* info);
/* A text for a status code; never null for 0 to 16. */
MXAPPDLL_API const char* KntErrorString(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* KINETRA_MXAPPDLL_H */
