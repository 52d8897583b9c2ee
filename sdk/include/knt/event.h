/* The event record that travels from a device layer through the server to the transports and,
 * unchanged, to applications through shared memory. Plain C, so that C programs (the client
 * library's header) and C++ layers share one definition. */
#ifndef KINETRA_KNT_EVENT_H
#define KINETRA_KNT_EVENT_H

#include <stddef.h>
#include <stdint.h>

/* Event types. */
enum {
    MX_BUTTON_EVENT = 1,
    MX_MOTION_EVENT = 2,
    MX_COMBO_EVENT = 3,
    MX_ZERO_EVENT = 4,
    MX_EXCEPTION_EVENT = 5,
    MX_OUT_OF_BAND = 6,
    MX_ORIENTATION_EVENT = 7,
    MX_KEYSTROKE_EVENT = 8
};

/* 5124 bytes: a 48-byte header, then a data area that only some types use. Exception,
 * out-of-band and keystroke events keep their raw data from offset 4 on (over buttonLast and
 * what follows); orientation events carry 1 (right-handed) or 0 (left-handed) in buttonLast. */
typedef struct KntEvent {
    int32_t type;
    uint32_t buttonLast;     /* button mask before this event */
    uint32_t buttonCurrent;  /* after it */
    uint32_t buttonPressed;  /* buttons that went down */
    uint32_t buttonReleased; /* buttons that went up */
    int32_t tx;
    int32_t ty;
    int32_t tz;
    int32_t rx;
    int32_t ry;
    int32_t rz;
    int32_t period; /* milliseconds covered by the motion values */
    unsigned char rest[5076];
} KntEvent;

#ifdef __cplusplus
static_assert(sizeof(KntEvent) == 5124);
static_assert(offsetof(KntEvent, buttonLast) == 4);
static_assert(offsetof(KntEvent, buttonReleased) == 16);
static_assert(offsetof(KntEvent, tx) == 20);
static_assert(offsetof(KntEvent, rz) == 40);
static_assert(offsetof(KntEvent, period) == 44);
static_assert(offsetof(KntEvent, rest) == 48);
#else
/* C99 has no static assertion: a negative array size stops the build instead. */
typedef char knt_event_size_check[sizeof(KntEvent) == 5124 ? 1 : -1];
typedef char knt_event_period_check[offsetof(KntEvent, period) == 44 ? 1 : -1];
typedef char knt_event_rest_check[offsetof(KntEvent, rest) == 48 ? 1 : -1];
#endif

#endif /* KINETRA_KNT_EVENT_H */
