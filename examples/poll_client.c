/* A client of the driver without any window or toolkit: it waits for the connection's
 * descriptor with poll(2) and prints every event, one line each:
 *   ready
 *   motion <tx> <ty> <tz> <rx> <ry> <rz> <period>
 *   button <current mask> <pressed mask> <released mask>
 *   zero <period>        event <type>
 *   driver stopped       driver back
 * When the driver stops the connection stays open: the library opens it again when a driver
 * serves again, and the events go on. It ends after COUNT events (when given); status 3 when
 * no driver runs at the start, 2 on another failure.
 * Build: cc poll_client.c $(pkg-config --cflags --libs mxappdll) */
#include <errno.h>
#include <mxappdll.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void print_event(const MxEvent* e) {
    switch (e->type) {
        case MX_MOTION_EVENT:
            printf("motion %d %d %d %d %d %d %d\n", (int)e->tx, (int)e->ty, (int)e->tz, (int)e->rx,
                   (int)e->ry, (int)e->rz, (int)e->period);
            break;
        case MX_BUTTON_EVENT:
            printf("button 0x%x 0x%x 0x%x\n", (unsigned)e->buttonCurrent,
                   (unsigned)e->buttonPressed, (unsigned)e->buttonReleased);
            break;
        case MX_ZERO_EVENT:
            printf("zero %d\n", (int)e->period);
            break;
        default:
            printf("event %d\n", (int)e->type);
            break;
    }
    fflush(stdout);
}

static int fail(const char* what, int32_t status) {
    fprintf(stderr, "poll_client: %s: %s (%d)\n", what, KntErrorString(status), (int)status);
    return status == MX_NO_DRIVER ? 3 : 2;
}

int main(int argc, char** argv) {
    long count = argc > 1 ? strtol(argv[1], NULL, 10) : -1;
    MxOpenData open;
    MxEvent event;
    struct pollfd ready;
    MxHandle handle;
    int32_t status = MxInitialize();
    if (status != MX_OK) return fail("MxInitialize", status);
    MxOpenWinInit(&open, 0); /* no window: the library keeps the endpoint */
    handle = MxOpen("poll_client", -1, 0, 1, &open);
    if (handle == 0) return fail("MxOpen", KntErrorVal);
    MxGrabDevice(handle, 0); /* served while no other connected program is in front */
    ready.fd = MxEventFd(handle);
    ready.events = POLLIN;
    puts("ready");
    fflush(stdout);
    while (count != 0) {
        if (poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) continue;
            fprintf(stderr, "poll_client: poll: %s\n", strerror(errno));
            return 2;
        }
        while (count != 0 && (status = MxNextEvent(handle, &event)) != MX_OK) {
            if (status == MX_IS_EVENT) {
                print_event(&event);
                if (count > 0) --count;
            } else if (status == MX_NO_DRIVER || status == MX_DRIVER_BACK) {
                puts(status == MX_NO_DRIVER ? "driver stopped" : "driver back");
                fflush(stdout);
            } else {
                return fail("MxNextEvent", status);
            }
        }
    }
    MxClose(handle);
    MxTerminate();
    return 0;
}
