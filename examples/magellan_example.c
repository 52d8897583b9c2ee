/* A Magellan client in C: finds the driver's hidden window, announces its own window, then
 * prints every motion and button message it receives, one line each:
 *   ready <window> <X window, 0 without a display>
 *   motion <tx> <ty> <tz> <rx> <ry> <rz>
 *   press <button>        release <button>
 * It ends when its window is closed (or after -t seconds without any message).
 *
 * The driver serves the program whose X window is in front, so on a display the example also
 * shows a small X window of its own, marked with its process id as toolkits do. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kntmsg.h"
#include "magellan/protocol.h"

/* A window the user can bring to the front; NULL without a display. */
static Display* show_x_window(Window* shown) {
    Display* display = XOpenDisplay(NULL);
    Window window;
    unsigned long pid = (unsigned long)getpid();
    *shown = 0;
    if (!display) return NULL;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 240, 80, 0, 0,
                                 WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "Magellan Example");
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char*)&pid, 1);
    XMapWindow(display, window);
    XSync(display, False);
    *shown = window;
    return display;
}

int main(int argc, char** argv) {
    int idle_seconds = -1, beep = 0, i;
    uint32_t command, motion, press, release;
    knt_window self, driver = 0;
    knt_message m;
    Display* display;
    Window x_window;

    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-t") == 0 && i + 1 < argc)
            idle_seconds = atoi(argv[++i]);
        else if (strcmp(argv[i], "-beep") == 0)
            beep = 1;
    }

    command = knt_register_message(MAGELLAN_COMMAND_MESSAGE);
    motion = knt_register_message(MAGELLAN_MOTION_MESSAGE);
    press = knt_register_message(MAGELLAN_PRESS_MESSAGE);
    release = knt_register_message(MAGELLAN_RELEASE_MESSAGE);
    self = knt_create_window("Magellan Example", "Magellan Example");
    if (!command || !motion || !press || !release || !self) {
        fprintf(stderr, "cannot set up window messages\n");
        return 1;
    }

    /* The driver may still be starting: look for its window for up to ten seconds. */
    for (i = 0; i < 100 && !driver; ++i) {
        driver = knt_find_window(MAGELLAN_WINDOW_CLASS);
        if (!driver) knt_get_message(&m, 100);
    }
    if (!driver) {
        fprintf(stderr, "no driver is running\n");
        return 2;
    }
    knt_post_message(driver, command, MAGELLAN_COMMAND_STARTED, 0);
    if (!knt_post_message(driver, command, MAGELLAN_COMMAND_ANNOUNCE, self)) {
        fprintf(stderr, "cannot reach the driver\n");
        return 2;
    }
    if (beep) knt_post_message(driver, command, MAGELLAN_COMMAND_BEEP, 0);
    display = show_x_window(&x_window);
    printf("ready %u %lu\n", (unsigned)self, (unsigned long)x_window);
    fflush(stdout);

    for (;;) {
        int got = knt_get_message(&m, idle_seconds < 0 ? -1 : idle_seconds * 1000);
        if (got <= 0) break;
        if (m.message == motion) {
            int32_t tx, ty, tz, rx, ry, rz;
            magellan_unpack(m.wparam, &tx, &ty, &tz);
            magellan_unpack(m.lparam, &rx, &ry, &rz);
            printf("motion %d %d %d %d %d %d\n", (int)tx, (int)ty, (int)tz, (int)rx, (int)ry,
                   (int)rz);
        } else if (m.message == press) {
            printf("press %u\n", (unsigned)m.wparam);
        } else if (m.message == release) {
            printf("release %u\n", (unsigned)m.wparam);
        }
        fflush(stdout);
    }
    knt_destroy_window(self);
    if (display) XCloseDisplay(display);
    return 0;
}
