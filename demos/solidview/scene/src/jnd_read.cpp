// Reads the JND formats as a stream of numbers. Every count and index is checked before it
// is used; a file that breaks a rule stops with a message naming its line.
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "solidview/diagnostics.h"
#include "solidview/jnd.h"

namespace solidview {

namespace {

// Pulls one token per value from the TextInput and turns a missing, malformed or out-of-range
// token into a Diagnostic naming the file, the current line and what the value was meant to be. It
// then returns false, so callers can stop at the first bad value.
class NumberReader {
  public:
    NumberReader(TextInput& in, const char* file) : in_(in), file_(file) {}

    // Reads an integer in [lo, hi]; `what` and `index` (-1 for none) describe it in messages.
    bool Int(std::int32_t& out, std::int32_t lo, std::int32_t hi, const char* what, long index) {
        const auto token = Next(what, index);
        if (!token) return false;
        const char* p = Start(*token);
        // from_chars must consume the whole token, so "12abc" fails. A value beyond the int32
        // range makes from_chars report an error, and it is reported as not an integer before the
        // range check is reached.
        const auto [end, ec] = std::from_chars(p, token->data() + token->size(), out);
        if (ec != std::errc() || end != token->data() + token->size())
            return NotANumber(*token, "an integer", what, index);
        // Both bounds are inclusive. When hi is below lo, as when a count of zero gives hi = -1,
        // every value fails.
        if (out < lo || out > hi) {
            Diagnostic("%s: DatReadScene, Line %d: %s%s is %d, outside %d to %d.\n", file_,
                       in_.line(), what, Index(index).c_str(), out, lo, hi);
            return false;
        }
        return true;
    }

    bool Float(float& out, const char* what, long index) {
        const auto token = Next(what, index);
        if (!token) return false;
        double value = 0;
        // Parsing as double first lets the magnitude be checked before narrowing. "1e39" parses as
        // a finite double but exceeds the largest float, so it is rejected instead of becoming
        // infinity; "inf" and "nan" fail the isfinite test.
        const auto [end, ec] = std::from_chars(Start(*token), token->data() + token->size(), value);
        if (ec != std::errc() || end != token->data() + token->size() || !std::isfinite(value) ||
            std::fabs(value) > std::numeric_limits<float>::max())
            return NotANumber(*token, "a representable number", what, index);
        out = static_cast<float>(value);
        return true;
    }

  private:
    static const char* Start(std::string_view token) {
        // from_chars does not accept a leading plus sign, so one is skipped. "+-3" and a lone "+"
        // keep it and then fail to parse.
        return token.size() > 1 && token[0] == '+' && token[1] != '-' ? token.data() + 1
                                                                      : token.data();
    }

    static std::string Index(long index) {
        return index < 0 ? std::string() : " " + std::to_string(index);
    }

    // An empty token means either an overlong word or the end of input. TextInput::stop() tells
    // which, so the message can say which.
    std::optional<std::string_view> Next(const char* what, long index) {
        auto token = in_.NextToken();
        if (token) return token;
        if (in_.stop() == TextInput::Stop::LineTooLong)
            Diagnostic(
                "%s: DatReadScene, Line %d: a word longer than %zu characters where %s%s "
                "should be.\n",
                file_, in_.line(), TextInput::kMaxToken, what, Index(index).c_str());
        else
            Diagnostic("%s: DatReadScene, The file ends at line %d before %s%s.\n", file_,
                       in_.line(), what, Index(index).c_str());
        return std::nullopt;
    }

    bool NotANumber(std::string_view token, const char* expected, const char* what, long index) {
        // At most the first 40 characters of the token go into the message. They are passed with
        // an explicit length, since a string_view need not end in a terminator.
        const std::string_view shown = token.substr(0, 40);
        Diagnostic("%s: DatReadScene, Line %d: '%.*s' is not %s (%s%s).\n", file_, in_.line(),
                   static_cast<int>(shown.size()), shown.data(), expected, what,
                   Index(index).c_str());
        return false;
    }

