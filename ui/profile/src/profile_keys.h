// Key names of the profile file format, shared by the reader and the writer.
#pragma once

#include <string>

namespace velmo {

// Section 0 has this many buttons, and button_key names them with letters. Every other section
// uses kButtonMaps numbered buttons.
inline constexpr int kGlidonButtons = 6;  // BUTTON_A .. BUTTON_F

// Both the reader and the writer index this array by the axis-map set number 0 to 3. Its order
// must therefore match TlSection::axisMap.
inline constexpr const char* kAxisMapKeys[] = {"AXIS_MAP_HRZ_DFLT", "AXIS_MAP_VRT_DFLT",
                                               "AXIS_MAP_HRZ_USER", "AXIS_MAP_VRT_USER"};
// The three default sets come before the three user sets, because the reader picks the active set
// as TL_BEG_USER + level.
inline constexpr const char* kSensKeys[] = {"SENS_BEG_DFLT", "SENS_INT_DFLT", "SENS_EXP_DFLT",
                                            "SENS_BEG_USER", "SENS_INT_USER", "SENS_EXP_USER"};
// Uses the same set order as kSensKeys, and it indexes TlConfig::axisFilterMask.
inline constexpr const char* kHpfmKeys[] = {"HPFM_BEG_DFLT", "HPFM_INT_DFLT", "HPFM_EXP_DFLT",
                                            "HPFM_BEG_USER", "HPFM_INT_USER", "HPFM_EXP_USER"};
inline constexpr const char* kBitFieldKeys[] = {"BIT_FIELD_DFLT", "BIT_FIELD_USER"};
// Indexed by curve number. The reader and the writer append "_CP" to name a curve's control-point
// table.
inline constexpr const char* kCurveKeys[] = {"TV",
                                             "RV",
                                             "MOTION_DATA_1",
                                             "MOTION_DATA_2",
                                             "MOTION_DATA_3",
                                             "MOTION_DATA_4",
                                             "MOTION_DATA_5",
                                             "MOTION_DATA_6",
                                             "BUTTON_CURVE"};
// Index 0 gives the default suffix and index 1 the user suffix.
inline constexpr const char* kSetSuffix[] = {"_DFLT", "_USER"};

// MOTION_MAP_n_POS_DFLT, _NEG_DFLT, _POS_USER, _NEG_USER (set in that order).
inline std::string motion_map_key(int axis, int set) {
    // Even sets are positive and set / 2 picks the suffix. For example, axis 0 with set 3 gives
    // "MOTION_MAP_1_NEG_USER".
    return "MOTION_MAP_" + std::to_string(axis + 1) + (set % 2 == 0 ? "_POS" : "_NEG") +
           kSetSuffix[set / 2];
}

// BUTTON_A_DFLT .. BUTTON_F_USER in the GLIDON section, BUTTON_1_DFLT .. BUTTON_32_USER elsewhere.
inline std::string button_key(int section, int button, int set) {
    // For example, button 2 in section 0 gives "C", while button 2 in any other section gives "3".
    const std::string id =
        section == 0 ? std::string(1, static_cast<char>('A' + button)) : std::to_string(button + 1);
    return "BUTTON_" + id + kSetSuffix[set];
}

inline std::string null_region_key(int entry, int set) {
    // Entries 0 to 5 are numbered, and any entry from 6 up names the button curve. For example,
    // entry 6 with set 1 gives "NULL_REGION_BUTTON_CURVE_USER".
    return (entry < 6 ? "NULL_REGION_" + std::to_string(entry + 1)
                      : std::string("NULL_REGION_BUTTON_CURVE")) +
           kSetSuffix[set];
}

inline std::string motion_label_key(int axis, bool negative) {
    // For example, axis 2 negative gives "MOTION_LABEL_3_NEG".
    return "MOTION_LABEL_" + std::to_string(axis + 1) + (negative ? "_NEG" : "_POS");
}

inline std::string app_range_key(int axis, bool maximum) {
    // For example, axis 0 with the maximum gives "APP_MAX_1".
    return (maximum ? "APP_MAX_" : "APP_MIN_") + std::to_string(axis + 1);
}

}  // namespace velmo
