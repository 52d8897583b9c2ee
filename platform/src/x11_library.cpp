#include "x11_library.h"

#include <cstdio>
#include <memory>
#include <string>

#include "plat/library.h"

namespace plat::detail {
namespace {

struct Loaded {
    Library x11, xtst, xres;
    X11Library functions{};
};

template <typename Function>
bool bind(const Library& library, const char* name, Function& slot, std::string& missing) {
    slot = library.function<Function>(name);
    if (!slot && missing.empty()) missing = library.path() + ": no " + name;
    return slot != nullptr;
}

std::unique_ptr<Loaded> load() {
    auto loaded = std::make_unique<Loaded>();
    std::string error;
    // The sonames, not the development links: only the run-time packages are installed.
    loaded->x11 = Library::load("libX11.so.6", &error);
    if (loaded->x11) loaded->xtst = Library::load("libXtst.so.6", &error);
    if (loaded->xtst) loaded->xres = Library::load("libXRes.so.1", &error);
    if (!loaded->xres) {
        std::fprintf(stderr, "kntplatform: the X libraries cannot be loaded: %s\n", error.c_str());
        return nullptr;
    }
    X11Library& f = loaded->functions;
    const Library &x11 = loaded->x11, &xtst = loaded->xtst, &xres = loaded->xres;
#define KNT_BIND(library, name) bind(library, #name, f.name, error)
    bool ok = KNT_BIND(x11, XOpenDisplay) && KNT_BIND(x11, XCloseDisplay) &&
              KNT_BIND(x11, XSetErrorHandler) && KNT_BIND(x11, XSetIOErrorHandler) &&
              KNT_BIND(x11, XSetIOErrorExitHandler) && KNT_BIND(x11, XEventsQueued) &&
              KNT_BIND(x11, XNextEvent) && KNT_BIND(x11, XRefreshKeyboardMapping) &&
              KNT_BIND(x11, XSync) && KNT_BIND(x11, XFree) && KNT_BIND(x11, XInternAtom) &&
              KNT_BIND(x11, XGetWindowProperty) && KNT_BIND(x11, XQueryTree) &&
              KNT_BIND(x11, XSelectInput) && KNT_BIND(x11, XGetInputFocus) &&
              KNT_BIND(x11, XKeysymToKeycode) && KNT_BIND(x11, XkbKeycodeToKeysym) &&
              KNT_BIND(xtst, XTestQueryExtension) && KNT_BIND(xtst, XTestFakeKeyEvent) &&
              KNT_BIND(xres, XResQueryExtension) && KNT_BIND(xres, XResQueryClientIds) &&
              KNT_BIND(xres, XResGetClientPid) && KNT_BIND(xres, XResClientIdsDestroy);
#undef KNT_BIND
    if (!ok) {
        std::fprintf(stderr, "kntplatform: the X libraries are incomplete: %s\n", error.c_str());
        return nullptr;
    }
    return loaded;
}

}  // namespace

const X11Library* x11_library() {
    // Never unloaded: Xlib keeps handlers and connections that outlive any caller.
    static const Loaded* loaded = load().release();
    return loaded ? &loaded->functions : nullptr;
}

}  // namespace plat::detail
