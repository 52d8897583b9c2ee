/*
 * Fills a TlConfig from profile text. TlReadConfigFile loads the file, and TlReadConfigText resets
 * the record, indexes the text and runs Reader::read, resetting the record again if reading fails
 * or memory runs out. read gates on the version, then requires the identification keys, then reads
 * the optional configuration and tuning keys and the three function lists, and then each device
 * section. Missing optional keys keep the reset defaults. Button and motion maps resolve their
 * names against the function lists, so those lists must be read before any section.
 * TlReadKeyFromText fetches one key after a similar version check.
 */
#include "velmo/reader.h"

#include <charconv>
#include <cmath>
#include <new>

#include "plat/atomic_file.h"
#include "profile_keys.h"
#include "velmo/filter.h"
#include "velmo/keys.h"

namespace velmo {
namespace {

std::string cut(const std::string& text, std::size_t max) {
    // Truncates to at most max chars.
    return text.substr(0, max);
}

// "%d.%d": the number of fields scanned (0, 1 or 2).
int scan_version(std::string_view item, std::int32_t& major, std::int32_t& minor) {
    const std::size_t dot = item.find('.');
    if (!TlScanInt(item.substr(0, dot), major)) return 0;
    if (dot == std::string_view::npos || !TlScanInt(item.substr(dot + 1), minor)) return 1;
    return 2;
}

template <std::size_t N>
bool keyword(const TlValueList& v, const char* const (&words)[N], std::int32_t& out) {
    for (std::size_t i = 0; i < N; ++i) {
        // The match is exact against the first item, which is upper-cased unless it was quoted.
        // With no match, out keeps its previous value.
        if (v.first()[0] == words[i]) {
            out = static_cast<std::int32_t>(i);
            return true;
        }
    }
    return false;
}

class Reader {
  public:
    // Keeps references only, so the index and the record must outlive the Reader.
    Reader(const TlProfileText& text, TlConfig& c) : t_(text), c_(c) {}
    int read();

  private:
    std::optional<TlValueList> get(std::string_view key, std::string_view section) const {
        return t_.get(key, section);
    }
    void float_key(std::string_view key, std::string_view section, float& out) const {
        // A missing key or an unparsable item leaves out unchanged.
        if (auto v = get(key, section)) TlScanFloat(v->first()[0], out);
    }
    void float_list(std::string_view key, std::string_view section, float* out, int n) const {
        if (auto v = get(key, section)) {
            const auto& row = v->first();
            // Extra items are ignored, and fewer than n items leave the rest of out unchanged.
            for (std::size_t i = 0; i < row.size() && i < static_cast<std::size_t>(n); ++i)
                TlScanFloat(row[i], out[i]);
        }
    }
    static std::uint32_t switches(const std::vector<std::string>& row, std::uint32_t bits,
                                  std::size_t n) {
        for (std::size_t i = 0; i < row.size() && i < n; ++i) {
            // Any item other than "ON" clears its bit, and bits past the row keep their starting
            // values. For example, {ON, OFF} applied to 0b100 gives 0b101.
            if (row[i] == "ON")
                bits |= 1u << i;
            else
                bits &= ~(1u << i);
        }
        return bits;
    }
    void lookup_entry(const std::string& name, std::int32_t& kind, std::int32_t& index) const;
    void read_motion_map(const TlValueList& v, TlMotionMap& m) const;
    void read_button_map(const TlValueList& v, TlButtonMap& m) const;
    void read_function_lists();
    void read_section(int s, const std::string& name);

    const TlProfileText& t_;
    TlConfig& c_;
};

void Reader::lookup_entry(const std::string& name, std::int32_t& kind, std::int32_t& index) const {
    // Within one list the first matching name wins. All three lists are searched, so a name found
    // in a later list overrides an earlier match. With no match, kind and index are unchanged.
    auto find = [&](const auto& list, std::int32_t listKind) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].name == name) {
                kind = listKind;
                index = static_cast<std::int32_t>(i);
                return;
            }
        }
    };
    find(c_.buttonMasks, TL_KIND_MASK);
    find(c_.buttonNumbers, TL_KIND_NUMBER);
    find(c_.buttonChars, TL_KIND_CHARACTER);
}

