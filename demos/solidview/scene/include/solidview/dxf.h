// The DXF reader: an ASCII drawing becomes a scene with one entity per non-empty layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "solidview/scene.h"
#include "solidview/text_input.h"

namespace solidview {

enum DxfGroupKind : std::int32_t {
    DXF_TEXT = 1,
    DXF_FLOAT = 2,
    DXF_INTEGER = 3,
    DXF_COMMENT = 4,
};
// How the value line of a group with this code is read.
DxfGroupKind DxfKindOfCode(std::int32_t code);

// The 257 colours indexed by DXF colour number.
const std::array<Vec4, 257>& DxfColorTable();

// Each option counts as set only when it equals 1. Returns nothing after writing a message:
// a file that stops early (truncated, or a group that cannot be read) is refused whole, as is
// a drawing with nothing to draw or one too big for the memory at hand.
GrScenePtr ReadDxf(const std::string& path, std::int32_t invertNormals, std::int32_t smoothNormals,
                   std::int32_t reverseOrder, const TextInput::Progress& progress = {});
// The same from any input; `name` stands for the file in messages.
GrScenePtr ReadDxf(TextInput& input, const std::string& name, std::int32_t invertNormals,
                   std::int32_t smoothNormals, std::int32_t reverseOrder);

}  // namespace solidview
