// Dot grids of exactly given rows for the drawing and output tests.
#pragma once

#include "orvex/lgp/grid_dot.h"

#include <utility>
#include <vector>

namespace lgptest {

struct RowRuns {
    double y;
    std::vector<std::pair<double, double>> runs;  // start = end: a dot (mark time 10)
};

// A grid on (0, 0) .. (20, 10), dot size 1, own transformer identity,
// holding exactly the given rows; the caller owns it.
inline CKGridDot* makeGrid(const std::vector<RowRuns>& rows)
{
    auto* g = new CKGridDot;
    g->m_dGridWidth = 20.0;
    g->m_dGridHeight = 10.0;
    g->generateDots(0);
    CKGridDotRowList* list = g->getRows();
    for (CKGridDotRow* r : *list)
        delete r;
    list->clear();
    for (const RowRuns& runsOfRow : rows) {
        auto* row = new CKGridDotRow(runsOfRow.y);
        for (const auto& [a, b] : runsOfRow.runs)
            row->m_pLines.push_back(a == b ? new CKGridDotLine(CKPoint(a, runsOfRow.y), 10)
                                           : new CKGridDotLine(a, b, runsOfRow.y));
        list->push_back(row);
    }
    g->setTransformer(CKTransformer());
    g->m_ptOrigin = CKPoint(0.0, 0.0);
    g->m_ptExtent = CKPoint(20.0, 10.0);
    g->m_dGridSize = 1.0;
    g->invalidateBBox();
    return g;
}

} // namespace lgptest
