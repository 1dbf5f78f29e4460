// Helpers of the shape-font and text-outline tests: a compact text of the
// paths of a compound, and font fixtures written with the library's writer.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "intake/shx_font.h"
#include "intake/shx_writer.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace shx_test {

inline std::string num(double v)
{
    char buf[32];
    if (std::fabs(v) < 0.0005)
        v = 0.0;
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

inline std::string pt(const CKPoint& p) { return num(p.x) + "," + num(p.y); }

// "M x,y L x,y C x,y ...; " per path in tree order: L a line, C a curve
// (its end point), A an arc; stored coordinates.
inline void describeInto(CKElement* e, std::string& out)
{
    if (auto* path = dynamic_cast<CKPath*>(e)) {
        out += "M" + pt(path->getStartPt());
        if (CKObList* segs = path->getSegmentList()) {
            POSITION pos = segs->GetHeadPosition();
            while (pos != nullptr) {
                auto* s = static_cast<CKSegment*>(segs->GetNext(pos));
                out += s->isLine() ? " L" : s->isCurveTo() ? " C" : " A";
                out += pt(s->getEndPt());
            }
        }
        out += "; ";
        return;
    }
    if (auto* c = dynamic_cast<CKCompound*>(e)) {
        if (CKObList* children = c->getChildElementList()) {
            POSITION pos = children->GetHeadPosition();
            while (pos != nullptr)
                describeInto(static_cast<CKElement*>(children->GetNext(pos)), out);
        }
    }
}

inline std::string describe(CKElement* e)
{
    std::string out;
    describeInto(e, out);
    return out;
}

inline std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(static_cast<uint8_t>(v)));
    return s;
}

// A small font: "A" a box 4 wide and 8 high drawn with vectors, then a
// move to the advance 6; "B" a vertical stroke of 8 and a half-circle bulge
// back down; "-" a flat stroke 4 long, 4 up; "." a square 1 x 1; with
// extraCode an 8 x 8 box under that code.
inline std::vector<ShxShape> fixtureShapes(uint32_t extraCode = 0)
{
    std::vector<ShxShape> shapes = {
        {'A', "A", bytes({2, 1, 0x40, 0x84, 0x48, 0x8C, 2, 8, 6, 0, 0})},
        {'B', "B", bytes({2, 1, 0x84, 12, 0, -8, 127, 2, 8, 6, 0, 0})},
        {'-', "MINUS", bytes({2, 8, 0, 4, 1, 0x40, 2, 8, 2, -4, 0})},
        {'.', "DOT", bytes({2, 1, 0x10, 0x14, 0x18, 0x1C, 2, 8, 2, 0, 0})},
    };
    if (extraCode != 0)
        shapes.push_back({extraCode, "CJK", bytes({2, 1, 0x80, 0x84, 0x88, 0x8C, 2, 8, 10, 0, 0})});
    return shapes;
}

inline ShxFontInfo fixtureInfo() { return ShxFontInfo{"fixture", 8, 2, 0}; }

} // namespace shx_test
