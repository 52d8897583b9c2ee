/*
 * Wraps the settings store calls that the configuration program needs. write_result and
 * save_device hold the machine's base key through a BaseKey for the length of the call, and it is
 * closed when the BaseKey goes out of scope. save_device deletes slot 1 and zeroes the device
 * count before adding, so the store's add call returns slot 1. The locale and home directory go
 * through the store's own getters and setters and never touch the base key.
 */
#include "settings.h"

#include <cstring>

#include "plat/registry.h"
#include "regstore.h"

namespace config {
namespace {

// The machine's base key, opened for writing or created; kNoRegKey on failure.
UdRegKey open_base_key() {
    // The key starts at zero, so a failed open and a failed create both give the value that
    // BaseKey's bool test treats as no key.
    UdRegKey key = 0;
    // Opening comes first, and creating is tried only when opening fails.
    if (UdInitOpenKntKey(UD_REG_LOCAL_MACHINE, &key, 0) == 0) return key;
    if (UdInitCreateKntKey(UD_REG_LOCAL_MACHINE, &key) == 0) return key;
    return 0;
}

// Owns one base key handle and closes it on destruction. Copying is deleted so that two owners
// never close the same handle.
class BaseKey {
  public:
    BaseKey() : key_(open_base_key()) {}
    ~BaseKey() {
        // A zero key means open_base_key failed, so there is nothing to close.
        if (key_) plat::reg_close_key(key_);
    }
    BaseKey(const BaseKey&) = delete;
    BaseKey& operator=(const BaseKey&) = delete;
    // A false key makes write_result do nothing and makes save_device return false.
    explicit operator bool() const { return key_ != 0; }
    UdRegKey get() const { return key_; }

  private:
    UdRegKey key_;
};

}  // namespace

void write_result(Result result) {
    BaseKey key;
    // The value is written as decimal text, so Result::cancelled is stored as "-2".
    if (key)
        UdInitSetValue(key.get(), "ConfigRetVal", std::to_string(static_cast<int>(result)).c_str());
}

bool save_device(const std::string& program_dir, int port_number, const std::string& layer_name,
                 std::int32_t device_type) {
    BaseKey key;
    if (!key) return false;
    std::int32_t count = UdInitGetNumDevices();
    // A stored count outside 1..4 is reset to "0" before anything else is written. The settings
    // test seeds 9 to reach this branch.
    if (count < 1 || count > 4) UdInitSetValue(key.get(), "NumDevices", "0");
    UdInitSetValue(key.get(), "Home Directory", program_dir.c_str());
    // Only the slot-1 key is removed, so other slots such as "Device 2" stay readable afterwards.
    plat::reg_delete_key(key.get(), "Device 1");
    UdInitSetValue(key.get(), "NumDevices", "0");
    // Slot 1 was just freed, so the device lands there unless the store refused to write.
    return UdInitAddDevice(port_number, layer_name.c_str(), device_type) == 1;
}

std::optional<std::string> stored_locale_tag() {
    UdLocaleInfo locale{};
    if (UdInitGetCurrentLocale(&locale) != 0) return std::nullopt;
    // Forcing a NUL into the last byte keeps the string construction inside the buffer even when
    // the store fills the whole buffer.
    locale.tag[sizeof locale.tag - 1] = '\0';
    return std::string(locale.tag);
}

bool store_locale(std::uint32_t number) {
    UdLocaleInfo locale{};
    // Only the number is filled in. The settings test stores 1036 and reads the tag back as
    // "FR_FR".
    locale.number = static_cast<std::int32_t>(number);
    return UdInitSetCurrentLocale(&locale) == 0;
}

std::string home_directory() {
    char home[4096] = {};
    char version[256] = {};
    UdInitGetHomeDir(home, sizeof home, version, sizeof version);  // home alone is enough here
    // Both buffers start zeroed, so a store that writes nothing yields the empty string.
    return home;
}

}  // namespace config
