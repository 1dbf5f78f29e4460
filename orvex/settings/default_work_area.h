// The work area without a device: 1200 x 1000 mm from the origin. The
// settings answer it when no device is current, and the job compilers, the
// orderings, the import and the views take it when they have no settings.
#pragma once

#include "shapecore/model/point.h"

inline constexpr double NO_DEVICE_WIDTH = 1200.0;
inline constexpr double NO_DEVICE_HEIGHT = 1000.0;

inline CKRect noDeviceWorkArea()
{
    return CKRect(0.0, 0.0, NO_DEVICE_WIDTH, NO_DEVICE_HEIGHT);
}

inline CKPoint noDeviceWorkAreaSize()
{
    return CKPoint(NO_DEVICE_WIDTH, NO_DEVICE_HEIGHT);
}
