// The paint pump: long work on the user-interface thread (reading a large
// document, say) calls platform::pumpPaint now and then so that windows
// repaint while the work goes on. The window layer installs the pump that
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

} // namespace platform