void Reader::read_motion_map(const TlValueList& v, TlMotionMap& m) const {
    const auto& row = v.first();
    // A single item is either "AXIS" or anything else, which makes the map undefined.
    if (row.size() == 1) {
        m.kind = row[0] == "AXIS" ? TL_KIND_AXIS : TL_KIND_UNDEFINED;
        return;
    }
    lookup_entry(row[0], m.kind, m.index);
    const std::string& mode = row[1];
    const std::size_t n = row.size();
    // Each mode needs a set number of items. SINGLE and HOLD need 4, REPEAT_FEATHERED needs 3 and
    // REPEAT_CONSTANT needs 5. Too few items still sets repeat but marks the kind undefined. An
    // unknown mode leaves repeat unchanged.
    if (mode == "SINGLE" || mode == "HOLD") {
        m.repeat = mode == "SINGLE" ? TL_SINGLE : TL_HOLD;
        if (n >= 4) {
            TlScanFloat(row[2], m.param[0]);
            TlScanFloat(row[3], m.param[1]);
        } else {
            m.kind = TL_KIND_UNDEFINED;
        }
    } else if (mode == "REPEAT_FEATHERED") {
        m.repeat = TL_REPEAT_FEATHERED;
        if (n >= 3)
            TlScanFloat(row[2], m.param[2]);
        else
            m.kind = TL_KIND_UNDEFINED;
    } else if (mode == "REPEAT_CONSTANT") {
        m.repeat = TL_REPEAT_CONSTANT;
        if (n >= 5) {
            for (int i = 0; i < 3; ++i)
                TlScanFloat(row[static_cast<std::size_t>(i) + 2], m.param[i]);
        } else {
            m.kind = TL_KIND_UNDEFINED;
        }
    }
    // The clamps also apply to params not read from this row. For example, a stored -150 becomes
    // 100.
    m.param[0] = std::fmin(std::fabs(m.param[0]), 100.0f);
    m.param[1] = std::fmin(std::fabs(m.param[1]), 100.0f);
    m.param[2] = std::fabs(m.param[2]);
}

void Reader::read_button_map(const TlValueList& v, TlButtonMap& m) const {
    const auto& row = v.first();
    // A single item cannot name both a function and a mode.
    if (row.size() == 1) {
        m.kind = TL_KIND_UNDEFINED;
        return;
    }
    lookup_entry(row[0], m.kind, m.index);
    if (row[1] == "HOLD") {
        m.repeat = TL_HOLD;
    } else if (row[1] == "SINGLE") {
        m.repeat = TL_SINGLE;
    } else if (row[1] == "REPEAT_CONSTANT") {
        m.repeat = TL_REPEAT_CONSTANT;
        // A rate that fails to parse leaves the previous rate and keeps the kind. Only a missing
        // rate makes the map undefined.
        if (row.size() >= 3 && TlScanFloat(row[2], m.rate))
            m.rate = std::fabs(m.rate);
        else if (row.size() < 3)
            m.kind = TL_KIND_UNDEFINED;
    }
}

void Reader::read_function_lists() {
    if (auto v = get("BUTTON_MASKS", "TUNING")) {
        for (const auto& row : v->rows) {
            // Rows without exactly three items are skipped. The remaining rows keep file order,
            // and their positions become the indices stored in button maps.
            if (row.size() != 3) continue;
            TlButtonMaskEntry e{cut(row[0], kEntryTextMax), cut(row[1], kEntryTextMax), 0};
            std::string_view m = row[2];
            // Unquoted items are upper-cased, so the writer's "0x1f" arrives as "0X1F". Without
            // this prefix the mask stays 0.
            if (m.size() > 2 && m[0] == '0' && m[1] == 'X') {
                m.remove_prefix(2);
                std::from_chars(m.data(), m.data() + m.size(), e.mask, 16);
            }
            c_.buttonMasks.push_back(std::move(e));
        }
    }
    if (auto v = get("BUTTON_NUMBERS", "TUNING")) {
        for (const auto& row : v->rows) {
            if (row.size() != 3) continue;
            TlButtonNumberEntry e{cut(row[0], kEntryTextMax), cut(row[1], kEntryTextMax), 0};
            // An unparsable number stays 0.
            TlScanInt(row[2], e.number);
            c_.buttonNumbers.push_back(std::move(e));
        }
    }
    if (auto v = get("BUTTON_CHARACTERS", "TUNING")) {
        for (const auto& row : v->rows) {
            if (row.size() != 3) continue;
            TlButtonCharEntry e;
            e.name = cut(row[0], kEntryTextMax);
            e.label = cut(row[1], kEntryTextMax);
            e.keyText = cut(row[2], kKeyTextMax);
            e.sequence = TlParseKeyText(e.keyText);
            e.hasSequence = true;
            c_.buttonChars.push_back(std::move(e));
        }
    }
}

