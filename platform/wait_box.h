// The wait box: the modal box the interface thread shows while a worker
// thread does a slow operation (a controller's connect, self-check, file
// deletion, format or log read). The box shows a text, looks at a done flag
// every poll period and closes itself once the worker has set it; the flag
// is the only datum the two threads share.
//
// The windowed program installs a box with a window (whose events run while
// it waits, so the program repaints and nothing else can be clicked); with
// none installed (the tools, the tests of the models) the wait looks at the
// flag without a display. Every wait of the program goes through here.
//
// runBehindWaitBox is the whole pattern: it starts the worker, runs the box
// and joins the worker before it returns. Message boxes the worker asks for
// are held while it runs (platform::MessageBoxHold) and shown on the calling
// thread after the join, in the order asked, so a worker never makes a
// window.
#pragma once

#include "platform/cstring.h"

#include <atomic>
#include <functional>

namespace platform {

// Runs until `done` is set, showing `text`, looking at the flag every
// `pollMs` milliseconds.
using WaitBox = std::function<void(const std::atomic<bool>& done, const CString& text, int pollMs)>;

// Installs the box (an empty function restores the wait without a
// display); returns the previous one.
WaitBox setWaitBox(WaitBox box);
// Runs the installed box, or the wait without a display, until `done`.
void runWaitBox(const std::atomic<bool>& done, const CString& text, int pollMs);

// What the boxes shown so far cost the interface thread: how many were
// shown, and how often they woke up, to look at the done flag (polls) and to
// move the bar (frames). The window report tells them; a box that woke far
// more often than its poll period and its bar need would show there.
struct WaitBoxWakeups {
    long boxes = 0;
    long polls = 0;
    long frames = 0;
};
enum class WaitBoxWakeup { Shown, Poll, Frame };
void countWaitBoxWakeup(WaitBoxWakeup what);
WaitBoxWakeups waitBoxWakeups();

// Runs `work` on a worker thread behind the wait box (see above); returns
// once the worker has ended and its held message boxes have been shown. An
// exception the work throws is thrown again here, after those boxes.
void runBehindWaitBox(const CString& text, int pollMs, const std::function<void()>& work);

} // namespace platform
