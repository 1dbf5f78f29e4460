#include "platform/paint_pump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

void sleepWhilePainting(int ms)
{
    constexpr int kSliceMs = 100;
    for (int left = ms; left > 0; left -= kSliceMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSliceMs)));
        pumpPaint();
    }
}

} // namespace platform
