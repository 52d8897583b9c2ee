// The X client libraries, loaded the first time a display is used. Most processes of the suite
// never talk to X (a server started only to stop another, clients without a display), and
// loading the nine libraries behind Xlib was most of their start-up.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>

namespace plat::detail {

struct X11Library {
    // libX11
    decltype(&::XOpenDisplay) XOpenDisplay;
    decltype(&::XCloseDisplay) XCloseDisplay;
    decltype(&::XSetErrorHandler) XSetErrorHandler;
    decltype(&::XSetIOErrorHandler) XSetIOErrorHandler;
    decltype(&::XSetIOErrorExitHandler) XSetIOErrorExitHandler;
    decltype(&::XEventsQueued) XEventsQueued;
    decltype(&::XNextEvent) XNextEvent;
    decltype(&::XRefreshKeyboardMapping) XRefreshKeyboardMapping;
    decltype(&::XSync) XSync;
    decltype(&::XFree) XFree;
    decltype(&::XInternAtom) XInternAtom;
    decltype(&::XGetWindowProperty) XGetWindowProperty;
    decltype(&::XQueryTree) XQueryTree;
    decltype(&::XSelectInput) XSelectInput;
    decltype(&::XGetInputFocus) XGetInputFocus;
    decltype(&::XKeysymToKeycode) XKeysymToKeycode;
    decltype(&::XkbKeycodeToKeysym) XkbKeycodeToKeysym;
    // libXtst
    decltype(&::XTestQueryExtension) XTestQueryExtension;
    decltype(&::XTestFakeKeyEvent) XTestFakeKeyEvent;
    // libXRes
    decltype(&::XResQueryExtension) XResQueryExtension;
    decltype(&::XResQueryClientIds) XResQueryClientIds;
    decltype(&::XResGetClientPid) XResGetClientPid;
    decltype(&::XResClientIdsDestroy) XResClientIdsDestroy;
};

// The libraries' functions, loaded once and kept for the life of the process; nullptr when a
// library or a function is missing (said once on standard error).
const X11Library* x11_library();

}  // namespace plat::detail
