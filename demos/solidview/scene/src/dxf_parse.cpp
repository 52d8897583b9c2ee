// Reads the groups of an ASCII DXF file into the flat records of dxf_records.h. Section,
// table and entity markers are recognised only under the group codes that carry them in DXF
// (0 for markers, 2 for names), so a layer or a text that happens to read "ENDSEC" ends nothing.
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "dxf_records.h"
#include "solidview/diagnostics.h"
#include "solidview/dxf.h"

namespace solidview {

// A range table. Examples: 8 gives text, 20 gives float, 62 and 70 give integer, 999 gives a
// comment, and 1071 gives integer. Negative codes fall into the first range, text.
DxfGroupKind DxfKindOfCode(std::int32_t code) {
    if (code < 10) return DXF_TEXT;
    if (code <= 59) return DXF_FLOAT;
    if (code <= 79) return DXF_INTEGER;
    if (code <= 139) return DXF_TEXT;
    if (code <= 147) return DXF_FLOAT;
    if (code <= 169) return DXF_TEXT;
    if (code <= 175) return DXF_INTEGER;
    if (code <= 209) return DXF_TEXT;
    if (code <= 239) return DXF_FLOAT;
    if (code <= 998) return DXF_TEXT;
    if (code == 999) return DXF_COMMENT;
    if (code <= 1009) return DXF_TEXT;
    if (code <= 1059) return DXF_FLOAT;
    if (code <= 1079) return DXF_INTEGER;
    return DXF_TEXT;
}

namespace dxf {

namespace {

// Line feed is absent because lines arrive without it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The start of a number as a scanf-style reader sees it: leading blanks and a '+' skipped.
const char* NumberStart(std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && IsSpace(*p)) ++p;
    // from_chars refuses a leading '+', so it is skipped unless another sign follows. "+1.5" is
    // read as "1.5", while "+-1" stays as it is and fails.
    if (p + 1 < end && *p == '+' && p[1] != '-' && p[1] != '+') ++p;
    return p;
}

// The common "[-]digits[.digits]" with at most 15 digits, read exactly as from_chars would:
// both the digits and the power of ten are exact doubles, so their quotient is the correctly
// rounded value. Anything else (exponents, blanks, long mantissas) is left to from_chars.
bool PlainDecimal(std::string_view s, double& out) {
    // Example: "-12.50" gives mantissa 1250 and decimals 2, so 1250 / 100 = 12.5, and the result
    // is -12.5. "1." and ".5" are accepted, while a lone "-" or a 16th digit falls back to
    // from_chars.
    static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = -1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (++digits > 15) return false;
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c == '\r') {
            break;  // the line end of a file written with CR LF
        } else {
            return false;
        }
    }
    // A carriage return is accepted only as the very last byte: "1.5\r" passes, "1.5\rx" is
    // refused.
    if (digits == 0 || (i < s.size() && i + 1 != s.size())) return false;
    const double value = static_cast<double>(mantissa) / kPow10[decimals < 0 ? 0 : decimals];
    out = negative ? -value : value;
    return true;
}

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// A transparent hash lets the name map be searched with a string_view, without building a
// std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

enum class Flow {
    Ok,          // the awaited end marker was read
    SectionEnd,  // ENDSEC came before the awaited marker
    FileEnd,     // EOF came before the awaited marker
    Stop,        // no further group could be read
};

// Holds one code/value pair. Only the field that matches `kind` was set by the last read, and
// `text` views the input's buffer, so it is valid only until the next ReadGroup.
struct Group {
    std::int32_t code = 0;
    DxfGroupKind kind = DXF_TEXT;
    std::string_view text;
    float real = 0;
    std::int32_t integer = 0;

    bool Marker(std::string_view name) const {
        // A marker is a text group with code 0; the same word under any other code is not one.
        return code == 0 && kind == DXF_TEXT && text == name;
    }
};

class Parser {
  public:
    Parser(TextInput& input, Drawing& drawing) : in_(input), d_(drawing) {
        // Entity names start at the "Unknown" entry, and the cached last id below starts on it as
        // well.
        d_.names.emplace_back("Unknown");
        nameIds_.emplace(d_.names.back(), kUnknownName);
    }

    ParseResult Parse();

  private:
    bool ReadGroup();
    void ExplainStop();
    Flow SkipTo(std::string_view endMarker, const char* failure);
    Flow ReadTables();
    Flow ReadLayerTable();
    Flow ReadEntities();
    Flow ReadPolyline(std::size_t entity);
    std::uint32_t NameId(std::string_view name);