    TextInput& in_;
    const char* file_;
};

// Header counts may be anything from zero up to the largest int32, so later bounds such as count -
// 1 cannot overflow.
constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// Vertex j is the corner that edge j shares with the next edge of the cycle.
void VertexCycle(const char* file, int i, JndPolygon& poly,
                 const std::vector<std::array<std::int32_t, 2>>& edges) {
    // Edge indices are used unchecked here; DatReadScene calls this only after every edge index of
    // every polygon has passed its range check.
    for (int j = 0; j < poly.n; ++j) {
        const auto& e = edges[static_cast<std::size_t>(poly.edges[static_cast<std::size_t>(j)])];
        const auto& f =
            edges[static_cast<std::size_t>(poly.edges[static_cast<std::size_t>((j + 1) % poly.n)])];
        std::int32_t& v = poly.vertices[static_cast<std::size_t>(j)];
        // Example with edges (0,1), (1,2), (2,0). For j = 0, e = (0,1) and f = (1,2); e[0] = 0 is
        // not in f, so v = e[1] = 1. j = 1 gives 2, and j = 2 wraps to f = (0,1) and gives 0, so
        // the order an edge names its endpoints in does not matter.
        if (e[0] == f[0] || e[0] == f[1]) {
            v = e[0];
        } else {
            // Two edges in a row that share no point: the polygon is not a closed cycle.
            if (e[1] != f[0] && e[1] != f[1])
                Diagnostic("%s: DatReadScene, Polygon edges not joined on polygon %d.\n", file, i);
            // When neither endpoint is shared, the message is printed and e[1] is still stored;
            // reading goes on and the result stays a success.
            v = e[1];
        }
    }
}

// Space for `count` records, reserved only up to a bound so that a header announcing more
// than the file holds costs nothing; the arrays grow as records are actually read.
template <typename T>
void ReserveUpTo(std::vector<T>& v, std::int32_t count) {
    // A header claiming 2,000,000,000 points reserves only 65,536 entries; the rest are added one
    // by one as points are actually read.
    v.reserve(static_cast<std::size_t>(std::min<std::int32_t>(count, 1 << 16)));
}

}  // namespace

// Reads the header counts, then points, edges, polygons and, for version 2 only, entities, in that
// order. Each section's indices are bounded by counts already read, so an edge must name a point
// below n_points and a polygon an edge below n_edges. Returns 1 on success and 0 at the first
// error, leaving whatever was appended in the arrays.
int DatReadScene(int version, TextInput& input, JndArrays& a) {
    // This name only prefixes messages; version decides nothing else here.
    const char* file = version == 1 ? "jndv1.c" : "jndv2.c";
    NumberReader r(input, file);
    std::int32_t n_points = 0, n_edges = 0, n_polygons = 0, n_entities = 0;
    if (!r.Int(n_points, 0, kMaxCount, "the point count", -1) ||
        !r.Int(n_edges, 0, kMaxCount, "the edge count", -1) ||
        !r.Int(n_polygons, 0, kMaxCount, "the polygon count", -1) ||
        (version == 2 && !r.Int(n_entities, 0, kMaxCount, "the entity count", -1)))
        return 0;
    // Reserving and appending can throw bad_alloc. It is turned into a message with the current
    // line and a 0 result instead of escaping.
    try {
        ReserveUpTo(a.jndPoints, n_points);
        ReserveUpTo(a.jndEdges, n_edges);
        ReserveUpTo(a.jndPolygons, n_polygons);
        ReserveUpTo(a.jndEntities, n_entities);
        // Each record is appended before its values are read, so a failure leaves a partly filled
        // last record behind.
        for (long i = 0; i < n_points; ++i) {
            auto& p = a.jndPoints.emplace_back();
            if (!r.Float(p[0], "x of point", i) || !r.Float(p[1], "y of point", i) ||
                !r.Float(p[2], "z of point", i))
                return 0;
        }
        for (long i = 0; i < n_edges; ++i) {
            auto& e = a.jndEdges.emplace_back();
            // With no points the bound is -1, so any edge fails.
            if (!r.Int(e[0], 0, n_points - 1, "the first point of edge", i) ||
                !r.Int(e[1], 0, n_points - 1, "the second point of edge", i))
                return 0;
        }
        for (long i = 0; i < n_polygons; ++i) {
            JndPolygon& poly = a.jndPolygons.emplace_back();
            // The two versions store a polygon's material and edge count in opposite order.
            const bool head =
                version == 1
                    ? r.Int(poly.material, 0, kJndMaterials - 1, "the material of polygon", i) &&
                          r.Int(poly.n, 1, kJndMaxEdges, "the edge count of polygon", i)
                    : r.Int(poly.n, 1, kJndMaxEdges, "the edge count of polygon", i) &&
                          r.Int(poly.material, 0, kJndMaterials - 1, "the material of polygon", i);
            if (!head) return 0;
            for (int j = 0; j < poly.n; ++j)
                if (!r.Int(poly.edges[static_cast<std::size_t>(j)], 0, n_edges - 1,
                           "an edge of polygon", i))
                    return 0;
        }
        for (long i = 0; i < n_entities; ++i) {
            JndEntity& ent = a.jndEntities.emplace_back();
            if (!r.Int(ent.m, 1, kJndMaxPolygons, "the polygon count of entity", i)) return 0;
            for (int k = 0; k < ent.m; ++k)
                if (!r.Int(ent.polygons[static_cast<std::size_t>(k)], 0, n_polygons - 1,
                           "a polygon of entity", i))
                    return 0;
        }
    } catch (const std::bad_alloc&) {
        Diagnostic("%s: DatReadScene, Unable to allocate memory at line %d.\n", file, input.line());
        return 0;
    }
    // Corner cycles are worked out only once every record has passed its checks, since VertexCycle
    // trusts the edge indices.
    for (std::size_t i = 0; i < a.jndPolygons.size(); ++i)
        VertexCycle(file, static_cast<int>(i), a.jndPolygons[i], a.jndEdges);
    return 1;
}

// Opens path as a TextInput with the progress callback, reports a failure to open, and hands the
// stream to the overload above.
int DatReadScene(int version, const std::string& path, JndArrays& arrays,
                 const TextInput::Progress& progress) {
    const char* file = version == 1 ? "jndv1.c" : "jndv2.c";
    auto input = TextInput::OpenFile(path, progress);
    if (!input) {
        Diagnostic("%s: DatReadScene, Unable to open file '%s' for reading.\n", file, path.c_str());
        return 0;
    }
    if (version == 2) Diagnostic("jndv2.c:File opened\n");
    return DatReadScene(version, *input, arrays);
}

}  // namespace solidview
