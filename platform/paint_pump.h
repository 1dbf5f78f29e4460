// The paint pump: long work on the user-interface thread (reading a large
// document, say, or waiting for a controller's reply) calls
// platform::pumpPaint now and then so that windows repaint while the work
// goes on. The pump runs only on the thread that installed it; a worker's
// call does nothing. The window layer installs the pump that
// processes the pending paint events of its loop; without windows (the
// tools, most tests) no pump is installed and the call does nothing.
#pragma once

#include <functional>

namespace platform {

using PaintPump = std::function<void()>;

// Installs the pump (an empty function removes it); returns the previous one.
PaintPump setPaintPump(PaintPump pump);
// Runs the installed pump once; nothing without one.
void pumpPaint();
// Whether pumpPaint runs a pump on the calling thread: the windows' own
// thread while the window layer runs. A wait there is cut into slices with
// the pump between them; anywhere else a wait is one wait.
bool paintPumpRunsHere();
// The longest slice of such a wait, between two runs of the pump.
inline constexpr int PAINT_SLICE_MS = 100;
// Sleeps `ms` milliseconds on the elapsed-time clock (Sleep, so a test's
// virtual clock moves instead); on the pump's thread the windows repaint
// after every slice of the sleep.
void sleepWhilePainting(int ms);

} // namespace platform
