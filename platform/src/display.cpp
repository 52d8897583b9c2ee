#include "plat/display.h"

#include <cstdio>
#include <cstdlib>

#include "x11_display.h"

namespace plat {

std::optional<int> require_display(std::string_view program_name) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string_view(platform).substr(0, 3) != "xcb")
        return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    const int width = static_cast<int>(program_name.size());
    if (!display || !*display) {
        std::fprintf(stderr,
                     "%.*s: no display: DISPLAY is not set. It is a windowed program; start it "
                     "on the desktop.\n",
                     width, program_name.data());
        return 1;
    }
    if (!detail::XSession()) {
        std::fprintf(stderr,
                     "%.*s: cannot open the display \"%s\" (DISPLAY). It is a windowed "
                     "program; start it on the desktop.\n",
                     width, program_name.data(), display);
        return 1;
    }
    return std::nullopt;
}

}  // namespace plat