    TextInput& in_;
    Drawing& d_;
    Group g_;
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> nameIds_;
    std::uint32_t lastNameId_ = kUnknownName;
};

void Parser::ExplainStop() {
    if (in_.stop() == TextInput::Stop::LineTooLong)
        Diagnostic("dxf.c: ReadGroup, Line %d is longer than %zu bytes.\n", in_.line(),
                   TextInput::kMaxLine);
    else if (in_.stop() == TextInput::Stop::ReadError)
        Diagnostic("dxf.c: ReadGroup, Read error after line %d.\n", in_.line());
}

// Reads one group as two lines, a code line and a value line, and decodes the value by the kind of
// its code. Returns false, after a diagnostic, when a line is missing or a value does not parse.
bool Parser::ReadGroup() {
    const auto code_line = in_.NextLine();
    if (!code_line) {
        Diagnostic("dxf.c: ReadGroup, Could not read the group.\n");
        ExplainStop();
        return false;
    }
    const std::string_view cl = *code_line;
    std::int32_t code = 0;
    // Most code lines are a few digits after blanks; anything else takes the general path.
    const char* p = cl.data();
    const char* line_end = p + cl.size();
    while (p < line_end && *p == ' ') ++p;
    const char* digits = p;
    // The fast path stops after 9 digits, which always fit an int32 (at most 999999999).
    while (p < line_end && p - digits < 9 && *p >= '0' && *p <= '9')
        code = code * 10 + (*p++ - '0');
    // The path is simple when at least one digit was read and no further digit follows. "  62\r"
    // gives 62, while "-1" or a tenth digit go through from_chars. Both paths ignore anything
    // after the number.
    const bool simple = p != digits && (p == line_end || *p < '0' || *p > '9');
    const auto [end, ec] = simple ? std::from_chars_result{p, std::errc()}
                                  : std::from_chars(NumberStart(cl), line_end, code);
    if (ec == std::errc::result_out_of_range) {
        Diagnostic("dxf.c: ReadGroup, Line %d: group code '%.*s' is out of range.\n", in_.line(),
                   static_cast<int>(TrimEnd(cl).size() > 40 ? 40 : TrimEnd(cl).size()), cl.data());
        return false;
    }
    // A code line with no number, for example a blank one, is taken as code 0, so its value is
    // read as text.
    if (ec != std::errc()) code = 0;  // a code line without a number counts as code 0
    g_.code = code;
    g_.kind = DxfKindOfCode(code);

    const auto value_line = in_.NextLine();
    if (!value_line) {
        if (in_.stop() == TextInput::Stop::End)
            Diagnostic(
                "dxf.c: ReadGroup, The file ends at line %d before the value of group code "
                "%d.\n",
                in_.line(), code);
        ExplainStop();
        return false;
    }
    const std::string_view v = *value_line;
    switch (g_.kind) {
        case DXF_TEXT:
            g_.text = TrimEnd(v);
            return true;
        case DXF_COMMENT:
            // A comment keeps its trailing blanks; other text loses them.
            g_.text = v;
            return true;
        case DXF_FLOAT: {
            double real = 0;
            if (PlainDecimal(v, real)) {
                g_.real = static_cast<float>(real);
                return true;
            }
            const auto r = std::from_chars(NumberStart(v), v.data() + v.size(), real);
            // Values that are finite as a double but beyond float range are refused, so that the
            // cast cannot produce infinity; "1e39" is an example.
            if (r.ec == std::errc() && std::isfinite(real) &&
                std::fabs(real) <= std::numeric_limits<float>::max()) {
                g_.real = static_cast<float>(real);
                return true;
            }
            break;
        }
        case DXF_INTEGER: {
            // Fails on a value outside int32 as well as on one that is not a number.
            const auto r = std::from_chars(NumberStart(v), v.data() + v.size(), g_.integer);
            if (r.ec == std::errc()) return true;
            break;
        }
    }
    const std::string_view shown = TrimEnd(v).substr(0, 40);
    Diagnostic("dxf.c: ReadGroup, Line %d: '%.*s' is not a %s for group code %d.\n", in_.line(),
               static_cast<int>(shown.size()), shown.data(),
               g_.kind == DXF_FLOAT ? "representable number" : "32-bit integer", code);
    return false;
}

