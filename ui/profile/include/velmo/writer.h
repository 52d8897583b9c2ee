// Writing a profile record as a ".scg" file, in a layout fixed down to blanks and blank lines.
#pragma once

#include <string>

#include "velmo/profile.h"

namespace velmo {

inline constexpr int TL_WRITE_OK = 0;
inline constexpr int TL_WRITE_NO_RECORD = -1;
inline constexpr int TL_WRITE_TOO_OLD = -2;  // version major below 5
inline constexpr int TL_WRITE_CANNOT_CREATE = -3;
inline constexpr int TL_WRITE_FAILED = -4;  // the file could not be written completely

// Sets the record's version to 5.1 and writes it to `path` with CR LF line ends. The text goes
// to a fresh temporary file beside `path` that replaces it only when complete, so a failed save
// leaves the previous file as it was (plat::write_file_atomically: a symbolic link is written
// through to its target and the file keeps its permissions).
int TlWriteConfigFile(TlConfig* record, const std::string& path);

// The file's text with "\n" line ends (the file holds CR LF), without changing the record.
std::string TlFormatConfig(const TlConfig& record);

}  // namespace velmo
