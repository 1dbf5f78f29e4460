#include "platform/paint_pump.h"

#include <utility>

namespace platform {

namespace {

PaintPump& installedPump()
{
    static PaintPump pump;
    return pump;
}

} // namespace

PaintPump setPaintPump(PaintPump pump)
{
    std::swap(installedPump(), pump);
    return pump;
}

void pumpPaint()
{
    const PaintPump& pump = installedPump();
    if (pump)
        pump();
}

} // namespace platform