// The default curves of the GLIDON section, in single precision.
TlCurve power_curve(bool dos, int steps, bool withRoot3) {
    TlCurve curve;
    // Gives steps + 1 evenly spaced points, with y = x² or, when dos is set, (x² + x³) / 2. For
    // example, x = 0.5 gives 0.25 or 0.1875.
    for (int k = 0; k <= steps; ++k) {
        const float x = static_cast<float>(k) / static_cast<float>(steps);
        const float y = dos ? (x * x + x * x * x) / 2.0f : x * x;
        curve.points.push_back({x, y});
    }
    // Adds the sqrt(3) endpoint so the curve reaches the magnitude-curve range.
    if (withRoot3) curve.points.push_back({1.7320508f, 1.7320508f});
    return curve;
}

void Reader::read_section(int index, const std::string& name) {
    TlSection& s = c_.section[static_cast<std::size_t>(index)];
    s.present = 1;

    for (int set = 0; set < 4; ++set)
        if (auto v = get(kAxisMapKeys[set], name)) TlSetAxisMap(s.axisMap[set], v->first()[0]);
    // Depends on orientation, so read must parse IDENTIFICATION before any section.
    s.activeAxisMap = c_.orientation == TL_VERTICAL ? TL_VRT_USER : TL_HRZ_USER;

    for (int set = 0; set < 4; ++set)
        for (int k = 0; k < kAxes; ++k)
            if (auto v = get(motion_map_key(k, set), name))
                read_motion_map(*v, s.motionMap[set][k]);

    // Section 0 uses lettered buttons and every other section uses numbered ones.
    const int buttons = index == 0 ? kGlidonButtons : kButtonMaps;
    for (int set = 0; set < 2; ++set)
        for (int b = 0; b < buttons; ++b)
            if (auto v = get(button_key(index, b, set), name))
                read_button_map(*v, s.buttonMap[set][b]);

    for (int set = 0; set < 2; ++set) {
        for (int k = 0; k < kNullRegions; ++k) {
            auto v = get(null_region_key(k, set), name);
            // Only four-item rows are accepted. Items that fail to parse keep their previous
            // values.
            if (!v || v->first().size() != 4) continue;
            TlNullRegion& n = s.nullRegion[set][k];
            const auto& row = v->first();
            TlScanFloat(row[0], n.negMax);
            TlScanFloat(row[1], n.negMin);
            TlScanFloat(row[2], n.posMin);
            TlScanFloat(row[3], n.posMax);
            // Negative bounds are clamped to [-1, 0] and positive bounds to [0, 1].
            n.negMax = std::fmin(std::fmax(n.negMax, -1.0f), 0.0f);
            n.negMin = std::fmin(std::fmax(n.negMin, -1.0f), 0.0f);
            n.posMin = std::fmin(std::fmax(n.posMin, 0.0f), 1.0f);
            n.posMax = std::fmin(std::fmax(n.posMax, 0.0f), 1.0f);
            // Keeps negMax ≤ negMin ≤ 0 ≤ posMin ≤ posMax. For example, {-0.2, -0.5, 0.1, 0.05}
            // becomes {-0.2, -0.2, 0.05, 0.05}.
            if (n.negMax > n.negMin) n.negMin = n.negMax;
            if (n.posMax < n.posMin) n.posMin = n.posMax;
        }
    }

    float_list("TUNING_SCALARS", name, s.tuning, kAxes);
    for (int set = 0; set < 6; ++set) float_list(kSensKeys[set], name, s.sens[set], kSensValues);
    // The level selects among the three user sensitivity sets.
    s.activeSens = TL_BEG_USER + c_.level;

    if (auto v = get("SAMPLING_FREQUENCY", name)) TlScanInt(v->first()[0], s.samplingFrequency);

    for (int c = 0; c < kCurves; ++c) {
        auto v = get(std::string(kCurveKeys[c]) + "_CP", name);
        if (!v) continue;
        int rows = 0;
        for (const auto& row : v->rows) {
            // Reading stops at the first row of the wrong width or after kCpRowsUsed rows. Rows
            // already read overwrite the defaults even when the table is incomplete.
            if (row.size() != kCpColumns || rows == kCpRowsUsed) break;
            for (int col = 0; col < kCpColumns; ++col)
                TlScanFloat(row[static_cast<std::size_t>(col)],
                            s.controlPoints[c].column[col][rows]);
            ++rows;
        }
        // Only a complete table is marked present, and only present tables are written back.
        s.controlPoints[c].present = rows == kCpRowsUsed ? 1 : 0;
    }

    for (int c = 0; c < kCurves; ++c) {
        auto v = get(kCurveKeys[c], name);
        // The first row must be an x, y pair. Points are added until a row of any other width, and
        // unparsable coordinates stay 0.
        if (!v || v->first().size() != 2) continue;
        TlCurve& curve = s.curve[c];
        for (const auto& row : v->rows) {
            if (row.size() != 2) break;
            TlCurvePoint p{0, 0};
            TlScanFloat(row[0], p.x);
            TlScanFloat(row[1], p.y);
            curve.points.push_back(p);
        }
        // Only curves loaded from the file are written back by the writer.
        s.curveFromFile[c] = true;
        s.curveOwned[c] = true;
    }

    // In section 0 each of the three curves the file left out gets a power curve. The step count
    // depends on the platform, and TV and RV also get the sqrt(3) endpoint.
    if (index == 0) {
        const bool dos = c_.platform == TL_DOS;
        for (int c : {TL_CURVE_TV, TL_CURVE_RV, TL_CURVE_BUTTON}) {
            if (s.curveFromFile[c]) continue;
            s.curve[c] = c == TL_CURVE_BUTTON ? power_curve(dos, dos ? 20 : 14, false)
                                              : power_curve(dos, dos ? 19 : 13, true);
            s.curveOwned[c] = true;
        }
    }
    // Runs for every curve, including ones that are still empty.
    for (TlCurve& curve : s.curve) TlDeriveSegments(curve);
}

