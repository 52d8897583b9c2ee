/*
 * Formats a TlConfig as profile text that the reader parses back. Writer adds to out_ in a fixed
 * order: VERSION, IDENTIFICATION, CONFIGURATION, TUNING, then every section marked present. Free
 * text is quoted and escaped so the reader restores it with its case. Function names and keywords
 * are written bare, which the reader upper-cases. Numbers go through std::to_chars, so the output
 * does not depend on the locale. TlWriteConfigFile stamps version 5.1, converts newlines to CRLF
 * and writes the file atomically, mapping platform status codes to write results.
 */
#include "velmo/writer.h"

#include <charconv>
#include <new>

#include "plat/atomic_file.h"
#include "profile_keys.h"
#include "velmo/keys.h"

namespace velmo {
namespace {

// Formatting independent of the process locale, matching printf's "%.Nf".
std::string fixed(float v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}
std::string f2(float v) {
    return fixed(v, 2);
}
std::string f6(float v) {
    return fixed(v, 6);
}

bool is_special(char c) {
    // These characters would otherwise end an item or a row, or mark quotes. finish_item drops the
    // backslash again on reading.
    return c == '"' || c == ',' || c == '\\' || c == '[' || c == ']' || c == '{' || c == '}';
}

std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (is_special(c)) out += '\\';
        out += c;
    }
    return out;
}

std::string quoted(const std::string& text) {
    return "\"" + escaped(text) + "\"";
}

const char* on_off(std::uint32_t bits, int bit) {
    // " ON" is padded to the width of "OFF". The reader trims it back to "ON".
    return (bits >> bit) & 1u ? " ON" : "OFF";
}

template <std::size_t N>
const char* word(const char* const (&words)[N], std::int32_t index) {
    // An index out of range yields an empty word.
    return index >= 0 && static_cast<std::size_t>(index) < N ? words[index] : "";
}

class Writer {
  public:
    explicit Writer(const TlConfig& c) : c_(c) {}
    std::string run();

  private:
    // end defaults to one newline, and "\n\n" adds a blank line between groups.
    void key(const std::string& name, const std::string& value, const char* end = "\n") {
        out_ += name + " = " + value + end;
    }
    const std::string* entry_name(std::int32_t kind, std::int32_t index) const;
    std::string motion_value(const TlMotionMap& m) const;
    std::string button_value(const TlButtonMap& m) const;
    void identification();
    void configuration();
    void tuning();
    void section(int s);

    const TlConfig& c_;
    std::string out_;
};

const std::string* Writer::entry_name(std::int32_t kind, std::int32_t index) const {
    // Returns a pointer into the record's lists, which stays valid only while the record is
    // unchanged. A negative index, an unknown kind or an out-of-range index gives null.
    if (index < 0) return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (kind == TL_KIND_MASK && i < c_.buttonMasks.size()) return &c_.buttonMasks[i].name;
    if (kind == TL_KIND_NUMBER && i < c_.buttonNumbers.size()) return &c_.buttonNumbers[i].name;
    if (kind == TL_KIND_CHARACTER && i < c_.buttonChars.size()) return &c_.buttonChars[i].name;
    return nullptr;
}

std::string Writer::motion_value(const TlMotionMap& m) const {
    // AXIS is checked first because it names no function.
    if (m.kind == TL_KIND_AXIS) return "AXIS";
    const std::string* name = entry_name(m.kind, m.index);
    // The reader reads "UNDEFINED" as a single item, which makes the kind undefined again.
    if (name == nullptr) return "UNDEFINED";
    const std::string head = "{ " + escaped(*name) + ", ";
    switch (m.repeat) {
        case TL_HOLD:
        case TL_SINGLE:
            // The item counts match read_motion_map: HOLD and SINGLE have 4, REPEAT_FEATHERED 3
            // and REPEAT_CONSTANT 5. An example is "{ NAME, HOLD, 1.50, 0.00 }".
            return head + (m.repeat == TL_HOLD ? "HOLD" : "SINGLE") + ", " + f2(m.param[0]) + ", " +
                   f2(m.param[1]) + " }";
        case TL_REPEAT_FEATHERED:
            return head + "REPEAT_FEATHERED, " + f2(m.param[2]) + " }";
        case TL_REPEAT_CONSTANT:
            return head + "REPEAT_CONSTANT, " + f2(m.param[0]) + ", " + f2(m.param[1]) + ", " +
                   f2(m.param[2]) + " }";
        default:
            return "UNDEFINED";
    }
}

