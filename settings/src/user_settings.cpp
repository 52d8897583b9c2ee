// Settings of the user root: configuration files, panel windows, the user's name.
#include "regstore.h"
#include "store.h"

using namespace regstore;

namespace {

struct WindowValues {
    const char* x;
    const char* y;
};

// Maps the three UD_WINDOW_* codes to their X and Y value names. Any other code gives nullopt, so
// callers return UD_BAD_VALUE before opening a key.
std::optional<WindowValues> window_values(int32_t window) {
    switch (window) {
        case UD_WINDOW_TINY:
            return WindowValues{"Tiny Window X", "Tiny Window Y"};
        case UD_WINDOW_SMALL:
            return WindowValues{"Small Window X", "Small Window Y"};
        case UD_WINDOW_LARGE:
            return WindowValues{"Large Window X", "Large Window Y"};
        default:
            return std::nullopt;
    }
}

}  // namespace

extern "C" {

int32_t UdInitSetCurrentConfig(const char* config, const char* user) {
    return guarded(UD_ERROR, [&] {
        // user is checked for null but is not stored.
        if (!config || !user) return UD_BAD_VALUE;
        auto base = open_or_create_base(plat::kRegCurrentUser);
        return write_text(base.get(), "Config", config) ? UD_OK : UD_ERROR;
    });
}

int32_t UdInitGetCurrentConfig(char* config, int32_t size) {
    return guarded(UD_ERROR, [&] {
        if (!config || size <= 0) return UD_BAD_VALUE;
        // The default is written first, so a caller that gets UD_ERROR from a failed copy_out
        // still holds the default or its truncated prefix. copy_out leaves the buffer unchanged
        // when it fails.
        copy_truncated("any.scg", config, size);
        plat::RegStatus status{};
        auto base = open_base(plat::kRegCurrentUser, plat::RegAccess::read, &status);
        // Only not_found counts as "nothing stored". A base key that exists without a Config value
        // goes on to the read and yields UD_ERROR.
        if (status == plat::RegStatus::not_found) return UD_OK;  // nothing stored: the default
        const auto text = read_text(base.get(), "Config");
        return text && copy_out(*text, config, size) ? UD_OK : UD_ERROR;
    });
}

int32_t UdInitSetCurrentConfigEx(char* application, const char* config, const char* user) {
    return guarded(UD_ERROR, [&] {
        if (!application || !config || !user) return UD_BAD_VALUE;
        // The name is upper-cased in the caller's own buffer before it becomes the value name.
        // ASCII case in application names therefore never distinguishes entries, and the caller
        // sees its buffer changed.
        upper_case(application);
        auto base = open_or_create_base(plat::kRegCurrentUser);
        auto applications = create_sub(base.get(), "Applications");
        return write_text(applications.get(), application, config) ? UD_OK : UD_ERROR;
    });
}

int32_t UdInitGetCurrentConfigEx(char* application, char* config, int32_t size) {
    return guarded(UD_ERROR, [&] {
        if (!application || !config || size <= 0) return UD_BAD_VALUE;
        upper_case(application);
        auto base = open_base(plat::kRegCurrentUser, plat::RegAccess::read);
        auto applications = open_sub(base.get(), "Applications", plat::RegAccess::read);
        const auto text = read_text(applications.get(), application);
        return text && copy_out(*text, config, size) ? UD_OK : UD_ERROR;
    });
}

// Both coordinates are written even when the first write fails. UD_OK is returned only when both
// succeed.
int32_t UdInitSetWndCoordinate(int32_t window, int32_t x, int32_t y) {
    return guarded(UD_ERROR, [&] {
        const auto names = window_values(window);
        if (!names) return UD_BAD_VALUE;
        auto base = open_or_create_base(plat::kRegCurrentUser);
        const bool x_written = write_int(base.get(), names->x, x);
        const bool y_written = write_int(base.get(), names->y, y);
        return x_written && y_written ? UD_OK : UD_ERROR;
    });
}

int32_t UdInitGetWndCoordinate(int32_t window, int32_t* x, int32_t* y) {
    return guarded(UD_ERROR, [&] {
        const auto names = window_values(window);
        if (!names || !x || !y) return UD_BAD_VALUE;
        auto base = open_base(plat::kRegCurrentUser, plat::RegAccess::read);
        const auto x_value = read_int(base.get(), names->x);
        const auto y_value = read_int(base.get(), names->y);
        // Each output is set only when its own value parsed. One coordinate can therefore be
        // updated while the call still returns UD_ERROR.
        if (x_value) *x = *x_value;
        if (y_value) *y = *y_value;
        return x_value && y_value ? UD_OK : UD_ERROR;
    });
}

int32_t UdInitSetKeepOnTop(int32_t flag) {
    return guarded(UD_ERROR, [&] {
        auto base = open_or_create_base(plat::kRegCurrentUser);
        // Any nonzero flag is stored as 1; for example, 5 is stored as 1.
        return write_int(base.get(), "Keep On Top", flag ? 1 : 0) ? UD_OK : UD_ERROR;
    });
}

int32_t UdInitGetKeepOnTop(int32_t* flag) {
    return guarded(UD_ERROR, [&] {
        if (!flag) return UD_BAD_VALUE;
        auto base = open_base(plat::kRegCurrentUser, plat::RegAccess::read);
        const auto value = read_int(base.get(), "Keep On Top");
        // On failure *flag is left as it was. On success the stored number is returned as read,
        // without being reduced to 0 or 1.
        if (!value) return UD_ERROR;
        *flag = *value;
        return UD_OK;
    });
}

int32_t UdInitGetCurrentUser(char* user, int32_t size) {
    return guarded(UD_ERROR, [&] {
        if (!user || size <= 0) return UD_BAD_VALUE;
        // "none" is written first as the fallback. A 2-byte buffer gets "n", and a failed or empty
        // lookup leaves it there.
        copy_truncated("none", user, size);
        const std::string name = plat::current_user_name();
        return !name.empty() && copy_out(name, user, size) ? UD_OK : UD_ERROR;
    });
}

}  // extern "C"
