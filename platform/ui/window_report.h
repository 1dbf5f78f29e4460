// The window report: a switch for tests that drive the program from the
// outside, through the X server (xdotool). With ORVEX_WINDOW_REPORT naming a
// file, the program's event loop rewrites that file every 50 ms (and so does
// a wait of the interface thread that runs the paint events) with what its
// windows show, so that the test finds the controls it clicks and can tell
// that the program answers (a program whose interface thread is stuck stops
// writing). It is written as every output is (platform::replaceFile): a file
// is replaced whole, while a device node or a FIFO is written into, one whole
// report each time (a FIFO only while it has a reader), and never replaced.
// The lines:
//
//   written N           the report's number (counted from 1)
//   waiting W           1 when written from inside a wait of the interface
//                       thread that runs the paint events (a controller's
//                       connect or reply, the pause between tries, a
//                       document's load), 0 when written by the event loop
//   paints N            paint events of the main window and its children so far
//   waitbox B P F       wait boxes shown so far, and how often they woke up:
//                       polls of the done flag and frames of the bar
//   highlight ID        the command id of the menu item last highlighted
//   commands B E        commands (WM_COMMAND) begun and ended so far: their
//                       difference is how many run now, one inside another
//   command S ID        command number S (counted from 1) was ID; the last
//                       32 begun are listed
//   boxes N ANSWERED    message boxes asked for so far, and how many were answered
//   box I "TEXT"        the text of message box I (from 0, in the order asked)
//   window XID KIND TEMPLATE X Y W H "TITLE"
//                       a shown top-level window: its X window, "frame",
//                       "modal" or "modeless", the dialog template id (0
//                       for none), its place on the screen
//   control XID ID ENABLED X Y W H CLASS "LABEL"
//                       a control shown on screen in that window: its
//                       command id, 1 when enabled, its place on the screen;
//                       an edit's LABEL is its text, a choice's the entry
//                       it shows
//   rows XID ID COUNT SELECTED
//                       the rows of the list control ID, and how many of
//                       them are selected
//   tab XID ID INDEX X Y SELECTED "LABEL"
//                       the middle of tab INDEX of the tab control ID, and 1
//                       when it is the selected tab
//
// Texts are written as UTF-8 with '"' and line ends replaced by "'" and a
// space. Without the variable nothing of this runs.
#pragma once

#include "platform/cstring.h"

class wxEvent;

namespace platform::ui {

// Starts the report when the variable names a file (the event loop runs).
void startWindowReport();
void stopWindowReport();
// Counted by the application's event filter.
void noteEventForReport(const wxEvent& event);
// Held by the paint pump of a wait while it runs the window's events: a
// report written meanwhile (by the loop's timer, which runs there too, or
// when the pump ends and one is due) says that the interface thread waits.
class WaitForReport {
public:
    WaitForReport();
    ~WaitForReport();
    WaitForReport(const WaitForReport&) = delete;
    WaitForReport& operator=(const WaitForReport&) = delete;
};
// A command begun (true) or ended (false).
void noteCommand(unsigned id, bool begun);
// A message box about to be shown, and its answer.
void noteMessageBoxShown(const CString& text);
void noteMessageBoxAnswered();

} // namespace platform::ui
