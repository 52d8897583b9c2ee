// The profile record: everything one ".scg" file holds, with the defaults a fresh record has
// before a file is read. The record owns its lists, texts, key sequences and curves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "knt/records.h"

namespace velmo {

inline constexpr int kSections = 4;  // GLIDON, 1400VXT, 1210, 1310
inline constexpr int kAxes = 6;
inline constexpr int kCurves = 9;
inline constexpr int kButtonMaps = 32;
inline constexpr int kNullRegions = 7;  // six axes, then the button curve
inline constexpr int kSensValues = 7;   // six per-axis values, then the overall value
inline constexpr int kCpRows = 9;       // seven used
inline constexpr int kCpRowsUsed = 7;
inline constexpr int kCpColumns = 5;

// Text lengths the reader cuts to.
inline constexpr std::size_t kNameMax = 255;
inline constexpr std::size_t kLabelMax = 64;
inline constexpr std::size_t kEntryTextMax = 31;
inline constexpr std::size_t kKeyTextMax = 8191;

enum TlOwner : std::int32_t { TL_OWNER_CORILAN, TL_OWNER_NORVIK, TL_OWNER_USER, TL_OWNER_OEM };
enum TlPlatform : std::int32_t { TL_DOS, TL_WINDOWS, TL_XWINDOWS, TL_WINDOWS_NT };
enum TlLevel : std::int32_t { TL_BEGINNER, TL_INTERMEDIATE, TL_EXPERT };
enum TlOrientation : std::int32_t { TL_HORIZONTAL, TL_VERTICAL };
enum TlShowInstructions : std::int32_t { TL_SHOW_FALSE, TL_SHOW_TRUE, TL_SHOW_NEVER };

// Sets of six (axis filter masks, sensitivities).
enum TlLevelSet { TL_BEG_DFLT, TL_INT_DFLT, TL_EXP_DFLT, TL_BEG_USER, TL_INT_USER, TL_EXP_USER };
enum TlAxisMapSet { TL_HRZ_DFLT, TL_VRT_DFLT, TL_HRZ_USER, TL_VRT_USER };
enum TlMotionMapSet { TL_POS_DFLT, TL_NEG_DFLT, TL_POS_USER, TL_NEG_USER };
enum TlMapSet { TL_DFLT, TL_USER };
enum TlCurveIndex {
    TL_CURVE_TV = 0,
    TL_CURVE_RV = 1,
    TL_CURVE_MOTION_DATA_1 = 2,
    TL_CURVE_BUTTON = 8
};

// Bits of an axis filter mask.
inline constexpr std::uint32_t TL_HIGH_AXIS = 1u << 0;
inline constexpr std::uint32_t TL_HIGH_TRANS = 1u << 1;
inline constexpr std::uint32_t TL_HIGH_ROT = 1u << 2;
inline constexpr std::uint32_t TL_TRAN_ON = 1u << 3;
inline constexpr std::uint32_t TL_ROT_ON = 1u << 4;
inline constexpr int TL_AXIS_BIT_FIRST = 5;  // bits 5..10: x y z r u v
inline constexpr std::uint32_t TL_DEFAULT_AXIS_MASK = 0x7F8;

// Kinds of motion and button maps.
inline constexpr std::int32_t TL_KIND_UNDEFINED = -1;
inline constexpr std::int32_t TL_KIND_MASK = 0;
inline constexpr std::int32_t TL_KIND_NUMBER = 1;
inline constexpr std::int32_t TL_KIND_CHARACTER = 2;
inline constexpr std::int32_t TL_KIND_AXIS = 3;

// Repeat modes.
inline constexpr std::int32_t TL_REPEAT_NONE = -1;
inline constexpr std::int32_t TL_HOLD = 0;
inline constexpr std::int32_t TL_SINGLE = 1;
inline constexpr std::int32_t TL_REPEAT_FEATHERED = 2;
inline constexpr std::int32_t TL_REPEAT_CONSTANT = 3;

inline constexpr std::uint8_t TL_NO_SOURCE = 255;

struct TlAxisMap {
    char text[7];
    std::uint8_t source[kAxes];
    std::int32_t negate[kAxes];
    bool operator==(const TlAxisMap&) const = default;
};

struct TlMotionMap {
    std::int32_t kind = TL_KIND_AXIS;
    std::int32_t index = 0;
    std::int32_t repeat = TL_REPEAT_NONE;
    float param[3] = {0, 0, 0};
    bool operator==(const TlMotionMap&) const = default;
};

struct TlButtonMap {
    std::int32_t kind = TL_KIND_UNDEFINED;
    std::int32_t index = 0;
    std::int32_t repeat = TL_HOLD;
    float rate = 0;
    bool operator==(const TlButtonMap&) const = default;
};

// Memory order NegMin, NegMax, PosMin, PosMax; files write NegMax first.
struct TlNullRegion {
    float negMin = 0, negMax = -1, posMin = 0, posMax = 1;
    bool operator==(const TlNullRegion&) const = default;
};

struct TlCurvePoint {
    float x, y;
    bool operator==(const TlCurvePoint&) const = default;
};

struct TlCurveSegment {
    float xFrom, xTo, slope, intercept;
    bool operator==(const TlCurveSegment&) const = default;
};

struct TlCurve {
    std::vector<TlCurvePoint> points;
    std::vector<TlCurveSegment> segments;
    bool operator==(const TlCurve&) const = default;
};

struct TlControlPoints {
    std::int32_t present = 0;
    float column[kCpColumns][kCpRows];
    bool operator==(const TlControlPoints&) const = default;
};

// A parsed key sequence. It may hold more entries than one keystroke event carries; the event
// built from it is cut to TL_MAX_EVENT_KEYS.
struct TlKeySequence {
    std::uint8_t flags = 0;  // 0 for a valid sequence
    std::vector<TlKeyEntry> entries;
    bool operator==(const TlKeySequence& other) const;
};

struct TlButtonMaskEntry {
    std::string name;
    std::string label;
    std::uint32_t mask = 0;
    bool operator==(const TlButtonMaskEntry&) const = default;
};

struct TlButtonNumberEntry {
    std::string name;
    std::string label;
    std::int32_t number = 0;
    bool operator==(const TlButtonNumberEntry&) const = default;
};

struct TlButtonCharEntry {
    std::string name;
    std::string label;
    std::string keyText;  // as read; the writer writes the parsed sequence instead
    bool hasSequence = false;
    TlKeySequence sequence;
    bool operator==(const TlButtonCharEntry&) const = default;
};

// One device section of a profile.
struct TlSection {
    std::int32_t present = 0;
    TlAxisMap axisMap[4];
    int activeAxisMap = TL_HRZ_USER;
    TlMotionMap motionMap[4][kAxes];
    TlButtonMap buttonMap[2][kButtonMaps];
    TlNullRegion nullRegion[2][kNullRegions];
    float tuning[kAxes];
    float sens[6][kSensValues];
    int activeSens = TL_BEG_USER;
    std::int32_t samplingFrequency = 14;
    TlControlPoints controlPoints[kCurves];
    TlCurve curve[kCurves];
    bool curveFromFile[kCurves];
    bool curveOwned[kCurves];

