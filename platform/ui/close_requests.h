// Close requests that reach the program's helper windows. Besides its own
// frames and dialogs the program has X windows an operator never sees as
// windows: the toolkit's group leader and its hidden helper windows, the
// tooltips and pop-ups. They carry the program's name and process like its
// main window, so a script or a test driver that asks "the program's window"
// to close (the WM_DELETE_WINDOW client message) may reach one of them. Left
// to the toolkit, a request to a tooltip or another pop-up window destroys
// it (the program's tooltips then never show again). Here each pop-up
// window's request goes to the main window, as a request to the main window
// itself does: its close runs (the save question), unless a modal dialog, a
// box or a menu holds the program, which refuses it as it refuses the main
// window's own. The group leader (an unmapped window of the program's name,
// the first the program makes) has no widget of its own, and the toolkit
// drops an event of a window without one: an invisible widget is made its
// widget, and it passes the leader's requests on like a pop-up's.
#pragma once

namespace platform::ui {

// Installed once wx has started; does nothing without the toolkit's X
// display.
void passHelperCloseRequests();

} // namespace platform::ui
