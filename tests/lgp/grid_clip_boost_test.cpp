// The fill-area clip and the output view's inset clip of dot grids against
// Boost.Geometry's point-in-polygon on random star polygons.
#include <gtest/gtest.h>

#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/grid_dot_output.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint, false, true>;

// A star polygon of integer vertices around (10, 10); empty when degenerate.
std::vector<CKPoint> randomStar(std::mt19937& rng)
{
    // Between 3 and 16 corners, as the remainder runs from 0 to 13.
    const int n = 3 + static_cast<int>(rng() % 14);
    std::vector<double> angles(n);
    for (double& a : angles)
        a = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
    // Taking the corners in order of angle leads the outline once around the centre. Rounding can
    // still make edges cross, so callers check validity.
    std::sort(angles.begin(), angles.end());
    std::vector<CKPoint> pts;
    for (double a : angles) {
        // The radius is a whole number from 2 to 9, so corners stay within 1 to 19 on both axes,
        // inside the 20 mm grid.
        const double r = 2 + static_cast<double>(rng() % 8);
        CKPoint p(10 + std::round(r * std::cos(a)), 10 + std::round(r * std::sin(a)));
        // Two close angles can round to the same lattice point, which would give an edge of zero
        // length.
        if (pts.empty() || !(pts.back() == p))
            pts.push_back(p);
    }
    if (pts.size() < 3 || pts.front() == pts.back())
        return {};
    return pts;
}

CKPath* pathOf(const std::vector<CKPoint>& pts)
{
    auto* p = new CKPath(pts[0]);
    // The index runs one past the end and wraps, closing the path: three points give segments to
    // 1, 2 and back to 0.
    for (size_t i = 1; i <= pts.size(); ++i)
        p->addSegment(new CKLineTo(pts[i % pts.size()]));
    return p;
}

BPolygon boostOf(const std::vector<CKPoint>& pts, double dx, double dy)
{
    BPolygon poly;
    for (const CKPoint& p : pts)
        bg::append(poly.outer(), BPoint(p.x + dx, p.y + dy));
    // The polygon type is declared closed, so its ring must repeat the first point.
    bg::append(poly.outer(), BPoint(pts[0].x + dx, pts[0].y + dy));
    bg::correct(poly);
    return poly;
}

// Dots every 0.5 mm over 20 x 20 mm, off the integer levels of the vertices.
void denseDots(CKGridDot& g)
{
    g.m_dGridWidth = g.m_dGridHeight = 20.0;
    g.m_dRowDistance = g.m_dColDistance = 0.5;
    // Shifts that are no multiple of the pitch keep dots off horizontal and vertical edges, where
    // the result would hang on how each side treats a border.
    g.m_dShiftX = 0.0731;
    g.m_dShiftY = 0.137;
    g.m_iDotDirection = 1;
    g.m_iLGPMode = 2;
}

} // namespace

TEST(GridClipAgainstBoost, AreaClipKeepsExactlyTheDotsInsideTheMovedArea)
{
    std::mt19937 rng(2024);
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        const std::vector<CKPoint> pts = randomStar(rng);
        if (pts.empty())
            continue;
        BPolygon moved = boostOf(pts, 0, 0);
        // Self-crossing or flat outlines are skipped, since Boost's answer is only defined for
        // valid polygons.
        if (!bg::is_valid(moved) || std::fabs(bg::area(moved)) < 1e-9)
            continue;
        // The clip scans the area with its box's corner at the origin.
        double minX = 1e9, minY = 1e9;
        // With a lowest corner of (3, 4), the vertex (12, 9) is tested at (9, 5).
        for (const CKPoint& p : pts) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
        }
        moved = boostOf(pts, -minX, -minY);
        // The unclipped grid supplies the candidates. Both grids need identical settings, because
        // positions are compared as exact doubles and in order.
        CKGridDot all;
        denseDots(all);
        ASSERT_TRUE(all.generateDots(0));
        CKGridDot clipped;
        denseDots(clipped);
        clipped.setAreaEle(pathOf(pts));
        clipped.generateDots(0);
        std::vector<std::pair<double, double>> kept;
        // Null rows count as no dots kept, which passes only if Boost expects none either.
        if (clipped.getRows() != nullptr)
            for (const CKGridDotRow* r : *clipped.getRows())
                for (const CKGridDotLine* l : r->m_pLines)
                    kept.emplace_back(l->markPt.x, l->markPt.y);
        std::vector<std::pair<double, double>> expected;
        for (const CKGridDotRow* r : *all.getRows())
            for (const CKGridDotLine* l : r->m_pLines)
                if (bg::covered_by(BPoint(l->markPt.x, l->markPt.y), moved))
                    expected.emplace_back(l->markPt.x, l->markPt.y);
        ASSERT_EQ(kept, expected) << "round " << round;
        ++checked;
    }
    // Guards against a run that skips nearly every round and so proves little.
    EXPECT_GT(checked, 30);
}

TEST(GridClipAgainstBoost, InsetKeepsDotsInsideOrOutside)
{
    std::mt19937 rng(77);
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        const std::vector<CKPoint> pts = randomStar(rng);
        if (pts.empty())
            continue;
        const BPolygon poly = boostOf(pts, 0, 0);
        if (!bg::is_valid(poly) || std::fabs(bg::area(poly)) < 1e-9)
            continue;
        for (int outSet : {0, 1}) {
            CKGridDot g;
            denseDots(g);
            g.m_bOutSet = outSet;
            ASSERT_TRUE(g.generateDots(0));
            // Set after generation, so the grid's own rows remain the full candidates below while
            // the view does the clipping.
            g.setInsetEle(pathOf(pts));
            CKGridDotOutput view(&g, 0.00005);
            std::vector<CKGridDotEntry> entries;
            for (int i = 0; i < view.getRowCount(); ++i) {
                double y = 0, energy = 0;
                view.getRow(i, entries, y, energy);
                std::vector<double> got, want;
                for (const CKGridDotEntry& e : entries)
                    got.push_back(e.centre());
                for (const CKGridDotLine* l : (*g.getRows())[i]->m_pLines)
                    if (bg::covered_by(BPoint(l->markPt.x, y), poly) == (outSet == 0))
                        want.push_back(l->markPt.x);
                ASSERT_EQ(got, want) << "round " << round << " row " << i << " outside " << outSet;
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 30);
}
