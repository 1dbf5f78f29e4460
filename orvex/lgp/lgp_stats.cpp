/*
 * Reduces a dot grid to the figures of CKLgpStats in one pass over its rows, then adds the size of
 * the grid's box. A grid without rows still gives a result, with zero counts.
 */
#include "orvex/lgp/lgp_stats.h"

#include <algorithm>
#include <limits>

#include "orvex/lgp/grid_dot.h"

CKLgpStats computeLgpStats(CKGridDot& grid)
{
    CKLgpStats s;
    int rows = 0, widest = 0;
    // Infinity marks an extreme that no dot or gap has set yet; what is still infinite at the end
    // becomes 0.
    const double none = std::numeric_limits<double>::infinity();
    double minLen = none, maxLen = -none, minGap = none, maxGap = -none;
    if (CKGridDotRowList* list = grid.getRows()) {
        for (const CKGridDotRow* row : *list) {
            ++rows;
            const int n = static_cast<int>(row->m_pLines.size());
            s.count += n;
            widest = std::max(widest, n);
            const CKGridDotLine* previous = nullptr;
            for (const CKGridDotLine* dot : row->m_pLines) {
                const double length = dot->dotEndx - dot->dotStartx;
                minLen = std::min(minLen, length);
                maxLen = std::max(maxLen, length);
                if (previous != nullptr) {
                    const double gap = dot->dotStartx - previous->dotEndx;
                    // Touching or overlapping neighbours give a gap of 0 or less and leave the
                    // extremes alone.
                    if (gap > 0.0) {
                        minGap = std::min(minGap, gap);
                        maxGap = std::max(maxGap, gap);
                    }
                }
                previous = dot;
            }
        }
    }
    // A vertical grid's stored rows are its columns: 4 rows of at most 9 dots give 9 rows and 4
    // columns.
    s.rows = grid.m_bGridVert != 0 ? widest : rows;
    s.cols = grid.m_bGridVert != 0 ? rows : widest;
    const CKRect box = grid.getBBox();
    if (box.isValid()) {
        s.width = static_cast<int>(box.width());
        s.height = static_cast<int>(box.height());
    }
    s.minLength = (minLen == none ? 0.0 : minLen) + 0.0005;
    s.maxLength = (maxLen == -none ? 0.0 : maxLen) + 0.0005;
    s.minGap = (minGap == none ? 0.0 : minGap) + 0.0005;
    s.maxGap = (maxGap == -none ? 0.0 : maxGap) + 0.0005;
    return s;
}
