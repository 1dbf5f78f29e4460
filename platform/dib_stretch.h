// Where a picture drawn with StretchDIBits lands: the destination pixels
// inside the clip and, for each destination column and row, the source
// pixel under its centre (nearest pixel). The pixel-painting device
// contexts share it.
#pragma once

#include "platform/dib.h"
#include "platform/int_geometry.h"

#include <cstdint>
#include <vector>

namespace platform {

class StretchPlan {
public:
    // False when no destination pixel inside clip is covered.
    bool plan(const DibView& view, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
              int hSrc, const RECT& clip);

    // Destination pixels [x0, x1) x [y0, y1).
    int64_t x0() const { return m_x0; }
    int64_t x1() const { return m_x1; }
    int64_t y0() const { return m_y0; }
    int64_t y1() const { return m_y1; }
    // The source column under destination column px, -1 outside the picture.
    int sourceColumn(int64_t px) const { return m_columns[static_cast<size_t>(px - m_x0)]; }
    // The picture row (0 = top) under destination row py, -1 outside it.
    int sourceRow(int64_t py) const;

private:
    int64_t m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0;
    std::vector<int> m_columns;
    int m_yDest = 0, m_hDest = 1, m_ySrc = 0, m_hSrc = 1, m_height = 0;
};

} // namespace platform
