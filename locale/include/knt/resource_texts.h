// What a locale resource library exports: its numbered texts. Each locale folder holds one
// library per program ("motiond.so", ...) built from a table of (number, text) pairs.
#pragma once

#include <cstdint>
#include <utility>

// The text with that number in UTF-8, or nullptr when the library has none.
extern "C" using KntResourceTextFn = const char* (*)(std::int32_t number);
inline constexpr const char* kKntResourceTextExport = "KntResourceText";

struct KntTextEntry {
    std::int32_t number;
    const char* text;
};

// Defines the export over a table of entries; used once per resource library.
#define KNT_DEFINE_RESOURCE_TEXTS(table)                                                   \
    extern "C" __attribute__((visibility("default"))) const char* KntResourceText(        \
        std::int32_t number) {                                                             \
        for (const KntTextEntry& entry : table)                                            \
            if (entry.number == number) return entry.text;                                 \
        return nullptr;                                                                    \
    }
