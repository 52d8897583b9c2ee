// How the waits and the message queue keep the display connection's followed state (the window
// in front) current without asking the X server at every use.
#pragma once

namespace plat::detail {

// For the waits that also wait for window messages: the descriptor of the connection to watch,
// -1 while nothing on it is followed; and, after each poll that watched it, its result, which
// answers whether the descriptor is still to be watched.
int watched_display_fd();
bool display_polled(short revents);

// A message from another process may follow a change that process made on the display (it
// activated its window, then asked): what the last wait read is then not enough, and the next
// use reads the connection first.
void display_read_outdated();

}  // namespace plat::detail
