/*
 * Turns a motion event's six raw axis readings into filtered values through a fixed chain of steps
 * in TlFilterMotion. The steps are scaling to -1..1, magnitude curves for the translation and
 * rotation vectors, the axis switches and dominant-axis filters, axis remapping, dead zones with
 * per-axis curves, sensitivities and the application's range. Curves are point lists turned into
 * line segments by TlDeriveSegments and evaluated by TlApplyCurve. TlFilterMotionEvent reads the
 * event's axes into a TlFilterWork, runs the chain and writes the results back as saturated
 * integers.
 */
#include "velmo/filter.h"

#include <cmath>
#include <limits>

namespace velmo {
namespace {

// Raw reading to -1..1, per device family; single-precision constants.
constexpr float kGlidonScale = 0.0019569471f;
// Used for every section but 0; e.g. a raw reading of 1000 on axis 0 becomes 1000 * 0.0002 = 0.2.
constexpr float kDeviceScale[kAxes] = {0.0002f,       0.00033333333f, 0.0005f,
                                       0.0033333334f, 0.0016666667f,  0.002f};

float normal_scale(int section, int axis) {
    return section == 0 ? kGlidonScale : kDeviceScale[axis];
}

float clamp1(float v) {
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return v;
}

void clamp_all(float* value) {
    for (int k = 0; k < kAxes; ++k) value[k] = clamp1(value[k]);
}

// Keeps the largest magnitude among value[first..last]; on ties the later axis wins.
void keep_dominant(float* value, int first, int last) {
    // E.g. {0.3, -0.5, 0.5}: -0.5 beats 0.3, then 0.5 ties with -0.5 and wins, leaving {0, 0,
    // 0.5}.
    int best = first;
    for (int k = first + 1; k <= last; ++k) {
        if (std::fabs(value[k]) >= std::fabs(value[best])) {
            value[best] = 0.0f;
            best = k;
        } else {
            value[k] = 0.0f;
        }
    }
}

float dead_zone(const TlNullRegion& n, float v) {
    if (v >= 0.0f) {
        if (v >= n.posMax) return 1.0f;
        if (v > n.posMin) return (v - n.posMin) / (n.posMax - n.posMin);
        return 0.0f;
    }
    if (v <= n.negMax) return -1.0f;
    if (v < n.negMin) return (v - n.negMin) / (n.negMin - n.negMax);
    return 0.0f;
}

}  // namespace

// Makes one segment per pair of neighbouring points, e.g. (0, 0) and (1, 2) give slope 2 and
// intercept 0. Two points with the same x keep slope 1 and intercept 0, which passes values
// through; fewer than two points leave no segments.
void TlDeriveSegments(TlCurve& curve) {
    curve.segments.clear();
    if (curve.points.size() < 2) return;
    curve.segments.reserve(curve.points.size() - 1);
    for (std::size_t k = 0; k + 1 < curve.points.size(); ++k) {
        const TlCurvePoint a = curve.points[k];
        const TlCurvePoint b = curve.points[k + 1];
        TlCurveSegment s{a.x, b.x, 1.0f, 0.0f};
        if (b.x - a.x != 0.0f) {
            s.slope = (b.y - a.y) / (b.x - a.x);
            s.intercept = a.y - s.slope * a.x;
        }
        curve.segments.push_back(s);
    }
}

// With no segments the value passes through unchanged. Every segment but the last is tried in
// order and the first whose x span holds v is used. Any other value, including one outside all
// spans, is extended along the last segment.
float TlApplyCurve(const TlCurve& curve, float v) {
    const auto& segs = curve.segments;
    if (segs.empty()) return v;
    const TlCurveSegment* hit = &segs.back();
    for (std::size_t k = 0; k + 1 < segs.size(); ++k) {
        if (segs[k].xFrom <= v && v <= segs[k].xTo) {
            hit = &segs[k];
            break;
        }
    }
    return v * hit->slope + hit->intercept;
}

void TlFilterMotion(TlFilterWork* work, TlConfig* profile, int section) {
    // Invalid arguments return without touching work.
    if (work == nullptr || profile == nullptr || section < 0 || section >= kSections) return;
    TlSection& s = profile->section[static_cast<std::size_t>(section)];
    float* value = work->value;
    std::int16_t* raw = work->raw;

    // 1. Normalise.
    for (int k = 0; k < kAxes; ++k)
        value[k] = static_cast<float>(raw[k]) * normal_scale(section, k);
    clamp_all(value);

    // 2. Magnitude curves.
    const double tm = std::sqrt(static_cast<double>(value[0]) * value[0] +
                                static_cast<double>(value[1]) * value[1] +
                                static_cast<double>(value[2]) * value[2]);
    // The translation vector is scaled to the curve's output for its length, keeping its
    // direction; a zero length or an empty curve leaves it unchanged.
    if (tm != 0.0 && !s.curve[TL_CURVE_TV].segments.empty()) {
        const float c = TlApplyCurve(s.curve[TL_CURVE_TV], static_cast<float>(tm));
        for (int k = 0; k < 3; ++k) value[k] = static_cast<float>(value[k] / tm) * c;
    }
    const float rm = std::sqrt(value[3] * value[3] + value[4] * value[4] + value[5] * value[5]);
    if (rm != 0.0f && !s.curve[TL_CURVE_RV].segments.empty()) {
        const float c = TlApplyCurve(s.curve[TL_CURVE_RV], rm);
        for (int k = 3; k < kAxes; ++k) value[k] = value[k] / rm * c;
    }
    clamp_all(value);

    // 3. Axis filter.
    const std::uint32_t mask = profile->activeAxisFilterMask;
    // The all-axes dominant filter replaces both per-group filters.
    if (mask & TL_HIGH_AXIS) {
        keep_dominant(value, 0, 5);
    } else {
        if (mask & TL_HIGH_TRANS) keep_dominant(value, 0, 2);
        if (mask & TL_HIGH_ROT) keep_dominant(value, 3, 5);
    }
    if (!(mask & TL_TRAN_ON)) value[0] = value[1] = value[2] = 0.0f;
    if (!(mask & TL_ROT_ON)) value[3] = value[4] = value[5] = 0.0f;
    for (int k = 0; k < kAxes; ++k)
        if (!(mask & (1u << (TL_AXIS_BIT_FIRST + k)))) value[k] = 0.0f;

    // 4. Axis map, from the values and readings as they were before this step.
    s.activeAxisMap = profile->orientation == TL_VERTICAL ? TL_VRT_USER : TL_HRZ_USER;
    const TlAxisMap& map = s.axisMap[s.activeAxisMap];
    float inValue[kAxes];
    std::int16_t inRaw[kAxes];
    // Copies are needed because map sources may be permuted: with axes 0 and 1 swapped, writing
    // axis 0 first would overwrite the reading that axis 1 needs.
    for (int k = 0; k < kAxes; ++k) {
        inValue[k] = value[k];
        inRaw[k] = raw[k];
    }
    for (int k = 0; k < kAxes; ++k) {
        const std::uint8_t src = map.source[k];
        // A source outside the six axes disables the output axis, zeroing both its value and its
        // raw reading.
        if (src >= kAxes) {
            value[k] = 0.0f;
            raw[k] = 0;
            continue;
        }
        value[k] = inValue[src];
        raw[k] = inRaw[src];
        if (map.negate[k] == 1) {
            value[k] = -value[k];
            raw[k] = static_cast<std::int16_t>(-inRaw[src]);  // -32768 stays -32768
        }
    }

    // 5. Dead zones and response curves.
    for (int k = 0; k < kAxes; ++k) {
        // Disabled axes stay at zero. The dead zone and curve used are those of the output axis k.
        if (map.source[k] >= kAxes) continue;
        const float v = dead_zone(s.nullRegion[TL_USER][k], value[k]);
        value[k] = TlApplyCurve(s.curve[TL_CURVE_MOTION_DATA_1 + k], v);
    }
    clamp_all(value);

    // 6. Sensitivity.
    const float* sens = s.active_sens();
    // Each axis is multiplied by its own sensitivity, the overall sensitivity at index 6 and its
    // tuning, in double precision.
    for (int k = 0; k < kAxes; ++k)
        value[k] =
            static_cast<float>(static_cast<double>(sens[k]) * sens[6] * s.tuning[k] * value[k]);

    // 7. Application range.
    for (int k = 0; k < kAxes; ++k) {
        // Positive values are capped at appMax and the rest are raised to appMin.
        if (value[k] > 0.0f) {
            if (value[k] > profile->appMax[k]) value[k] = profile->appMax[k];
        } else if (value[k] < profile->appMin[k]) {
            value[k] = profile->appMin[k];
        }
    }

    // 8. Motion mapped to buttons leaves as a magnitude.
    const TlNullRegion& bn = s.nullRegion[TL_USER][6];
    for (int k = 0; k < kAxes; ++k) {
        // The sign of the remapped raw reading chooses between the negative and positive motion
        // maps.
        const TlMotionMap& mm = s.motionMap[raw[k] < 0 ? TL_NEG_USER : TL_POS_USER][k];
        if (mm.kind == TL_KIND_UNDEFINED) {
            value[k] = 0.0f;
        } else if (mm.kind == TL_KIND_MASK || mm.kind == TL_KIND_NUMBER ||
                   mm.kind == TL_KIND_CHARACTER) {
            // Axes mapped to buttons drop the filtered value. The magnitude of the raw reading is
            // scaled, then passed through the button curve and the dead zone in null region slot
            // 6. It is then multiplied by the feathering factor and capped at 1. Any other kind
            // keeps its filtered value.
            const float factor = mm.repeat == TL_REPEAT_FEATHERED ? mm.param[2] : 1.0f;
            float m = std::fabs(static_cast<float>(raw[k]) * normal_scale(section, k));
            if (m > 1.0f) m = 1.0f;
            m = TlApplyCurve(s.curve[TL_CURVE_BUTTON], m);
            if (m >= bn.posMax)
                m = 1.0f;
            else if (m > bn.posMin)
                m = (m - bn.posMin) / (bn.posMax - bn.posMin);
            else
                m = 0.0f;
            const float out = std::fabs(factor * m);
            value[k] = out > 1.0f ? 1.0f : out;
        }
    }
}

// NaN becomes 0. 2147483647.0f rounds to 2^31 as a float, so any value that would overflow
// saturates; the rest truncate toward zero.
std::int32_t TlTruncate(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

void TlFilterMotionEvent(KntEvent& event, TlConfig& profile, int section) {
    std::int32_t* axes[kAxes] = {&event.tx, &event.ty, &event.tz, &event.rx, &event.ry, &event.rz};
    TlFilterWork work{};
    for (int k = 0; k < kAxes; ++k)
        work.raw[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(*axes[k] & 0xFFFF));
    TlFilterMotion(&work, &profile, section);
    for (int k = 0; k < kAxes; ++k) *axes[k] = TlTruncate(work.value[k]);
}

}  // namespace velmo
