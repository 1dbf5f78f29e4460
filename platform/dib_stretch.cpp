/*
 * Maps destination pixels back to source pixels by nearest neighbour. plan clips the rectangle and
 * tabulates each column's source, while sourceRow works rows out on demand from the values plan
 * stored, so plan must have succeeded first.
 */
#include "platform/dib_stretch.h"

#include <algorithm>
#include <cmath>

namespace platform {

bool StretchPlan::plan(const DibView& view, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                       int wSrc, int hSrc, const RECT& clip)
{
    // A negative extent mirrors: xDest 100 with wDest -10 covers columns 90 to 99, and column 99
    // gets u = 0.05, the start of the source.
    const int64_t dx0 = wDest > 0 ? xDest : int64_t{xDest} + wDest;
    const int64_t dy0 = hDest > 0 ? yDest : int64_t{yDest} + hDest;
    const int64_t dx1 = dx0 + (wDest > 0 ? wDest : -int64_t{wDest});
    const int64_t dy1 = dy0 + (hDest > 0 ? hDest : -int64_t{hDest});
    m_x0 = std::max<int64_t>(dx0, clip.left);
    m_x1 = std::min<int64_t>(dx1, clip.right);
    m_y0 = std::max<int64_t>(dy0, clip.top);
    m_y1 = std::min<int64_t>(dy1, clip.bottom);
    m_columns.clear();
    // A zero extent gives an empty range and stops here, before the divisions by wDest and hDest.
    if (m_x0 >= m_x1 || m_y0 >= m_y1)
        return false;
    m_columns.resize(static_cast<size_t>(m_x1 - m_x0));
    for (int64_t px = m_x0; px < m_x1; ++px) {
        const double u = (static_cast<double>(px) + 0.5 - xDest) / wDest;
        const double sx = std::floor(xSrc + u * wSrc);
        m_columns[static_cast<size_t>(px - m_x0)] = sx >= 0.0 && sx < view.width() ? static_cast<int>(sx) : -1;
    }
    m_yDest = yDest;
    m_hDest = hDest;
    m_ySrc = ySrc;
    m_hSrc = hSrc;
    m_height = view.height();
    return true;
}

int StretchPlan::sourceRow(int64_t py) const
{
    const double v = (static_cast<double>(py) + 0.5 - m_yDest) / m_hDest;
    const double sy = std::floor(m_ySrc + v * m_hSrc);
    return sy >= 0.0 && sy < m_height ? static_cast<int>(sy) : -1;
}

} // namespace platform
