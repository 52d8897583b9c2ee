// The per-user runtime directory that holds windows, name tables, locks and FIFOs.
#pragma once

#include <string>

namespace plat {

// $KINETRA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/kinetra, else /tmp/kinetra-<uid>; created with
// mode 0700 when missing. Empty when it cannot be created or belongs to another user or is
// open to others; `error` then says why.
std::string runtime_dir(std::string* error = nullptr);

// The folder the environment chooses by the rule above, neither checked nor created.
std::string runtime_dir_path();

}  // namespace plat
