// Settings of the machine root: installation, devices, locale.
#include <cstring>
#include <string>

#include "plat/locale.h"
#include "regstore.h"
#include "store.h"

using namespace regstore;

namespace {

// The slots UdInitAddDevice searches are 1 to 4.
constexpr int32_t kMaxDevices = 4;

// Slot 3 gives "Device 3".
std::string device_key(int32_t slot) {
    return "Device " + std::to_string(slot);
}

// The number after the first three characters of "COM2:"; a trailing ':' is allowed.
std::optional<int32_t> parse_port(std::string_view text) {
    // At least "COM" and one digit are needed, which also keeps text.back() below off an empty
    // view.
    if (text.size() < 4) return std::nullopt;
    text.remove_prefix(3);
    if (text.back() == ':') text.remove_suffix(1);
    // "COM12:" becomes "12:", then "12", then 12. A port below 1, such as "COM0", is rejected.
    auto port = parse_int(text);
    if (port && *port < 1) return std::nullopt;
    return port;
}

// The three values of a device slot, in the key "Device <slot>" below `base`.
bool write_device(plat::RegKey base, int32_t slot, int32_t port, const char* text, int32_t type) {
    // Writing stops at the first value that fails. The port is stored as "COM<n>:", the form
    // parse_port reads back.
    auto device = create_sub(base, device_key(slot));
    return write_text(device.get(), "Comm Port", "COM" + std::to_string(port) + ":") &&
           write_text(device.get(), "Device String", text) &&
           write_int(device.get(), "Device Type", type);
}

}  // namespace