std::uint32_t Parser::NameId(std::string_view name) {
    // Compares against the last name first, so a run of entities on one layer costs one string
    // comparison each.
    if (d_.names[lastNameId_] == name) return lastNameId_;
    auto it = nameIds_.find(name);
    if (it == nameIds_.end()) {
        d_.names.emplace_back(name);
        // The map key is its own copy of the string, so growth of d_.names does not invalidate it.
        it = nameIds_.emplace(d_.names.back(), static_cast<std::uint32_t>(d_.names.size() - 1))
                 .first;
    }
    lastNameId_ = it->second;
    return lastNameId_;
}

// Skips groups up to the code-0 marker `endMarker`; ENDSEC and EOF also end the skip.
Flow Parser::SkipTo(std::string_view endMarker, const char* failure) {
    for (;;) {
        if (!ReadGroup()) {
            Diagnostic("%s", failure);
            return Flow::Stop;
        }
        if (g_.code != 0 || g_.kind != DXF_TEXT) continue;
        if (g_.text == endMarker) return Flow::Ok;
        if (g_.text == "ENDSEC") return Flow::SectionEnd;
        if (g_.text == "EOF") return Flow::FileEnd;
    }
}

Flow Parser::ReadLayerTable() {
    // Groups before the first LAYER marker are ignored. After it, each later code 2 or code 62
    // overwrites the current layer's name or colour.
    std::size_t current = 0;
    bool has_current = false;
    for (;;) {
        if (!ReadGroup()) {
            Diagnostic("dxf.c: ReadLayerTable, Could not read next group.\n");
            return Flow::Stop;
        }
        if (g_.Marker("ENDTAB")) return Flow::Ok;
        if (g_.Marker("ENDSEC")) return Flow::SectionEnd;
        if (g_.Marker("EOF")) return Flow::FileEnd;
        if (g_.Marker("LAYER")) {
            d_.layers.emplace_back();
            current = d_.layers.size() - 1;
            has_current = true;
        } else if (has_current && g_.code == 2 && g_.kind == DXF_TEXT) {
            d_.layers[current].name.assign(g_.text);
        } else if (has_current && g_.code == 62 && g_.kind == DXF_INTEGER) {
            d_.layers[current].colour = g_.integer;
        }
    }
}

Flow Parser::ReadTables() {
    struct Table {
        std::string_view name;
        const char* readFailure;
        const char* tablesFailure;
    };
    static constexpr Table kTables[] = {
        {"APPID", "dxf.c: ReadAppIdTable, Could not read next group.\n",
         "dxf.c: ReadTables, Could not read AppId Table.\n"},
        {"DIMSTYLE", "dxf.c: ReadDimStyleTable, Could not read next group.\n",
         "dxf.c: ReadTables, Could not read DimStyle Table.\n"},
        {"LTYPE", "dxf.c: ReadLTypeTable, Could not read next group.\n",
         "dxf.c: ReadTables, Could not read LType Table.\n"},
        {"LAYER", "", "dxf.c: ReadTables, Could not read Layer Table.\n"},
        {"STYLE", "dxf.c: ReadStyleTable, Could not read next group.\n",
         "dxf.c: ReadTables, Could not read Style Table.\n"},
        {"UCS", "dxf.c: ReadUCSTable, Could not read next group.\n",
         "dxf.c: ReadTables, Could not read UCS Table.\n"},
        {"VIEW", "dxf.c: ReadViewTable, Could not read next group.\n",
         "dxf.c: ReadTables, Could not read View Table.\n"},
        {"VPORT", "dxf.c: ReadVPortTable, Could not read next group.\n",
         "dxf.c: ReadTables, Could not read Vport Table.\n"},
        // Tables of later versions (BLOCK_RECORD, ...) are skipped the same way.
        {"", "dxf.c: ReadTables, Could not read next group.\n",
         "dxf.c: ReadTables, Could not read next group.\n"},
    };
    // Becomes true just after a TABLE marker; the next text group with code 2 then names the
    // table. Non-text groups in between leave it set.
    bool announced = false;
    for (;;) {
        if (!ReadGroup()) {
            Diagnostic("dxf.c: ReadTables, Could not read next group.\n");
            return Flow::Stop;
        }
        if (g_.kind != DXF_TEXT) continue;
        if (announced && g_.code == 2) {
            announced = false;
            // Unknown names use the last entry, whose empty name no real name matches.
            const Table* table = &kTables[std::size(kTables) - 1];
            for (const Table& t : kTables)
                if (t.name == g_.text) table = &t;
            const Flow flow =
                table->name == "LAYER" ? ReadLayerTable() : SkipTo("ENDTAB", table->readFailure);
            if (flow == Flow::Stop) Diagnostic("%s", table->tablesFailure);
            // An ENDSEC inside a table also closes the tables section, which counts as success.
            if (flow == Flow::SectionEnd) return Flow::Ok;
            if (flow != Flow::Ok) return flow;
            continue;
        }
        announced = g_.Marker("TABLE");
        if (g_.Marker("ENDSEC")) return Flow::Ok;
        if (g_.Marker("EOF")) return Flow::FileEnd;
    }
}

