// Qt on the server's thread: the application object is made the first time the layer starts,
// lives as long as the process (a library that links Qt is never unloaded) and its events
// are served from the server's own wait.
#pragma once

namespace velmo {

// Creates the QApplication when there is none (Qt's offscreen platform when no display can
// be opened) and joins Qt's event dispatch to the thread's waits. False when Qt cannot start.
bool start_qt();

// Serves what Qt has ready without blocking (used before the server waits again when the
// layer itself queued work, and by tests).
void serve_qt();

}  // namespace velmo
