// The lines a recording device context was asked to draw, each with the
// colour of the pen selected at the time (a preview's moves).
#pragma once

#include "platform/dc.h"

#include <vector>

struct DrawnLine {
    COLORREF pen;
    CPoint from, to;
    bool operator==(const DrawnLine& o) const { return pen == o.pen && from == o.from && to == o.to; }
};

inline std::vector<DrawnLine> drawn(const CDC* dc)
{
    std::vector<DrawnLine> out;
    COLORREF pen = 0xFFFFFFFF;
    CPoint at(0, 0);
    for (const auto& c : dc->getCalls()) {
        if (c.kind == CDC::CALL_SELECTPEN)
            pen = static_cast<COLORREF>(c.value);
        else if (c.kind == CDC::CALL_MOVETO)
            at = c.points[0];
        else if (c.kind == CDC::CALL_LINETO) {
            out.push_back({pen, at, c.points[0]});
            at = c.points[0];
        }
    }
    return out;
}
