/* The Magellan window-message protocol: the driver's hidden window, the message names, the
 * commands an application sends, and how motion travels packed in the two message words.
 * Plain C, shared by the driver's transport and by C clients. */
#ifndef KINETRA_MAGELLAN_PROTOCOL_H
#define KINETRA_MAGELLAN_PROTOCOL_H

#include <stdint.h>

#define MAGELLAN_WINDOW_CLASS "MAGELLAN_3D_CONTROLLER"
#define MAGELLAN_WINDOW_TITLE "Magellan 3D Controller"

/* Registered message names. */
#define MAGELLAN_COMMAND_MESSAGE "CommandEvent"   /* application -> hidden window */
#define MAGELLAN_MOTION_MESSAGE "MotionEvent"     /* driver -> application */
#define MAGELLAN_PRESS_MESSAGE "ButtonPressEvent" /* wparam = lparam = button number */
#define MAGELLAN_RELEASE_MESSAGE "ReleaseEvent"   /* wparam = lparam = button number */

/* Commands, in the wparam of the command message. */
enum {
    MAGELLAN_COMMAND_ANNOUNCE = 27695, /* lparam: the application's window */
    MAGELLAN_COMMAND_BEEP = 27697,
    MAGELLAN_COMMAND_STARTED = 27698
};

/* A conversion that C and C++ (built with -Wold-style-cast) both accept. */
#ifdef __cplusplus
#define MAGELLAN_AS(type, value) static_cast<type>(value)
#else
#define MAGELLAN_AS(type, value) ((type)(value))
#endif

/* The low `bits` bits of `value` as a two's complement number. */
static inline int32_t magellan_field(uint32_t value, int bits) {
    const uint32_t sign = MAGELLAN_AS(uint32_t, 1) << (bits - 1);
    value &= (MAGELLAN_AS(uint32_t, 1) << bits) - 1u;
    return MAGELLAN_AS(int32_t, value ^ sign) - MAGELLAN_AS(int32_t, sign);
}

/* A motion word: x in bits 0-10, y in bits 11-21, z in bits 22-31 (wparam translations,
 * lparam rotations). */
static inline void magellan_unpack(uint32_t word, int32_t* x, int32_t* y, int32_t* z) {
    *x = magellan_field(word, 11);
    *y = magellan_field(word >> 11, 11);
    *z = magellan_field(word >> 22, 10);
}

#endif /* KINETRA_MAGELLAN_PROTOCOL_H */