std::string Writer::button_value(const TlButtonMap& m) const {
    const std::string* name = entry_name(m.kind, m.index);
    if (name == nullptr) return "UNDEFINED";
    const std::string head = "{ " + escaped(*name) + ", ";
    switch (m.repeat) {
        case TL_HOLD:
            return head + "HOLD }";
        case TL_SINGLE:
            return head + "SINGLE }";
        case TL_REPEAT_CONSTANT:
            // This adds the rate item that read_button_map requires for this mode.
            return head + "REPEAT_CONSTANT, " + f2(m.rate) + " }";
        default:
            return "UNDEFINED";
    }
}

void Writer::identification() {
    out_ += "[IDENTIFICATION]\n";
    // Quoted so the name keeps its case through the reader.
    key("APPLICATION_NAME", quoted(c_.applicationName));
    key("OWNER", word(kOwnerWords, c_.owner));
    key("PLATFORM", word(kPlatformWords, c_.platform));
    key("LEVEL", word(kLevelWords, c_.level));
    key("ORIENTATION", word(kOrientationWords, c_.orientation));
    key("DRIVER_TYPE", quoted(c_.driverType), "\n\n");
}

void Writer::configuration() {
    out_ += "[CONFIGURATION]\n";
    key("HIDE_FILE", c_.hideFile ? "TRUE" : "FALSE");
    out_ += "EXECUTABLES = {";
    for (std::size_t i = 0; i < c_.executables.size(); ++i)
        out_ += (i ? ", " : " ") + quoted(c_.executables[i]);
    out_ += " }\n";
    out_ += "COPY_FILES =\n   {";
    for (std::size_t i = 0; i < c_.copyFiles.size(); ++i)
        out_ += (i == 0 ? "\n   " : i % 2 == 1 ? ", " : ",\n   ") + quoted(c_.copyFiles[i]);
    out_ += "\n   }\n\n";
    key("COMMAND_LINE", quoted(c_.commandLine));
    out_ += "CUSTOM =\n   {\n";
    // Each row becomes a nested brace, which parse_value reads back as one row.
    for (std::size_t r = 0; r < c_.custom.size(); ++r) {
        out_ += "   {";
        for (std::size_t i = 0; i < c_.custom[r].size(); ++i)
            out_ += (i ? ", " : " ") + quoted(c_.custom[r][i]);
        out_ += r + 1 < c_.custom.size() ? " },\n" : " }\n";
    }
    out_ += "   }\n\n";
    key("SHOW_INSTRUCTIONS", word(kShowWords, c_.showInstructions));
    out_ += "INSTRUCTIONS =\n   {";
    for (std::size_t i = 0; i < c_.instructions.size(); ++i)
        out_ += (i ? ",\n   " : "\n   ") + quoted(c_.instructions[i]);
    out_ += "\n   }\n\n";
}

