// The floor: the same triangles compiled into one display list and drawn by a bare GLX window,
// no toolkit, no per-entity matrices, no status line.
#pragma once

#include "solidview/scene.h"

namespace solidview_bench {

class GlFloor {
  public:
    // Opens a window of the given size on $DISPLAY and compiles the scene's first entity, lit,
    // depth-tested and culled as the viewer draws it.
    GlFloor(const solidview::GrScene& scene, int width, int height);
    ~GlFloor();
    bool ok() const { return context_ != nullptr; }
    // One frame: clear, load the view, call the list, swap and wait for the drawing.
    void Frame();

  private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    void* context_ = nullptr;
    unsigned list_ = 0;
    solidview::Mat4 view_{};
};

}  // namespace solidview_bench
