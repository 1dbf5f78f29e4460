/*
 * Keeps one pump for the whole process together with the id of the thread that last set it, and
 * compares the caller's thread with that id before running the pump or slicing a sleep.
 */
#include "platform/paint_pump.h"

#include "platform/local_time.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace platform {

namespace {

PaintPump& installedPump()
{
    static PaintPump pump;
    return pump;
}

// The thread that installed the pump: window events are that thread's
// alone, so a worker's call runs no pump.
std::atomic<std::thread::id>& pumpThread()
{
    static std::atomic<std::thread::id> id;
    return id;
}

} // namespace

PaintPump setPaintPump(PaintPump pump)
{
    pumpThread() = std::this_thread::get_id();
    std::swap(installedPump(), pump);
    return pump;
}

void pumpPaint()
{
    if (pumpThread().load() != std::this_thread::get_id())
        return;
    const PaintPump& pump = installedPump();
    if (pump)
        pump();
}

bool paintPumpRunsHere()
{
    return pumpThread().load() == std::this_thread::get_id() && installedPump();
}

void sleepWhilePainting(int ms)
{
    if (!paintPumpRunsHere()) {
        if (ms > 0)
            ::Sleep(static_cast<DWORD>(ms));
        return;
    }
    // A sleep of 250 ms becomes slices of 100, 100 and 50, with the pump run after each; zero or
    // less neither sleeps nor pumps.
    for (int left = ms; left > 0; left -= PAINT_SLICE_MS) {
        ::Sleep(static_cast<DWORD>(std::min(left, PAINT_SLICE_MS)));
        pumpPaint();
    }
}

} // namespace platform
