// Whether the toolkit will find a display: Qt ends the process when it cannot open one, so the
// program asks first and can say why in plain words.
#pragma once

namespace solidview {

bool DisplayReachable();

}  // namespace solidview
