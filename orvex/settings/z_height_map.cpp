/*
 * Finds the grid cell around a point and blends its four corner heights, first along X on the two
 * rows, then along Y between them. Outside the rectangle the same two lambdas work on one edge row
 * or column, or pick a corner. Since the result is always true, a caller who needs to know whether
 * a height was found has to preset the output and compare.
 */
#include "orvex/settings/z_height_map.h"

#include <algorithm>
#include <cmath>

bool CKZHeightMap::heightAt(const CKPoint& p, double& height) const
{
    // The step divisions below need at least two grid lines each way, because a count of 1 would
    // divide by zero.
    if (rows < 2 || columns < 2 || static_cast<int>(heights.size()) < rows)
        return true;
    const double cstep = std::fabs(maximum.x - minimum.x) / (columns - 1);
    const double rstep = std::fabs(maximum.y - minimum.y) / (rows - 1);
    auto z = [&](int r, int c, double& out) {
        const std::vector<double>& row = heights[static_cast<size_t>(r)];
        if (static_cast<int>(row.size()) < columns)
            return false;
        out = row[static_cast<size_t>(c)];
        return true;
    };
    // Linear between the two grid lines around a coordinate.
    auto along = [](double t, double start, double step, int count, int& index, double& u) {
        index = step > 0.0 ? static_cast<int>((t - start) / step) : 0;
        index = std::clamp(index, 0, count - 2);
        u = step > 0.0 ? (t - start - index * step) / step : 0.0;
    };
    const bool xInside = p.x >= minimum.x && p.x <= maximum.x;
    const bool yInside = p.y >= minimum.y && p.y <= maximum.y;
    int col = 0, row = 0;
    double u = 0.0, v = 0.0, a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    if (xInside && yInside) {
        along(p.x, minimum.x, cstep, columns, col, u);
        along(p.y, minimum.y, rstep, rows, row, v);
        if (!z(row, col, a) || !z(row, col + 1, b) || !z(row + 1, col, c) || !z(row + 1, col + 1, d))
            return true;
        const double low = a + (b - a) * u;
        const double high = c + (d - c) * u;
        height = low + (high - low) * v;
        return true;
    }
    if (!xInside) {
        // Left or right of the rectangle: along the first or last column.
        const int edge = p.x <= minimum.x ? 0 : columns - 1;
        if (p.y <= minimum.y) {
            z(0, edge, height);
        } else if (p.y >= maximum.y) {
            z(rows - 1, edge, height);
        } else {
            along(p.y, minimum.y, rstep, rows, row, v);
            if (z(row, edge, a) && z(row + 1, edge, b))
                height = a + (b - a) * v;
        }
        return true;
    }
    // Above or below with x inside: along the first or last row.
    const int edge = p.y <= minimum.y ? 0 : rows - 1;
    along(p.x, minimum.x, cstep, columns, col, u);
    if (z(edge, col, a) && z(edge, col + 1, b))
        height = a + (b - a) * u;
    return true;
}

