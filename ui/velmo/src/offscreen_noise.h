// Headless, the layer's windows live on Qt's offscreen platform, which warns on every window
// call it cannot carry out ("This plugin does not support raise()"), and Qt warns when the
// session has no XDG_RUNTIME_DIR (a login without a desktop). Those are expected there and
// only noise in the driver's terminal.
#pragma once

namespace velmo {

// Drops those warnings from Qt's messages from now on; every other message goes on as before.
void drop_offscreen_warnings();

}  // namespace velmo
