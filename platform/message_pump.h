// The message pump: long work on the user-interface thread that must stay
// stoppable by the operator (a job preview drawing into the view) calls
// platform::pumpMessages now and then, so that the pending window events,
// user input included (a key press, a click), are handled while the work
// goes on. Unlike the paint pump, handlers may run a key handler of the
// window that does the work; the work reads what they set afterwards. The
// pump runs only on the thread that installed it (a worker's call does
// nothing). The window layer installs the pump over its event loop; without windows (the
// tools, most tests) none is installed and the call does nothing. Tests
// install their own to deliver scripted input.
#pragma once

#include <functional>

namespace platform {

using MessagePump = std::function<void()>;

// Installs the pump (an empty function removes it); returns the previous one.
MessagePump setMessagePump(MessagePump pump);
// Runs the installed pump once; nothing without one.
void pumpMessages();

} // namespace platform