// TL_READ_OK with the file's text, or the result for a file that cannot be read into memory.
int load_text(const std::string& path, std::string& text) {
    try {
        return TlLoadFile(path, text) ? TL_READ_OK : TL_READ_CANNOT_OPEN;
    } catch (const std::bad_alloc&) {
        return TL_READ_NO_MEMORY;
    }
}

int Reader::read() {
    // Version.
    if (auto v = get("VERSION", "VERSION")) {
        if (scan_version(v->first()[0], c_.versionMajor, c_.versionMinor) == 0)
            return TL_READ_BAD_FILE;
        if (c_.versionMajor < 5) return TL_READ_TOO_OLD;
        if (c_.versionMajor > 5 || c_.versionMinor > 1) return TL_READ_TOO_NEW;
    } else {
        // A version of 4.0 in the preamble marks an older profile layout. Any other case is
        // treated as a bad file.
        float old = 0;
        auto any = get("VERSION", "");
        if (any && TlScanFloat(any->first()[0], old) && old == 4.0f) return TL_READ_TOO_OLD;
        return TL_READ_BAD_FILE;
    }
    auto appNumber = get("APPLICATION_NUMBER", "VERSION");
    auto revision = get("FILE_REVISION_NUMBER", "VERSION");
    // Both numbers are required but only their major part must parse.
    if (!appNumber || !revision ||
        scan_version(appNumber->first()[0], c_.appNumberMajor, c_.appNumberMinor) == 0 ||
        scan_version(revision->first()[0], c_.fileRevisionMajor, c_.fileRevisionMinor) == 0)
        return TL_READ_BAD_FILE;

    // Identification.
    auto name = get("APPLICATION_NAME", "IDENTIFICATION");
    if (!name || name->first()[0].empty()) return TL_READ_BAD_FILE;
    c_.applicationName = cut(name->first()[0], kNameMax);
    auto owner = get("OWNER", "IDENTIFICATION");
    auto platform = get("PLATFORM", "IDENTIFICATION");
    // OWNER and PLATFORM must match a known word. LEVEL and ORIENTATION are optional, and an
    // unknown word keeps the default.
    if (!owner || !keyword(*owner, kOwnerWords, c_.owner)) return TL_READ_BAD_FILE;
    if (!platform || !keyword(*platform, kPlatformWords, c_.platform)) return TL_READ_BAD_FILE;
    if (auto v = get("LEVEL", "IDENTIFICATION")) keyword(*v, kLevelWords, c_.level);
    if (auto v = get("ORIENTATION", "IDENTIFICATION"))
        keyword(*v, kOrientationWords, c_.orientation);
    if (auto v = get("DRIVER_TYPE", "IDENTIFICATION")) c_.driverType = cut(v->first()[0], kNameMax);

    // Configuration.
    if (auto v = get("HIDE_FILE", "CONFIGURATION")) c_.hideFile = v->first()[0] == "TRUE" ? 1 : 0;
    if (auto v = get("EXECUTABLES", "CONFIGURATION")) c_.executables = v->first();
    if (auto v = get("COPY_FILES", "CONFIGURATION")) c_.copyFiles = v->first();
    if (auto v = get("COMMAND_LINE", "CONFIGURATION")) c_.commandLine = v->first()[0];
    if (auto v = get("CUSTOM", "CONFIGURATION")) c_.custom = std::move(v->rows);
    if (auto v = get("SHOW_INSTRUCTIONS", "CONFIGURATION"))
        keyword(*v, kShowWords, c_.showInstructions);
    if (auto v = get("INSTRUCTIONS", "CONFIGURATION")) c_.instructions = v->first();

    // Tuning.
    for (int k = 0; k < kAxes; ++k) {
        // Positive labels go in slot k and negative ones in slot k + 6, the same layout the writer
        // uses.
        for (int neg = 0; neg < 2; ++neg)
            if (auto v = get(motion_label_key(k, neg == 1), "TUNING"))
                c_.motionLabels[static_cast<std::size_t>(k + 6 * neg)] =
                    cut(v->first()[0], kLabelMax);
        float_key(app_range_key(k, false), "TUNING", c_.appMin[k]);
        float_key(app_range_key(k, true), "TUNING", c_.appMax[k]);
    }
    for (int set = 0; set < 6; ++set)
        if (auto v = get(kHpfmKeys[set], "TUNING"))
            c_.axisFilterMask[set] = switches(v->first(), TL_DEFAULT_AXIS_MASK, 11);
    // Chosen only after all six masks are read, using the same level offset as activeSens.
    c_.activeAxisFilterMask = c_.axisFilterMask[TL_BEG_USER + c_.level];
    for (int set = 0; set < 2; ++set)
        if (auto v = get(kBitFieldKeys[set], "TUNING"))
            c_.bitField[set] = switches(v->first(), 0, 32);
    // Must run before the section loop, because button and motion maps resolve names against these
    // lists.
    read_function_lists();

    // Device sections.
    for (int s = 0; s < kSections; ++s) {
        std::string section = kSectionNames[s];
        // Section 1 falls back to the name "GYROVISTA". The writer always emits kSectionNames[1],
        // so a rewrite renames that section. Sections absent from the text are not read.
        if (s == 1 && !t_.has_section(section)) section = "GYROVISTA";
        if (t_.has_section(section)) read_section(s, section);
    }
    return TL_READ_OK;
}

}  // namespace

