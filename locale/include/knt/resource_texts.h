// What a locale resource library exports: its numbered texts, and numbered data (forms,
// menus, icons) for programs with windows. Each locale folder holds one
// library per program ("motiond.so", ...) built from a table of (number, text) pairs.
#pragma once

#include <cstdint>
#include <utility>

// The text with that number in UTF-8, or nullptr when the library has none.
extern "C" using KntResourceTextFn = const char * (*)(std::int32_t number);
inline constexpr const char* kKntResourceTextExport = "KntResourceText";

struct KntTextEntry {
    std::int32_t number;
    const char* text;
};

// Defines the export over a table of entries; used once per resource library.
#define KNT_DEFINE_RESOURCE_TEXTS(table)                                           \
    extern "C" __attribute__((visibility("default"))) const char* KntResourceText( \
        std::int32_t number) {                                                     \
        for (const KntTextEntry& entry : table)                                    \
            if (entry.number == number) return entry.text;                         \
        return nullptr;                                                            \
    }

// Numbered data: the bytes of resource `number` and their count, or nullptr.
extern "C" using KntResourceDataFn =
    const unsigned char * (*)(std::int32_t number, std::uint32_t* size);
inline constexpr const char* kKntResourceDataExport = "KntResourceData";

struct KntDataEntry {
    std::int32_t number;
    const unsigned char* bytes;
    std::uint32_t size;
};

#define KNT_DEFINE_RESOURCE_DATA(table)                                                     \
    extern "C" __attribute__((visibility("default"))) const unsigned char* KntResourceData( \
        std::int32_t number, std::uint32_t* size) {                                         \
        for (const KntDataEntry& entry : table)                                             \
            if (entry.number == number) {                                                   \
                if (size) *size = entry.size;                                               \
                return entry.bytes;                                                         \
            }                                                                               \
        return nullptr;                                                                     \
    }
