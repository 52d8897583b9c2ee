// Fixed-function OpenGL drawing of a scene: each entity compiled once into a display list, a
// frame being one matrix load and one list call per entity. Every call needs the rendering
// context current on the calling thread.
#pragma once

#include "solidview/scene.h"
#include "solidview/viewer_settings.h"

namespace solidview {

// Sets up the scene's lights (fixed relative to the eye) and compiles every entity's list and
// the corner ticks of every entity and of the scene. False when no list ids could be reserved.
bool GrBuildDisplayLists(GrScene& scene);
// Compiles 24 corner ticks, 2 pixels wide, reaching `length` into the box from each corner.
void GrBuildBoxTicks(std::int32_t list, const Vec4& min, const Vec4& max, float length);
// Clears and draws one frame; the selection's ticks only in object control.
void DrawScene(const GrScene* scene, const ViewerSettings& settings);

// The GL state of each render setting.
void ApplyAntialias(int mode);
void ApplyDepthFunc(int function);
void ApplyLighting(bool on, const GrScene* scene);
void ApplyShading(bool smooth);
void ApplyCulling(bool on);
void ApplyWireframe(bool on);
// Viewport and perspective projection for a client area; the model-view matrix is reset.
void ApplyProjection(int width, int height, float fov, float zNear, float zFar);

}  // namespace solidview