void Writer::tuning() {
    out_ += "[TUNING]\n; Motion Labels\n";
    for (int k = 0; k < kAxes; ++k) {
        // Negative labels come from slot k + 6, as the reader stores them.
        key(motion_label_key(k, false), quoted(c_.motionLabels[static_cast<std::size_t>(k)]));
        key(motion_label_key(k, true), quoted(c_.motionLabels[static_cast<std::size_t>(k + 6)]));
    }
    out_ += "\n; Application Minimum and Maximum values\n";
    for (int k = 0; k < kAxes; ++k) {
        key(app_range_key(k, false), f2(c_.appMin[k]));
        key(app_range_key(k, true), f2(c_.appMax[k]));
    }
    out_ +=
        "\n; High Pass Filters and Axis Filters\n"
        "; { high axis, high trans, high rot, tran on, rot on, x, y, z, r, u, v }\n";
    for (int set = 0; set < 6; ++set) {
        std::string v = "{ ";
        // Writes 11 bits, in the order given by the comment line above.
        for (int bit = 0; bit < 11; ++bit)
            v += std::string(bit ? ", " : "") + on_off(c_.axisFilterMask[set], bit);
        key(kHpfmKeys[set], v + " }");
        // The blank line separates the three default sets from the three user sets.
        if (set == 2) out_ += "\n";
    }
    out_ += "\n; Custom Bit Fields\n";
    for (int set = 0; set < 2; ++set) {
        out_ += std::string(kBitFieldKeys[set]) + " = { ";
        for (int bit = 0; bit < 32; ++bit) {
            // Starts a new line after every eight bits.
            if (bit > 0) out_ += bit % 8 == 0 ? ",\n                   " : ", ";
            out_ += on_off(c_.bitField[set], bit);
        }
        out_ += " }\n\n";
    }
    out_ += "; Button Functions\n";
    out_ += "BUTTON_MASKS =\n   {";
    for (std::size_t i = 0; i < c_.buttonMasks.size(); ++i) {
        const auto& e = c_.buttonMasks[i];
        char mask[16];
        // Lowercase hex follows "0x". Because the item is unquoted, it reads back as "0X…", which
        // read_function_lists accepts.
        auto r = std::to_chars(mask, mask + sizeof mask, e.mask, 16);
        out_ += std::string(i ? "," : "") + "\n   { " + escaped(e.name) + ", " + quoted(e.label) +
                ", 0x" + std::string(mask, r.ptr) + " }";
    }
    out_ += "\n   }\n\n";
    out_ += "BUTTON_NUMBERS =\n   {";
    for (std::size_t i = 0; i < c_.buttonNumbers.size(); ++i) {
        const auto& e = c_.buttonNumbers[i];
        out_ += std::string(i ? "," : "") + "\n   { " + escaped(e.name) + ", " + quoted(e.label) +
                ", " + std::to_string(e.number) + " }";
    }
    out_ += "\n   }\n\n";
    out_ += "BUTTON_CHARACTERS =\n   {";
    for (std::size_t i = 0; i < c_.buttonChars.size(); ++i) {
        const auto& e = c_.buttonChars[i];
        out_ += std::string(i ? "," : "") + "\n   { " + escaped(e.name) + ", " + quoted(e.label) +
                ", " + TlWriteKeyText(e.hasSequence ? &e.sequence : nullptr) + " }";
    }
    out_ += "\n   }\n\n";
}

