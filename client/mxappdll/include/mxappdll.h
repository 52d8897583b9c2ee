/* The Kinetra client input library: how a program reads the motion controller through the
 * driver's shared-memory protocol. Plain C; usable from C and C++.
 *
 * Two ways to wait for events:
 *
 * - Without a window (any program; poll, select, epoll or a toolkit's socket notifier):
 *   MxInitialize; MxOpenWinInit(&open, 0); MxOpen; then wait until MxEventFd(handle) is
 *   readable and call MxNextEvent until it answers 0 (MX_OK). MxClose and MxTerminate at the
 *   end. The library keeps a message endpoint of its own on the thread that called MxOpen: call
 *   MxNextEvent from that thread, and keep no platform windows of the program's own on it.
 *   See examples/poll_client.c.
 *
 * - With a platform window of the program's own (its message endpoint): MxInitialize;
 *   MxOpenWinInit with the window; MxOpen; then, for every window message the program takes
 *   from its queue, MxGetEventWinInit followed by MxGetEvent.
 *
 * When the driver ends (it shut down, or its process died), MxGetEvent and MxNextEvent answer
 * MX_NO_DRIVER (8) once for each connection; the handle stays open. When a driver serves again
 * (a new motiond, the one the configuration program restarts), the library opens the connection
 * on it by itself, for the same window, with the same user-interface mode and grab, and
 * MxGetEvent or MxNextEvent answers MX_DRIVER_BACK (19) once; events follow as before, under
 * the same handle. In between, requests naming the handle answer MX_NO_DRIVER and MxNextEvent
 * answers MX_OK. Nothing polls for this: a thread of the library sleeps on the driver's process
 * while it serves, and on the runtime folder's window directory while none does, and wakes the
 * connection's window with a message of its own (registered as "KinetraClientWatch"; pass it
 * to MxGetEvent like the driver's messages). MxClose ends the waiting for that connection.
 *
 * Every function leaves the status of its call in KntErrorVal (KntErrorString excepted). */
#ifndef KINETRA_MXAPPDLL_H
#define KINETRA_MXAPPDLL_H

#include <stdint.h>

#include "knt/event.h"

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
#define MX_NO_LIBRARY 16    /* the binding compiled into a program: this library is missing */
#define MX_NO_CONNECTION 18 /* MxOpen: all 100 connections of the driver are in use */
#define MX_DRIVER_BACK 19   /* MxGetEvent, MxNextEvent: a driver serves again (see above) */

/* A connection; 0 is none. */
typedef uint32_t MxHandle;
/* A platform window id (the program's message endpoint). */
typedef uint32_t MxWindow;

/* The event record, 5124 bytes: the suite's KntEvent (knt/event.h, with the event types). */
typedef KntEvent MxEvent;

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
/* window 0: the library keeps its own endpoint for the connection (see MxEventFd). */
MXAPPDLL_API void MxOpenWinInit(MxOpenData* data, MxWindow window);
/* deviceId -1 (any), reserved 0, mode 1. 0 on failure (KntErrorVal says why). */
MXAPPDLL_API MxHandle MxOpen(const char* appName, int32_t deviceId, int32_t reserved, int32_t mode,
                             const MxOpenData* data);
MXAPPDLL_API int32_t MxClose(MxHandle handle);
MXAPPDLL_API void MxGetEventWinInit(MxMessageData* data, uint32_t message, uint32_t wparam,
                                    uint32_t lparam);
/* 1 when the message recorded in `data` belongs to the library, else 0. */
MXAPPDLL_API int32_t MxIsKinetraEvent(const MxMessageData* data, MxHandle handle);
/* flags 0. MX_IS_EVENT, MX_SKIP_EVENT, MX_NOT_EVENT, MX_DRIVER_BACK, or an error: MX_NO_DRIVER
 * when the message told that the driver ended. */
MXAPPDLL_API int32_t MxGetEvent(MxHandle handle, int32_t flags, const MxMessageData* data,
                                MxEvent* event);
/* For a connection opened with window 0: a descriptor that becomes readable whenever something
 * for the connection waits; valid until MxClose. Watch it, never read or close it. -1 with
 * MX_BAD_HANDLE for an unknown handle, MX_BAD_VALUE for a connection of a program's window. */
MXAPPDLL_API int32_t MxEventFd(MxHandle handle);
/* Never blocks. MX_IS_EVENT (5): an event was taken and `event` filled; MX_OK (0): nothing
 * waits (the descriptor is quiet again); MX_NO_DRIVER (8): the driver shut down or died (once);
 * MX_DRIVER_BACK (19): a driver serves the connection again (once); else an error as
 * MxGetEvent's (MX_BAD_HANDLE after MxClose). After the descriptor became readable, call it
 * until it answers MX_OK. Overflow and flush are handled inside. */
MXAPPDLL_API int32_t MxNextEvent(MxHandle handle, MxEvent* event);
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
