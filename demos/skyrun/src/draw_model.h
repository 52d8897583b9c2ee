// Drawing a line model: every distinct point is taken to eye space once through the vertex
// table, then each pen line is clipped in depth, projected, clipped to the window and handed on.
#pragma once

#include <functional>

#include "flight.h"
#include "line_models.h"

namespace skyrun {

// Receives one visible line in window pixels, from the previous point to the current one.
using LineSink = std::function<void(int x0, int y0, int x1, int y1)>;

// `camera` takes world to eye space, `screen` eye space to pixels (screen_transform); lines are
// kept to x 0..width, y 0..height.
void DrawModel(LineModel& model, const Mat4& camera, const Mat4& screen, int width, int height,
               const LineSink& draw);

}  // namespace skyrun