Flow Parser::ReadPolyline(std::size_t entity) {
    // The polyline and the entity are referred to across the loop. This is possible because
    // neither vector grows here, only vertices and faces do.
    Polyline& pl = d_.polylines[d_.entities[entity].polyline];
    // On the polyline itself, codes 70 to 74 set its flags and counts; on a vertex, the same codes
    // set the vertex's flags and indices.
    bool on_polyline = true;  // the polyline itself is current until the first code 0
    bool on_vertex = false;
    Vertex v;
    for (;;) {
        if (!ReadGroup()) {
            Diagnostic("dxf.c: ReadPolyline, Could not read next group.\n");
            return Flow::Stop;
        }
        if (g_.code == 0 && g_.kind == DXF_TEXT) {
            if (on_vertex) {
                // A vertex is stored only when the next code 0 arrives. A flags value of exactly
                // 128 makes it a face record; anything else, 192 for example, makes it a vertex.
                if (v.flags == 128) {
                    d_.faces.push_back(v);
                    ++pl.faceCount;
                } else {
                    d_.vertices.push_back(v);
                    ++pl.vertexCount;
                }
            }
            on_polyline = false;
            on_vertex = g_.text == "VERTEX";
            v = Vertex{};
            if (g_.text == "SEQEND") return Flow::Ok;
            if (g_.text == "ENDSEC" || g_.text == "EOF") {
                Diagnostic("dxf.c: ReadPolyline, The polyline ends without SEQEND at line %d.\n",
                           in_.line());
                return g_.text == "EOF" ? Flow::FileEnd : Flow::SectionEnd;
            }
            continue;
        }
        if (g_.kind == DXF_TEXT && g_.code == 8) {
            if (on_polyline) d_.entities[entity].name = NameId(g_.text);
        } else if (g_.kind == DXF_INTEGER) {
            if (g_.code == 62 && on_polyline) d_.entities[entity].colour = g_.integer;
            if (g_.code == 70) {
                if (on_vertex) v.flags = g_.integer;
                if (on_polyline) pl.flags = g_.integer;
            } else if (g_.code >= 71 && g_.code <= 74) {
                // Codes 71 to 74 map to slots 0 to 3 of the four-element arrays.
                if (on_vertex) v.index[g_.code - 71] = g_.integer;
                if (on_polyline) pl.counts[g_.code - 71] = g_.integer;
            }
        } else if (g_.kind == DXF_FLOAT && on_vertex) {
            if (g_.code == 10) v.x = g_.real;
            if (g_.code == 20) v.y = g_.real;
            if (g_.code == 30) v.z = g_.real;
        }
    }
}

