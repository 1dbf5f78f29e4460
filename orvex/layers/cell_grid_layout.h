// The square cells the orderings' grids lay over a drawing: the first
// cell's corner, the cell size and the counts across and down, and the cell
// of a coordinate. The grids that hold entries in these cells derive from
// it and fill the layout from the drawing's extent.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

class CKCellGridLayout {
protected:
    explicit CKCellGridLayout(int cells = 0) : m_iNx(cells), m_iNy(cells) {}

    // The cell of a coordinate: -1 before the first, the count after the
    // last.
    int column(double x) const
    {
        const double v = std::floor((x - m_dX0) / m_dCell);
        return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(m_iNx)));
    }
    int row(double y) const
    {
        const double v = std::floor((y - m_dY0) / m_dCell);
        return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(m_iNy)));
    }
    // The index of a cell in a row-major list, the cell held to the grid.
    size_t cellIndex(int c, int r) const
    {
        c = std::clamp(c, 0, m_iNx - 1);
        r = std::clamp(r, 0, m_iNy - 1);
        return static_cast<size_t>(r) * static_cast<size_t>(m_iNx) + static_cast<size_t>(c);
    }

    double m_dCell = 1.0, m_dX0 = 0.0, m_dY0 = 0.0;
    int m_iNx, m_iNy;
};
