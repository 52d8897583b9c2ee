/* The settings store: every persistent setting of the suite, kept in the registry's machine
 * and user roots under the base key "software\Norvik\Kinetra". Results are 0 for success,
 * 1 for failure (a key or value missing or unreadable), 4 (UD_BAD_VALUE) for a null pointer,
 * a buffer size below 1 or a number out of range, unless a function says otherwise. Numbers
 * are stored as decimal text. Text buffers always come back zero-terminated; a value that
 * does not fit its buffer counts as unreadable and leaves the buffer's default in place. */
#ifndef KNT_REGSTORE_H
#define KNT_REGSTORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UD_REGSTORE_API __attribute__((visibility("default")))

/* Key ids of the platform registry (plat::RegKey); close opened ones with plat::reg_close_key. */
typedef uint32_t UdRegKey;
#define UD_REG_LOCAL_MACHINE 1u
#define UD_REG_CURRENT_USER 2u

/* Locale record, 524 bytes. The name is UTF-8 text. */
typedef struct UdLocaleInfo {
    char name[512]; /* native language name, "Deutsch" */
    char tag[8];    /* "en_us" by default, "DE_DE" when read */
    int32_t number; /* locale number, 1031 */
} UdLocaleInfo;

#define UD_WINDOW_TINY 1
#define UD_WINDOW_SMALL 2
#define UD_WINDOW_LARGE 3

/* Raw access to the base key. The flag asks for read-only access when non-zero. */
UD_REGSTORE_API int32_t UdInitOpenKntKey(UdRegKey root, UdRegKey* key, int32_t readOnly);
UD_REGSTORE_API int32_t UdInitCreateKntKey(UdRegKey root, UdRegKey* key);
UD_REGSTORE_API int32_t UdInitSetValue(UdRegKey key, const char* name, const char* text);

/* Machine settings. */
UD_REGSTORE_API int32_t UdInitSetHomeDir(const char* directory);
UD_REGSTORE_API int32_t UdInitGetHomeDir(char* home, int32_t homeSize, char* version,
                                         int32_t versionSize);
UD_REGSTORE_API int32_t UdInitSetVersion(const char* version);
/* The new slot 1 to 4, or -1 when none is free or the registry fails. */
UD_REGSTORE_API int32_t UdInitAddDevice(int32_t port, const char* text, int32_t type);
UD_REGSTORE_API int32_t UdInitGetNumDevices(void);
UD_REGSTORE_API int32_t UdInitSetDevInfo(int32_t slot, int32_t port, const char* text,
                                         int32_t type);
UD_REGSTORE_API int32_t UdInitGetDevInfo(int32_t slot, int32_t* port, char* text, int32_t size,
                                         int32_t* type);
UD_REGSTORE_API int32_t UdInitSetCurrentLocale(const UdLocaleInfo* locale);
UD_REGSTORE_API int32_t UdInitGetCurrentLocale(UdLocaleInfo* locale);
UD_REGSTORE_API int32_t UdInitClean(void);

/* User settings. The user name arguments must be non-null; they are not stored. */
UD_REGSTORE_API int32_t UdInitSetCurrentConfig(const char* config, const char* user);
UD_REGSTORE_API int32_t UdInitGetCurrentConfig(char* config, int32_t size);
/* Both upper-case the application name in the caller's buffer (ASCII letters only). */
UD_REGSTORE_API int32_t UdInitSetCurrentConfigEx(char* application, const char* config,
                                                 const char* user);
UD_REGSTORE_API int32_t UdInitGetCurrentConfigEx(char* application, char* config, int32_t size);
UD_REGSTORE_API int32_t UdInitSetWndCoordinate(int32_t window, int32_t x, int32_t y);
UD_REGSTORE_API int32_t UdInitGetWndCoordinate(int32_t window, int32_t* x, int32_t* y);
UD_REGSTORE_API int32_t UdInitSetKeepOnTop(int32_t flag);
UD_REGSTORE_API int32_t UdInitGetKeepOnTop(int32_t* flag);
UD_REGSTORE_API int32_t UdInitGetCurrentUser(char* user, int32_t size);

/* The base key of this process: "software\Norvik\Kinetra" followed directly by the suffix
 * (at most 259 characters in all). GetCurrentApp answers 1 when the path had to be cut. */
UD_REGSTORE_API int32_t UdInitSetCurrentApp(const char* suffix);
UD_REGSTORE_API int32_t UdInitGetCurrentApp(char* path, int32_t size);

/* For an uninstaller; the arguments are not read. UninstInitialize stops a running server by
 * running "motiond -shutdown -quiet" from the home directory: 0 once it has ended, -1 when
 * there is no such program or it could not be run or did not end within a minute. */
UD_REGSTORE_API int32_t UninstInitialize(void* unused1, void* unused2, void* unused3);
UD_REGSTORE_API int32_t UninstUnInitialize(void* unused1, void* unused2, void* unused3);

#ifdef __cplusplus
}
static_assert(sizeof(UdLocaleInfo) == 524);
static_assert(offsetof(UdLocaleInfo, tag) == 512);
static_assert(offsetof(UdLocaleInfo, number) == 520);
#endif

#endif
