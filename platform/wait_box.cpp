#include "platform/wait_box.h"

#include "platform/message_box.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

namespace {

struct WaitBoxState {
    std::mutex mutex;
    WaitBox box;
};

WaitBoxState& state()
{
    static WaitBoxState s;
    return s;
}

std::atomic<long> g_boxes{0}, g_polls{0}, g_frames{0};

// The wait without a display: nothing to animate, so the flag is looked at
// often and the caller goes on as soon as the worker is done.
void waitWithoutDisplay(const std::atomic<bool>& done, int pollMs)
{
    const auto slice = std::chrono::milliseconds(std::clamp(pollMs, 1, 10));
    while (!done.load())
        std::this_thread::sleep_for(slice);
}

} // namespace

WaitBox setWaitBox(WaitBox box)
{
    WaitBoxState& s = state();
    std::lock_guard lock(s.mutex);
    std::swap(s.box, box);
    return box;
}

void runWaitBox(const std::atomic<bool>& done, const CString& text, int pollMs)
{
    WaitBox box;
    {
        WaitBoxState& s = state();
        std::lock_guard lock(s.mutex);
        box = s.box;
    }
    // Called without the lock: the box may itself wait for another.
    if (box)
        box(done, text, pollMs);
    else
        waitWithoutDisplay(done, pollMs);
}

void countWaitBoxWakeup(WaitBoxWakeup what)
{
    switch (what) {
    case WaitBoxWakeup::Shown:
        ++g_boxes;
        break;
    case WaitBoxWakeup::Poll:
        ++g_polls;
        break;
    case WaitBoxWakeup::Frame:
        ++g_frames;
        break;
    }
}

WaitBoxWakeups waitBoxWakeups()
{
    return WaitBoxWakeups{g_boxes.load(), g_polls.load(), g_frames.load()};
}

void runBehindWaitBox(const CString& text, int pollMs, const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    MessageBoxHold held;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            held.collect(work);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    runWaitBox(done, text, pollMs);
    // A box that ended early (a test's answer) still waits for the worker:
    // what it used is the caller's again only after the join.
    worker.join();
    held.replay();
    // What the work threw reaches the caller, after the boxes it asked for.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace platform