    TlSection();
    const TlAxisMap& active_axis_map() const { return axisMap[activeAxisMap]; }
    float* active_sens() { return sens[activeSens]; }
    const float* active_sens() const { return sens[activeSens]; }
    bool operator==(const TlSection&) const = default;
};

struct TlConfig {
    std::int32_t versionMajor = 0, versionMinor = 0;
    std::int32_t appNumberMajor = 0, appNumberMinor = 0;
    std::int32_t fileRevisionMajor = 0, fileRevisionMinor = 0;
    std::string applicationName;
    std::int32_t owner = -1;
    std::int32_t platform = -1;
    std::int32_t level = TL_BEGINNER;
    std::int32_t orientation = TL_HORIZONTAL;
    std::string driverType;
    std::int32_t hideFile = 0;
    std::vector<std::string> executables;
    std::vector<std::string> copyFiles;
    std::string commandLine;  // empty when none: the file format writes both alike
    std::vector<std::vector<std::string>> custom;
    std::int32_t showInstructions = TL_SHOW_NEVER;
    std::vector<std::string> instructions;

    std::array<std::string, 12> motionLabels;  // six positive, then six negative
    float appMin[kAxes] = {-1, -1, -1, -1, -1, -1};
    float appMax[kAxes] = {1, 1, 1, 1, 1, 1};
    std::uint32_t axisFilterMask[6] = {TL_DEFAULT_AXIS_MASK, TL_DEFAULT_AXIS_MASK,
                                       TL_DEFAULT_AXIS_MASK, TL_DEFAULT_AXIS_MASK,
                                       TL_DEFAULT_AXIS_MASK, TL_DEFAULT_AXIS_MASK};
    std::uint32_t activeAxisFilterMask = TL_DEFAULT_AXIS_MASK;
    std::uint32_t bitField[2] = {0, 0};
    std::vector<TlButtonMaskEntry> buttonMasks;
    std::vector<TlButtonNumberEntry> buttonNumbers;
    std::vector<TlButtonCharEntry> buttonChars;

    std::array<TlSection, kSections> section;
    bool operator==(const TlConfig&) const = default;
};

// Sets every member to its default (texts empty, lists empty, default active members).
void TlInitConfig(TlConfig& config);
// Frees every owned list, text, key sequence and curve, then initialises the record again.
void TlReleaseConfig(TlConfig& config);

// Keyword lists of the file format, in index order.
inline constexpr const char* kOwnerWords[] = {"CORILAN", "NORVIK", "USER", "OEM"};
inline constexpr const char* kPlatformWords[] = {"DOS", "WINDOWS", "XWINDOWS", "WINDOWS_NT"};
inline constexpr const char* kLevelWords[] = {"BEGINNER", "INTERMEDIATE", "EXPERT"};
inline constexpr const char* kOrientationWords[] = {"HORIZONTAL", "VERTICAL"};
inline constexpr const char* kShowWords[] = {"FALSE", "TRUE", "NEVER"};
inline constexpr const char* kSectionNames[] = {"GLIDON", "1400VXT", "1210", "1310"};

// Sets an axis map from its text: X Y Z R U V select source axes 0..5, lower case negates,
// anything else (or a missing letter) selects nothing and is stored as '-'.
void TlSetAxisMap(TlAxisMap& map, const std::string& text);

}  // namespace velmo
