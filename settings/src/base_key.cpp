// Direct access to the base key, and the base key path of this process.
#include "regstore.h"
#include "store.h"

using namespace regstore;

// The public root ids are handed to the plat functions unchanged, so they must equal the
// platform's own ids.
static_assert(UD_REG_LOCAL_MACHINE == plat::kRegLocalMachine);
static_assert(UD_REG_CURRENT_USER == plat::kRegCurrentUser);

extern "C" {

// *key is cleared before anything else, so every failure after the null check leaves
// plat::kNoRegKey. On success release() gives ownership to the caller, who must close it.
int32_t UdInitOpenKntKey(UdRegKey root, UdRegKey* key, int32_t readOnly) {
    return guarded(UD_ERROR, [&] {
        if (!key) return UD_BAD_VALUE;
        *key = plat::kNoRegKey;
        plat::UniqueRegKey opened =
            open_base(root, readOnly ? plat::RegAccess::read : plat::RegAccess::full);
        if (!opened.get()) return UD_ERROR;
        *key = opened.release();
        return UD_OK;
    });
}

// reg_create_key writes straight into *key, which was cleared first.
int32_t UdInitCreateKntKey(UdRegKey root, UdRegKey* key) {
    return guarded(UD_ERROR, [&] {
        if (!key) return UD_BAD_VALUE;
        *key = plat::kNoRegKey;
        return plat::reg_create_key(root, base_key(), key) == plat::RegStatus::ok ? UD_OK
                                                                                  : UD_ERROR;
    });
}

int32_t UdInitSetValue(UdRegKey key, const char* name, const char* text) {
    return guarded(UD_ERROR, [&] {
        if (!name || !text) return UD_BAD_VALUE;
        return write_text(key, name, text) ? UD_OK : UD_ERROR;
    });
}

// The suffix is appended with no separator, so the caller supplies any backslash. A path
// set_base_key rejects is reported as UD_BAD_VALUE, not UD_ERROR.
int32_t UdInitSetCurrentApp(const char* suffix) {
    return guarded(UD_ERROR, [&] {
        if (!suffix) return UD_BAD_VALUE;
        return set_base_key(std::string(kDefaultBaseKey) + suffix) ? UD_OK : UD_BAD_VALUE;
    });
}

// A path cut to fit the buffer still comes back zero-terminated, with UD_ERROR (1).
int32_t UdInitGetCurrentApp(char* path, int32_t size) {
    return guarded(UD_ERROR, [&] {
        if (!path || size <= 0) return UD_BAD_VALUE;
        return copy_truncated(base_key(), path, size) ? UD_OK : UD_ERROR;
    });
}

}  // extern "C"
