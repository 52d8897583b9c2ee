/* A third-party program in plain C, built only from the installed header and pkg-config file.
 * Without a driver running it must be told so, the library's pure helpers must work, and bad
 * handles are told. */
#include <mxappdll.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "installed_client: %s\n", what);
        ++failures;
    }
}

int main(void) {
    MxEvent event;
    MxOpenData open;
    MxLibraryInfo info;
    check(sizeof(MxEvent) == 5124, "the event record is 5124 bytes");
    check(MxInitialize() == MX_NO_DRIVER, "MxInitialize reports that no driver runs");
    check(KntErrorVal == MX_NO_DRIVER, "KntErrorVal holds the last status");
    check(KntErrorString(MX_NO_DRIVER) != NULL && strlen(KntErrorString(MX_NO_DRIVER)) > 0,
          "the status has a text");
    MxOpenWinInit(&open, 1);
    check(MxOpen("client", -1, 0, 1, &open) == 0, "MxOpen fails without a driver");
    memset(&event, 0, sizeof event);
    event.type = MX_BUTTON_EVENT;
    event.buttonPressed = 0x4;
    check(MxButtonPressed(&event) == 2, "MxButtonPressed names the lowest button that went down");
    check(MxButtonReleased(&event) == -1, "MxButtonReleased answers -1 when none went up");
    check(MxGetLibraryInfo(&info) == MX_OK && info.major > 0, "the library tells its version");
    check(MxEventFd(0) == -1 && KntErrorVal == MX_BAD_HANDLE, "MxEventFd refuses a bad handle");
    check(MxNextEvent(7, &event) == MX_BAD_HANDLE, "MxNextEvent refuses a bad handle");
    check(strlen(KntErrorString(MX_NO_CONNECTION)) > 0, "a full driver has a text");
    MxTerminate();
    if (failures == 0) puts("ok");
    return failures == 0 ? 0 : 1;
}
