/*
 * Sets up the profile record's defaults and its basic operations. TlSetAxisMap turns six-letter
 * axis text into per-axis source indices and negate flags. TlSection's constructor uses it for the
 * four axis-map sets, sets tuning and sensitivity values to 1, and fills each curve's
 * control-point editor rows. Key sequences compare equal only when their flags match and their
 * entries match one by one in the same count. TlInitConfig and TlReleaseConfig both reset a whole
 * record by assigning a fresh TlConfig.
 */
#include "velmo/profile.h"

#include <algorithm>

namespace velmo {

bool TlKeySequence::operator==(const TlKeySequence& other) const {
    // The four-iterator std::equal also requires equal lengths, so a sequence that is a prefix of
    // another is not equal to it.
    return flags == other.flags &&
           std::equal(entries.begin(), entries.end(), other.entries.begin(), other.entries.end(),
                      [](const TlKeyEntry& a, const TlKeyEntry& b) {
                          return a.kind == b.kind && a.value == b.value && a.keyData == b.keyData;
                      });
}

void TlSetAxisMap(TlAxisMap& map, const std::string& text) {
    constexpr char kLetters[] = "XYZRUV";
    for (int k = 0; k < kAxes; ++k) {
        // Targets past the end of the text read as '-', which matches no letter, so short text
        // leaves the remaining axes unmapped.
        const char c = k < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(k)] : '-';
        map.source[k] = TL_NO_SOURCE;
        map.negate[k] = 0;
        map.text[k] = '-';
        // Upper case selects a source and lower case selects it negated. For example, with
        // "XzYRvU" target 1 reads 'z', which gives source 2 with negate 1. Repeated letters are
        // not rejected, so two targets may share a source.
        for (std::uint8_t src = 0; src < kAxes; ++src) {
            const char upper = kLetters[src];
            const char lower = static_cast<char>(upper - 'A' + 'a');
            if (c == upper || c == lower) {
                map.source[k] = src;
                map.negate[k] = c == lower ? 1 : 0;
                map.text[k] = c;
            }
        }
    }
    // The text needs kAxes + 1 chars, because the writer emits it as a quoted string.
    map.text[kAxes] = '\0';
}

TlSection::TlSection() {
    for (int set = 0; set < 4; ++set)
        TlSetAxisMap(axisMap[set], set == TL_HRZ_DFLT || set == TL_HRZ_USER ? "XYZRUV" : "XzYRvU");
    std::fill(std::begin(tuning), std::end(tuning), 1.0f);
    for (auto& set : sens) std::fill(std::begin(set), std::end(set), 1.0f);

    // Curve editor defaults: seven rows from -1 to 1; the magnitude curves reach sqrt(3).
    constexpr float kX[kCpRowsUsed] = {-1.0f,       -2.0f / 3.0f, -1.0f / 3.0f, 0.0f,
                                       1.0f / 3.0f, 2.0f / 3.0f,  1.0f};
    for (int c = 0; c < kCurves; ++c) {
        TlControlPoints& cp = controlPoints[c];
        // Every row is zeroed first, so rows past kCpRowsUsed hold 0 rather than indeterminate
        // values.
        for (auto& column : cp.column) std::fill(std::begin(column), std::end(column), 0.0f);
        const float yScale = (c == TL_CURVE_TV || c == TL_CURVE_RV) ? 1.7320508f : 1.0f;
        for (int r = 0; r < kCpRowsUsed; ++r) {
            // The middle row (r = 3, x = 0) counts as upper, so columns 2 to 4 take their positive
            // values there.
            const bool upper = r >= 3;
            cp.column[0][r] = kX[r];
            cp.column[1][r] = kX[r] * yScale;
            cp.column[2][r] = upper ? 0.707107f : -0.707107f;
            cp.column[3][r] = upper ? 0.707107f : -0.707107f;
            cp.column[4][r] = upper ? 0.25f : -0.25f;
        }
        // Neither flag is set, so the writer skips these curves until the reader loads or builds
        // them.
        curveFromFile[c] = false;
        curveOwned[c] = false;
    }
}

void TlInitConfig(TlConfig& config) {
    config = TlConfig{};
}

void TlReleaseConfig(TlConfig& config) {
    // Every owned member is an RAII container: replacing the record frees them.
    TlInitConfig(config);
}

}  // namespace velmo