void Writer::section(int index) {
    const TlSection& s = c_.section[static_cast<std::size_t>(index)];
    out_ += std::string("[") + kSectionNames[index] + "]\n";
    out_ += "; Axis Mappings (XYZRUV is the default)\n";
    for (int set = 0; set < 4; ++set)
        key(kAxisMapKeys[set], quoted(s.axisMap[set].text), set % 2 ? "\n\n" : "\n");

    out_ += "; Motion Mapping\n";
    for (int user = 0; user < 2; ++user) {
        for (int k = 0; k < kAxes; ++k)
            for (int neg = 0; neg < 2; ++neg) {
                // Gives set = 2 * user + neg, the order motion_map_key expects.
                const int set = 2 * user + neg;
                key(motion_map_key(k, set), motion_value(s.motionMap[set][k]));
            }
        out_ += "\n";
    }

    out_ += "; The Button Mappings.\n";
    const int buttons = index == 0 ? kGlidonButtons : kButtonMaps;
    for (int set = 0; set < 2; ++set) {
        for (int b = 0; b < buttons; ++b)
            key(button_key(index, b, set), button_value(s.buttonMap[set][b]));
        out_ += "\n";
    }

    out_ += "; Null Regions. { NegMax, NegMin, PosMin, PosMax }\n";
    for (int set = 0; set < 2; ++set) {
        for (int k = 0; k < kNullRegions; ++k) {
            const TlNullRegion& n = s.nullRegion[set][k];
            key(null_region_key(k, set), "{ " + f2(n.negMax) + ", " + f2(n.negMin) + ", " +
                                             f2(n.posMin) + ", " + f2(n.posMax) + " }");
        }
        out_ += "\n";
    }

    out_ += "; Tuning Scalars\n";
    std::string v = "{ ";
    for (int k = 0; k < kAxes; ++k) v += (k ? ", " : "") + f2(s.tuning[k]);
    key("TUNING_SCALARS", v + " }", "\n\n");

    out_ += "; Sensitivity Values\n";
    for (int set = 0; set < 6; ++set) {
        v = "{ ";
        for (int k = 0; k < kSensValues; ++k) v += (k ? ", " : "") + f2(s.sens[set][k]);
        key(kSensKeys[set], v + " }", set % 3 == 2 ? "\n\n" : "\n");
    }

    out_ += "; Sampling Frequency\n";
    key("SAMPLING_FREQUENCY", std::to_string(s.samplingFrequency), "\n\n");

    for (int c = 0; c < kCurves; ++c) {
        const TlControlPoints& cp = s.controlPoints[c];
        // Only complete tables loaded from the file are written.
        if (!cp.present) continue;
        out_ += std::string(kCurveKeys[c]) + "_CP =\n   {";
        for (int r = 0; r < kCpRowsUsed; ++r) {
            out_ += r ? ",\n   { " : "\n   { ";
            for (int col = 0; col < kCpColumns; ++col)
                out_ += (col ? ", " : "") + f6(cp.column[col][r]);
            out_ += " }";
        }
        out_ += "\n   }\n\n";
    }
    for (int c = 0; c < kCurves; ++c) {
        // Curves built in memory, such as section 0's defaults, are not written, and the reader
        // rebuilds them.
        if (!s.curveFromFile[c]) continue;
        out_ += std::string(kCurveKeys[c]) + " =\n   {";
        const auto& points = s.curve[c].points;
        for (std::size_t i = 0; i < points.size(); ++i)
            out_ += (i ? ",\n   { " : "\n   { ") + f6(points[i].x) + ", " + f6(points[i].y) + " }";
        out_ += "\n   }\n\n";
    }
}

std::string Writer::run() {
    // This is a capacity hint only, and out_ still grows as needed.
    out_.reserve(64 * 1024);
    out_ += "[VERSION]\n";
    key("VERSION", std::to_string(c_.versionMajor) + "." + std::to_string(c_.versionMinor));
    key("APPLICATION_NUMBER",
        std::to_string(c_.appNumberMajor) + "." + std::to_string(c_.appNumberMinor));
    key("FILE_REVISION_NUMBER",
        std::to_string(c_.fileRevisionMajor) + "." + std::to_string(c_.fileRevisionMinor), "\n\n");
    identification();
    configuration();
    tuning();
    for (int s = 0; s < kSections; ++s)
        if (c_.section[static_cast<std::size_t>(s)].present) section(s);
    // out_ is moved out, so run is meant to be called once per Writer.
    return std::move(out_);
}

}  // namespace

std::string TlFormatConfig(const TlConfig& record) {
    // Formats without modifying the record, and does not stamp the version.
    return Writer(record).run();
}

int TlWriteConfigFile(TlConfig* record, const std::string& path) {
    if (record == nullptr) return TL_WRITE_NO_RECORD;
    // Versions older than 5 are refused, and a record at 5 or later is stamped 5.1 before
    // formatting. The record keeps that stamp even if the write fails.
    if (record->versionMajor < 5) return TL_WRITE_TOO_OLD;
    record->versionMajor = 5;
    record->versionMinor = 1;
    try {
        const std::string text = TlFormatConfig(*record);
        std::string crlf;
        // Reserves extra room for the added carriage returns.
        crlf.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            // Each '\n' becomes "\r\n". The reader counts '\r' as whitespace, so the file still
            // parses.
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        switch (plat::write_file_atomically(path, crlf, 0666, nullptr)) {
            case plat::FileStatus::ok:
                break;
            // Statuses that mean the path cannot be created are reported separately, and every
            // other failure is reported as failed.
            case plat::FileStatus::not_found:
            case plat::FileStatus::access_denied:
                return TL_WRITE_CANNOT_CREATE;
            default:
                return TL_WRITE_FAILED;
        }
        return TL_WRITE_OK;
    } catch (const std::bad_alloc&) {
        // Running out of memory while formatting is reported as a failed write.
        return TL_WRITE_FAILED;
    }
}

}  // namespace velmo
