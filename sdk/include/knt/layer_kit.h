/* The layer kit: what a device or transport layer written outside the suite needs from the
 * platform to meet the server's contract, as plain C functions of kntlayerkit.so (pkg-config
 * kinetra-layers). A layer runs inside motiond, and the handles made here are the ones the
 * server waits on: a device layer hands UdDevOpen the input handle of its port (or an event of
 * its own) in UdDeviceInfo.waitHandle, and the server calls UdDevParse whenever it is signalled.
 *
 * Every function catches what it calls. On failure a function answers 0 (handles) or -1
 * (counts) or UD_ERROR (statuses), and KntKitLastError() tells the system's error number. */
#ifndef KINETRA_LAYER_KIT_H
#define KINETRA_LAYER_KIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KNT_LAYER_KIT_BUILD)
#define KNT_KIT_API __attribute__((visibility("default")))
#else
#define KNT_KIT_API
#endif

/* A waitable handle of the server's process; 0 is none (the same id as KntHandle). */
typedef uint32_t KntKitHandle;

/* An event: signalled until reset (manualReset 1) or until one wait of the server takes it. */
KNT_KIT_API KntKitHandle KntKitCreateEvent(int32_t manualReset, int32_t initiallySet);
KNT_KIT_API int32_t KntKitSetEvent(KntKitHandle event);
KNT_KIT_API int32_t KntKitResetEvent(KntKitHandle event);
/* Closes a handle of any kind made here (a port: see KntKitClosePort). */
KNT_KIT_API int32_t KntKitCloseHandle(KntKitHandle handle);

/* Opens the serial port "COMn" or "COMn:" (through the user's and the machine's port maps) for
 * this process alone, raw 8 data bits, no parity, one stop bit at `baud`, non-blocking. */
KNT_KIT_API KntKitHandle KntKitOpenPort(const char* portName, uint32_t baud);
/* A handle signalled while the port holds unread input (cleared by reading everything); close
 * it with KntKitCloseHandle. */
KNT_KIT_API KntKitHandle KntKitPortInputHandle(KntKitHandle port);
/* Reads what waits, never blocking: the byte count (0: nothing), -1 on failure or hang-up. */
KNT_KIT_API int32_t KntKitReadPort(KntKitHandle port, void* buffer, uint32_t size);
/* Writes what the port takes now: the byte count, -1 on failure or hang-up. */
KNT_KIT_API int32_t KntKitWritePort(KntKitHandle port, const void* bytes, uint32_t size);
/* 1 when the port hung up (a USB adapter pulled): the layer should answer UD_NOT_OPEN. */
KNT_KIT_API int32_t KntKitPortLost(KntKitHandle port);
KNT_KIT_API int32_t KntKitClosePort(KntKitHandle port);

/* The system's error number of the calling thread's last failing kit call. */
KNT_KIT_API int32_t KntKitLastError(void);

#ifdef __cplusplus
}
#endif

#endif /* KINETRA_LAYER_KIT_H */
