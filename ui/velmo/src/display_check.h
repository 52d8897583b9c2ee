// Whether the X display named by DISPLAY can be opened.
#pragma once

namespace velmo {

bool display_usable();

}  // namespace velmo
