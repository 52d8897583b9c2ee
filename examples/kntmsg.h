/* kntmsg: the suite's window messages for programs written in C. A window here is an
 * invisible message endpoint known to every process of the user by a 32-bit id; registered
 * message names give the same number in every process. */
#ifndef KNTMSG_H
#define KNTMSG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t knt_window; /* 0 is no window */

typedef struct {
    knt_window window;
    uint32_t message;
    uint32_t wparam;
    uint32_t lparam;
} knt_message;

/* The number of a registered message name; 0 on failure. */
uint32_t knt_register_message(const char* name);

/* A window of the calling thread; messages posted to it come back from knt_get_message. */
knt_window knt_create_window(const char* class_name, const char* title);
void knt_destroy_window(knt_window window);

/* The oldest live window of a class; 0 when there is none. */
knt_window knt_find_window(const char* class_name);

/* Queues a message for a window of any process of the user; 1 when queued, 0 when not. */
int knt_post_message(knt_window window, uint32_t message, uint32_t wparam, uint32_t lparam);

/* Waits at most timeout_ms (-1: no limit) for the next message of the calling thread:
 * 1 with *out filled, 0 when the time ran out, -1 when the thread's loop has ended (its window
 * was closed) or waiting failed. */
int knt_get_message(knt_message* out, int timeout_ms);

#ifdef __cplusplus
}
#endif

#endif