// `current` is the entity that takes the following groups. An unsupported entity name sets none,
// so its groups are dropped until the next code 0.
Flow Parser::ReadEntities() {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t current = kNone;
    for (;;) {
        if (!ReadGroup()) {
            Diagnostic("dxf.c: ReadEntities, Could not read next group.\n");
            return Flow::Stop;
        }
        if (g_.code == 0 && g_.kind == DXF_TEXT) {
            current = kNone;
            const std::string_view name = g_.text;
            if (name == "ENDSEC") return Flow::Ok;
            if (name == "EOF") return Flow::FileEnd;
            std::int32_t kind = 0;
            if (name == "3DFACE")
                kind = FACE3D;
            else if (name == "LINE")
                kind = LINE;
            else if (name == "POLYLINE")
                kind = POLYLINE;
            else if (name == "POINT")
                kind = POINT;
            else if (name == "SOLID")
                kind = SOLID;
            else if (name == "TRACE")
                kind = TRACE;
            if (kind == 0) continue;
            Entity& e = d_.entities.emplace_back();
            e.kind = kind;
            current = d_.entities.size() - 1;
            if (kind != POLYLINE) continue;
            e.polyline = static_cast<std::uint32_t>(d_.polylines.size());
            Polyline& pl = d_.polylines.emplace_back();
            pl.vertexBegin = static_cast<std::uint32_t>(d_.vertices.size());
            pl.faceBegin = static_cast<std::uint32_t>(d_.faces.size());
            const Flow flow = ReadPolyline(current);
            if (flow == Flow::Stop) {
                Diagnostic("dxf.c: ReadEntities, Could not read polyline.\n");
                return Flow::Stop;
            }
            if (flow == Flow::SectionEnd) return Flow::Ok;
            if (flow == Flow::FileEnd) return flow;
            continue;  // the polyline stays current for the groups of its SEQEND
        }
        if (current == kNone) continue;
        Entity& e = d_.entities[current];
        if (g_.kind == DXF_TEXT && g_.code == 8) {
            e.name = NameId(g_.text);
        } else if (g_.kind == DXF_INTEGER && g_.code == 62) {
            e.colour = g_.integer;
        } else if (g_.kind == DXF_FLOAT && g_.code >= 10 && g_.code <= 33 && g_.code % 10 <= 3) {
            const int corner = g_.code % 10;
            const int axis = g_.code / 10 - 1;
            const int corners = e.kind == POINT      ? 1
                                : e.kind == LINE     ? 2
                                : e.kind == POLYLINE ? 0
                                                     : 4;
            // Points keep only corner 0 and lines only corners 0 and 1; polylines take no corners
            // here.
            if (corner < corners) e.corner[corner][axis] = g_.real;
        }
    }
}

ParseResult Parser::Parse() {
    // Outside a section only SECTION and EOF matter. After SECTION, the next text group is its
    // name if it has code 2; otherwise the name is no longer expected.
    bool in_section = false;
    bool expect_name = false;
    for (;;) {
        if (!ReadGroup()) {
            Diagnostic("dxf.c: ParseDxf, Could not read next group.\n");
            return ParseResult::Stopped;
        }
        // Non-text groups are ignored at this level and do not clear expect_name.
        if (g_.kind != DXF_TEXT) continue;
        if (!in_section) {
            if (g_.Marker("SECTION")) in_section = expect_name = true;
            if (g_.Marker("EOF")) return ParseResult::Complete;
            continue;
        }
        if (expect_name && g_.code == 2) {
            expect_name = false;
            const std::string_view name = g_.text;
            Flow flow;
            const char* failure;
            if (name == "HEADER") {
                flow = SkipTo("ENDSEC", "dxf.c: ReadHeader, Could not read next group.\n");
                failure = "dxf.c: ParseDxf, Could not read Header.\n";
            } else if (name == "TABLES") {
                flow = ReadTables();
                failure = "dxf.c: ParseDxf, Could not read Tables.\n";
            } else if (name == "BLOCKS") {
                flow = SkipTo("ENDSEC", "dxf.c: ReadBlocks, Could not read group.\n");
                failure = "dxf.c: ParseDxf, Could not read Blocks.\n";
            } else if (name == "ENTITIES") {
                flow = ReadEntities();
                failure = "dxf.c: ParseDxf, Could not read Entities.\n";
            } else {
                // Skipped group by group up to its ENDSEC.
                Diagnostic("dxf.c: ParseDxf, Skipping section '%.*s' at line %d.\n",
                           static_cast<int>(name.size()), name.data(), in_.line());
                // in_section stays set, so the skipped section's groups pass through this loop
                // until its ENDSEC marker.
                continue;
            }
            if (flow == Flow::Stop) {
                Diagnostic("%s", failure);
                return ParseResult::Stopped;
            }
            // An EOF met inside a section still counts as a complete drawing.
            if (flow == Flow::FileEnd) return ParseResult::Complete;
            // The section readers consume their own ENDSEC, so parsing is outside a section again.
            in_section = false;
            continue;
        }
        expect_name = false;
        if (g_.Marker("ENDSEC")) in_section = false;
        if (g_.Marker("EOF")) return ParseResult::Complete;
    }
}

}  // namespace

ParseResult ParseDxf(TextInput& input, Drawing& drawing) {
    // The parser is a temporary and fills the drawing in place; after Stopped, the drawing holds
    // whatever was read before the stop.
    return Parser(input, drawing).Parse();
}

}  // namespace dxf
}  // namespace solidview
