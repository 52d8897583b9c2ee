// Reading ".scg" profile files into a profile record.
#pragma once

#include <string>
#include <string_view>

#include "velmo/profile.h"
#include "velmo/profile_text.h"

namespace velmo {

// Results of the reader.
inline constexpr int TL_READ_OK = 0;
inline constexpr int TL_READ_NO_RECORD = -1;
inline constexpr int TL_READ_TOO_OLD = -2;
inline constexpr int TL_READ_CANNOT_OPEN = -3;
inline constexpr int TL_READ_BAD_FILE = -4;  // no VERSION, or identification missing/invalid
inline constexpr int TL_READ_NO_MEMORY = -5;
inline constexpr int TL_READ_TOO_NEW = -6;
// Results of TlReadFileKey only (its version rules differ).
inline constexpr int TL_KEY_MISSING = -1;
inline constexpr int TL_KEY_TOO_NEW = -4;
inline constexpr int TL_KEY_NO_VERSION = -6;
inline constexpr int TL_KEY_BAD_VERSION = -7;

// Reads the profile at `path` into `record`. A failure to open or read the file leaves the
// record untouched; any later failure leaves it released (defaults).
int TlReadConfigFile(TlConfig* record, const std::string& path);
// The same on a text already in memory.
int TlReadConfigText(TlConfig* record, std::string_view text);

// Fetches one key from a profile that passes the version check.
int TlReadFileKey(std::string_view key, std::string_view section, const std::string& path,
                  TlValueList& out);
int TlReadKeyFromText(std::string_view key, std::string_view section, std::string_view text,
                      TlValueList& out);

// The meaning of a TlReadConfigFile result, for people.
const char* TlReadResultText(int result);

// Number scanning as the file format does it, independent of the process locale.
bool TlScanFloat(std::string_view item, float& out);  // finite values only
bool TlScanInt(std::string_view item, std::int32_t& out);

// Profiles are a few tens of kilobytes; a larger file is refused before it is read, since the
// reader's index takes many times the file's size.
inline constexpr std::size_t TL_MAX_PROFILE_SIZE = 1024 * 1024;

// Reads a whole regular file of at most TL_MAX_PROFILE_SIZE bytes; false when it cannot be
// opened or read, is not a regular file (a FIFO, a device) or is larger.
bool TlLoadFile(const std::string& path, std::string& text);

}  // namespace velmo