extern "C" {

int32_t UdInitSetHomeDir(const char* directory) {
    return guarded(UD_ERROR, [&] {
        if (!directory) return UD_BAD_VALUE;
        auto base = open_or_create_base(plat::kRegLocalMachine);
        return write_text(base.get(), "Home Directory", directory) ? UD_OK : UD_ERROR;
    });
}

// Both buffers are emptied first, and both values are read even when one fails; success needs
// both.
int32_t UdInitGetHomeDir(char* home, int32_t homeSize, char* version, int32_t versionSize) {
    return guarded(UD_ERROR, [&] {
        if (!home || !version || homeSize <= 0 || versionSize <= 0) return UD_BAD_VALUE;
        home[0] = '\0';
        version[0] = '\0';
        auto base = open_base(plat::kRegLocalMachine, plat::RegAccess::read);
        const auto home_text = read_text(base.get(), "Home Directory");
        const auto version_text = read_text(base.get(), "Version");
        const bool home_read = home_text && copy_out(*home_text, home, homeSize);
        const bool version_read = version_text && copy_out(*version_text, version, versionSize);
        return home_read && version_read ? UD_OK : UD_ERROR;
    });
}

int32_t UdInitSetVersion(const char* version) {
    return guarded(UD_ERROR, [&] {
        if (!version) return UD_BAD_VALUE;
        auto base = open_or_create_base(plat::kRegLocalMachine);
        return write_text(base.get(), "Version", version) ? UD_OK : UD_ERROR;
    });
}

// The first slot whose key is missing is taken, and any error other than not_found aborts with -1.
// NumDevices becomes the new slot number: with slots 1 and 3 filled, slot 2 is taken and
// NumDevices is written as 2.
int32_t UdInitAddDevice(int32_t port, const char* text, int32_t type) {
    return guarded(-1, [&]() -> int32_t {
        if (port <= 0 || !text) return UD_BAD_VALUE;
        auto base = open_or_create_base(plat::kRegLocalMachine);
        if (!base.get()) return -1;
        int32_t slot = 0;
        for (int32_t n = 1; n <= kMaxDevices && slot == 0; ++n) {
            plat::UniqueRegKey existing;
            const auto status = plat::reg_open_key(base.get(), device_key(n), plat::RegAccess::read,
                                                   existing.out());
            if (status == plat::RegStatus::not_found)
                slot = n;
            else if (status != plat::RegStatus::ok)
                return -1;
        }
        if (slot == 0) return -1;
        if (!write_int(base.get(), "NumDevices", slot)) return -1;
        return write_device(base.get(), slot, port, text, type) ? slot : -1;
    });
}

// guarded's fallback and a missing or unreadable value both give 0.
int32_t UdInitGetNumDevices(void) {
    return guarded(0, [&] {
        auto base = open_base(plat::kRegLocalMachine, plat::RegAccess::read);
        return read_int(base.get(), "NumDevices").value_or(0);
    });
}

// Any slot from 1 up is written, including slots above 4; NumDevices is left as it is.
int32_t UdInitSetDevInfo(int32_t slot, int32_t port, const char* text, int32_t type) {
    return guarded(UD_ERROR, [&] {
        if (slot < 1 || port < 1 || !text) return UD_BAD_VALUE;
        auto base = open_or_create_base(plat::kRegLocalMachine);
        return write_device(base.get(), slot, port, text, type) ? UD_OK : UD_ERROR;
    });
}

// The outputs get defaults first (port 0, type 0, "Unknown"), so any value that cannot be read
// leaves its default. The three values are read independently, and UD_OK needs all three.
int32_t UdInitGetDevInfo(int32_t slot, int32_t* port, char* text, int32_t size, int32_t* type) {
    return guarded(UD_ERROR, [&] {
        if (slot < 1 || !port || !text || !type || size <= 0) return UD_BAD_VALUE;
        *port = 0;
        *type = 0;
        copy_truncated("Unknown", text, size);
        auto base = open_base(plat::kRegLocalMachine, plat::RegAccess::read);
        auto device = open_sub(base.get(), device_key(slot), plat::RegAccess::read);
        const auto port_text = read_text(device.get(), "Comm Port");
        const auto port_value = port_text ? parse_port(*port_text) : std::nullopt;
        if (port_value) *port = *port_value;
        const auto description = read_text(device.get(), "Device String");
        const bool text_read = description && copy_out(*description, text, size);
        const auto type_value = read_int(device.get(), "Device Type");
        if (type_value) *type = *type_value;
        return port_value && text_read && type_value ? UD_OK : UD_ERROR;
    });
}

int32_t UdInitSetCurrentLocale(const UdLocaleInfo* locale) {
    return guarded(UD_ERROR, [&] {
        if (!locale) return UD_BAD_VALUE;
        auto base = open_or_create_base(plat::kRegLocalMachine);
        // Only the number is stored; name and tag are looked up from the locale table when read.
        return write_int(base.get(), "CurrentLocale", locale->number) ? UD_OK : UD_ERROR;
    });
}

// The defaults are the name "Unknown", the tag "en_us" and the number -1. A number of 0 or below
// is not looked up.
int32_t UdInitGetCurrentLocale(UdLocaleInfo* locale) {
    return guarded(UD_ERROR, [&] {
        if (!locale) return UD_BAD_VALUE;
        std::memset(locale, 0, sizeof *locale);
        copy_truncated("Unknown", locale->name, sizeof locale->name);
        copy_truncated("en_us", locale->tag, sizeof locale->tag);
        locale->number = -1;
        auto base = open_base(plat::kRegLocalMachine, plat::RegAccess::read);
        const auto number = read_int(base.get(), "CurrentLocale");
        // A number the locale table does not know is as good as none: the tag must name a
        // locale folder.
        const plat::LocaleInfo* info =
            number && *number > 0 ? plat::find_locale(static_cast<uint32_t>(*number)) : nullptr;
        if (!info) return UD_ERROR;
        locale->number = *number;
        copy_truncated(info->native_language, locale->name, sizeof locale->name);
        std::string tag(info->tag);
        // The table's tag is upper-cased on a copy, so "de_de" comes back as "DE_DE".
        upper_case(tag.data());
        copy_truncated(tag, locale->tag, sizeof locale->tag);
        return UD_OK;
    });
}

// The path is captured before the key is opened. A base key that cannot be opened counts as
// already clean.
int32_t UdInitClean(void) {
    return guarded(UD_ERROR, [&] {
        const std::string path = base_key();
        auto base = open_base(plat::kRegLocalMachine, plat::RegAccess::full);
        if (!base.get()) return UD_OK;
        if (!delete_subkeys(base.get())) return UD_ERROR;
        // The handle is closed before its own key is deleted.
        base.reset();
        if (plat::reg_delete_key(plat::kRegLocalMachine, path) != plat::RegStatus::ok)
            return UD_ERROR;
        // After the base key, its parent is deleted too: "software\Norvik\Kinetra" leaves
        // "software\Norvik" to remove. A path without a backslash has no parent and gives
        // UD_ERROR.
        const auto slash = path.rfind('\\');
        if (slash == std::string::npos) return UD_ERROR;
        return plat::reg_delete_key(plat::kRegLocalMachine, path.substr(0, slash)) ==
                       plat::RegStatus::ok
                   ? UD_OK
                   : UD_ERROR;
    });
}

}  // extern "C"