bool TlScanFloat(std::string_view item, float& out) {
    // std::from_chars rejects a leading '+', so it is stripped first. Only a numeric prefix is
    // needed, so "1.5x" reads as 1.5. The parse is locale-independent.
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    float v = 0;
    auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    // Empty input, an out-of-range value and inf or nan all fail, and out is left unchanged.
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool TlScanInt(std::string_view item, std::int32_t& out) {
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    std::int32_t v = 0;
    auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    // Values outside the int32 range fail and leave out unchanged.
    if (r.ec != std::errc()) return false;
    out = v;
    return true;
}

bool TlLoadFile(const std::string& path, std::string& text) {
    // The read is capped at TL_MAX_PROFILE_SIZE. Any status other than ok is reported as failure.
    return plat::read_regular_file(path, TL_MAX_PROFILE_SIZE, &text, nullptr) ==
           plat::FileStatus::ok;
}

int TlReadConfigText(TlConfig* record, std::string_view text) {
    if (record == nullptr) return TL_READ_NO_RECORD;
    try {
        // Resetting first means missing optional keys take default values. Resetting again on
        // failure leaves a fresh record instead of a partly filled one.
        TlReleaseConfig(*record);
        const TlProfileText index(text);
        const int result = Reader(index, *record).read();
        if (result != TL_READ_OK) TlReleaseConfig(*record);
        return result;
    } catch (const std::bad_alloc&) {
        TlReleaseConfig(*record);
        return TL_READ_NO_MEMORY;
    }
}

int TlReadConfigFile(TlConfig* record, const std::string& path) {
    if (record == nullptr) return TL_READ_NO_RECORD;
    std::string text;
    const int loaded = load_text(path, text);
    // If loading fails, the record is not touched.
    return loaded == TL_READ_OK ? TlReadConfigText(record, text) : loaded;
}

int TlReadKeyFromText(std::string_view key, std::string_view section, std::string_view text,
                      TlValueList& out) {
    try {
        const TlProfileText index(text);
        float version = 0;
        // The version is read as a float, so "5.10" counts as 5.1. Unparsable text, and a preamble
        // version other than 4.0, leave 0 and report too old.
        if (auto v = index.get("VERSION", "VERSION")) {
            TlScanFloat(v->first()[0], version);
        } else if (auto any = index.get("VERSION", "")) {
            float old = 0;
            if (TlScanFloat(any->first()[0], old) && old == 4.0f) version = old;
        } else {
            return TL_KEY_NO_VERSION;
        }
        if (version < 5.0f) return TL_READ_TOO_OLD;
        if (version > 5.1f) return TL_KEY_TOO_NEW;
        // Versions between the two, such as 5.05, are rejected.
        if (version != 5.0f && version != 5.1f) return TL_KEY_BAD_VERSION;
        auto value = index.get(key, section);
        if (!value) return TL_KEY_MISSING;
        out = std::move(*value);
        return TL_READ_OK;
    } catch (const std::bad_alloc&) {
        return TL_READ_NO_MEMORY;
    }
}

int TlReadFileKey(std::string_view key, std::string_view section, const std::string& path,
                  TlValueList& out) {
    std::string text;
    const int loaded = load_text(path, text);
    // A load failure returns the load result, and out is not touched.
    return loaded == TL_READ_OK ? TlReadKeyFromText(key, section, text, out) : loaded;
}

const char* TlReadResultText(int result) {
    // Returns static strings and has a fallback for any other code.
    switch (result) {
        case TL_READ_OK:
            return "success";
        case TL_READ_NO_RECORD:
            return "no record";
        case TL_READ_TOO_OLD:
            return "version too old";
        case TL_READ_CANNOT_OPEN:
            return "file cannot be opened";
        case TL_READ_BAD_FILE:
            return "no VERSION key, or a required identification key missing or invalid";
        case TL_READ_NO_MEMORY:
            return "not enough memory";
        case TL_READ_TOO_NEW:
            return "version too new";
        default:
            return "unknown result";
    }
}

}  // namespace velmo
