// Where the suite keeps a user's own files.
#pragma once

#include <string>

namespace plat {

// $XDG_CONFIG_HOME/kinetra, XDG_CONFIG_HOME defaulting to ~/.config (a relative value is
// ignored, as the XDG rules say); empty when no home folder is known.
std::string user_config_dir();

}  // namespace plat
