// A curve as lines and arcs (toArcs): the chain must run from the curve's
// start to its end without gaps and stay within the tolerance of the curve
// both ways, measured by dense sampling with exact distances to lines and
// arcs; failures leave the list as it was and every kernel block is freed.
// And the device renderer: every line it draws stays within a pixel or so
// of the true curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/dc.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/transformer.h"

namespace {

class CurveRender : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override
    {
        EXPECT_EQ(geoMemBlocksInUse(), 0) << "kernel blocks left behind";
        CKKelmBase::cleanUp();
    }
};

struct Cubic {
    CKPoint p0, p1, p2, p3;

    CKPoint at(double t) const
    {
        const double u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return CKPoint(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
    }
    CKCurveTo segment() const { return CKCurveTo(p1, p2, p3); }

    // Distance from q to the curve: the best of 4000 samples, refined by
    // ternary search in the neighbouring sample intervals.
    double distance(const CKPoint& q) const
    {
        constexpr int n = 4000;
        int best = 0;
        double bestD = 1e300;
        for (int i = 0; i <= n; ++i) {
            const double d = at(static_cast<double>(i) / n).distanceSqr(q);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        double lo = std::max(0, best - 1) / static_cast<double>(n);
        double hi = std::min(n, best + 1) / static_cast<double>(n);
        for (int k = 0; k < 100; ++k) {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (at(m1).distanceSqr(q) < at(m2).distanceSqr(q))
                hi = m2;
            else
                lo = m1;
        }
        return std::sqrt(std::min(bestD, at((lo + hi) / 2).distanceSqr(q)));
    }
};

// One piece of a converted chain, from `from`.
struct Piece {
    CKPoint from;
    CKSegment* seg;
};

std::vector<Piece> chainOf(CKObList& list, const CKPoint& start)
{
    std::vector<Piece> out;
    CKPoint from = start;
    POSITION pos = list.GetHeadPosition();
    while (pos != nullptr) {
        auto* s = dynamic_cast<CKSegment*>(list.GetNext(pos));
        out.push_back({from, s});
        from = s->getEndPt();
    }
    return out;
}

double distanceToSegment(const CKPoint& q, const CKPoint& a, const CKPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return q.distance(CKPoint(a.x + t * dx, a.y + t * dy));
}

double distanceToArc(const CKPoint& q, CKArcTo& arc)
{
    const CKPoint c = arc.getCenter();
    const double angle = CKArcTo::calcAngle(q.x - c.x, q.y - c.y, 0.0);
    double d = std::min(q.distance(arc.getStartPt()), q.distance(arc.getEndPt()));
    if (CKMathUtil::isWithinRangle(angle, arc.getStartAngle(), arc.getEndAngle(), arc.getCounterClockwise()))
        d = std::min(d, std::fabs(q.distance(c) - arc.getRadius()));
    return d;
}

double distanceToChain(const CKPoint& q, const std::vector<Piece>& chain)
{
    double best = 1e300;
    for (const Piece& p : chain) {
        if (auto* arc = dynamic_cast<CKArcTo*>(p.seg))
            best = std::min(best, distanceToArc(q, *arc));
        else
            best = std::min(best, distanceToSegment(q, p.from, p.seg->getEndPt()));
    }
    return best;
}

// Points along one piece of a chain.
std::vector<CKPoint> samplesOf(const Piece& p, int n)
{
    std::vector<CKPoint> out;
    if (auto* arc = dynamic_cast<CKArcTo*>(p.seg)) {
        const double sweep = arc->getSweepingAngle();
        const double dir = arc->getCounterClockwise() ? 1.0 : -1.0;
        for (int i = 0; i <= n; ++i) {
            const double a = arc->getStartAngle() + dir * sweep * i / n;
            out.emplace_back(arc->getCenter().x + arc->getRadius() * std::cos(a),
                             arc->getCenter().y + arc->getRadius() * std::sin(a));
        }
    } else {
        const CKPoint e = p.seg->getEndPt();
        for (int i = 0; i <= n; ++i)
            out.emplace_back(p.from.x + (e.x - p.from.x) * i / n, p.from.y + (e.y - p.from.y) * i / n);
    }
    return out;
}

// The chain of `list` joins up from the curve's start to its end, every arc
// is a true arc of its circle, and curve and chain lie within tol of each
// other (a hair of slack for rounding).
void expectChainWithin(CKObList& list, const Cubic& c, double tol)
{
    const std::vector<Piece> chain = chainOf(list, c.p0);
    ASSERT_FALSE(chain.empty());
    for (const Piece& p : chain) {
        ASSERT_NE(p.seg, nullptr);
        if (auto* arc = dynamic_cast<CKArcTo*>(p.seg)) {
            EXPECT_LT(arc->getStartPt().distance(p.from), 1e-9) << "arc does not start where the chain is";
            EXPECT_TRUE(arc->verify());
        } else {
            EXPECT_NE(dynamic_cast<CKLineTo*>(p.seg), nullptr);
        }
    }
    EXPECT_LT(chain.back().seg->getEndPt().distance(c.p3), 1e-12);
    const double slack = tol * 1e-6 + 1e-9;
    double worst = 0.0;
    for (int i = 0; i <= 2000; ++i)
        worst = std::max(worst, distanceToChain(c.at(i / 2000.0), chain));
    EXPECT_LE(worst, tol + slack) << "curve strays from the chain";
    worst = 0.0;
    for (const Piece& p : chain)
        for (const CKPoint& q : samplesOf(p, 60))
            worst = std::max(worst, c.distance(q));
    EXPECT_LE(worst, tol + slack) << "chain strays from the curve";
}

TEST_F(CurveRender, ChainStaysWithinTheTolerance)
{
    const double k = 0.552284749831;
    const struct {
        Cubic c;
        double tol;
    } cases[] = {
        {{CKPoint(10, 0), CKPoint(10, 10 * k), CKPoint(10 * k, 10), CKPoint(0, 10)}, 0.002},  // near quarter circle
        {{CKPoint(0, 0), CKPoint(30, 40), CKPoint(60, -40), CKPoint(90, 0)}, 0.01},             // S shape
        {{CKPoint(0, 0), CKPoint(100, 100), CKPoint(-100, 100), CKPoint(0, 0.5)}, 0.05},       // near loop
        {{CKPoint(0, 0), CKPoint(-20, 5), CKPoint(120, 5), CKPoint(100, 0)}, 0.002},           // flat, overshooting
        {{CKPoint(-500, 200), CKPoint(0, -900), CKPoint(800, 900), CKPoint(300, -100)}, 0.002}, // large, many pieces
        {{CKPoint(0, 0), CKPoint(1e-3, 2e-3), CKPoint(3e-3, 2e-3), CKPoint(4e-3, 0)}, 0.002},   // below tolerance
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(testing::Message() << "curve to " << tc.c.p3.x << "," << tc.c.p3.y << " tol " << tc.tol);
        CKObList list;
        const CKCurveTo seg = tc.c.segment();
        ASSERT_TRUE(seg.toArcs(tc.c.p0, nullptr, &list, tc.tol));
        expectChainWithin(list, tc.c, tc.tol);
    }
}

TEST_F(CurveRender, QuarterCircleBecomesOneArcAndAStraightCurveOneLine)
{
    const double k = 0.552284749831;
    const Cubic quarter{CKPoint(10, 0), CKPoint(10, 10 * k), CKPoint(10 * k, 10), CKPoint(0, 10)};
    CKObList list;
    ASSERT_TRUE(quarter.segment().toArcs(quarter.p0, nullptr, &list, 0.01));
    ASSERT_EQ(list.GetCount(), 1);
    auto* arc = dynamic_cast<CKArcTo*>(list.GetHead());
    ASSERT_NE(arc, nullptr);
    EXPECT_TRUE(arc->getCounterClockwise());
    EXPECT_LT(arc->getCenter().distance(CKPoint(0, 0)), 0.01);
    EXPECT_NEAR(arc->getSweepingAngle(), CKMathUtil::HALF_PI, 0.01);

    // The same quarter run the other way is a clockwise arc.
    const Cubic back{quarter.p3, quarter.p2, quarter.p1, quarter.p0};
    CKObList list2;
    ASSERT_TRUE(back.segment().toArcs(back.p0, nullptr, &list2, 0.01));
    ASSERT_EQ(list2.GetCount(), 1);
    auto* arc2 = dynamic_cast<CKArcTo*>(list2.GetHead());
    ASSERT_NE(arc2, nullptr);
    EXPECT_FALSE(arc2->getCounterClockwise());
    EXPECT_NEAR(arc2->getSweepingAngle(), CKMathUtil::HALF_PI, 0.01);

    const Cubic straight{CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, 2), CKPoint(3, 3)};
    CKObList list3;
    ASSERT_TRUE(straight.segment().toArcs(straight.p0, nullptr, &list3, 0.01));
    ASSERT_EQ(list3.GetCount(), 1);
    auto* line = dynamic_cast<CKLineTo*>(list3.GetHead());
    ASSERT_NE(line, nullptr);
    EXPECT_LT(line->getEndPt().distance(CKPoint(3, 3)), 1e-12);
}

TEST_F(CurveRender, TransformerAppliesToTheCurvesOwnPoints)
{
    // Scaled by 3 and moved: the start comes transformed, the rest is
    // transformed here; the chain fits the transformed curve.
    const Cubic c{CKPoint(0, 0), CKPoint(30, 40), CKPoint(60, -40), CKPoint(90, 0)};
    CKTransformer t(3, 0, 5, 0, 3, -7);
    const Cubic moved{CKPoint(5, -7), CKPoint(95, 113), CKPoint(185, -127), CKPoint(275, -7)};
    CKObList list;
    ASSERT_TRUE(c.segment().toArcs(moved.p0, &t, &list, 0.01));
    expectChainWithin(list, moved, 0.01);
}

TEST_F(CurveRender, FailuresLeaveTheListAsItWas)
{
    const Cubic c{CKPoint(0, 0), CKPoint(30, 40), CKPoint(60, -40), CKPoint(90, 0)};
    CKObList list;
    list.AddTail(new CKLineTo(1, 2));
    EXPECT_FALSE(c.segment().toArcs(c.p0, nullptr, &list, -1.0));
    EXPECT_FALSE(c.segment().toArcs(c.p0, nullptr, &list, std::nan("")));
    EXPECT_FALSE(c.segment().toArcs(CKPoint(std::nan(""), 0), nullptr, &list, 0.01));
    EXPECT_FALSE(c.segment().toArcs(c.p0, nullptr, nullptr, 0.01));
    EXPECT_EQ(list.GetCount(), 1);

    // Outside the kernel's lifetime there is no memory: false, nothing added.
    CKKelmBase::cleanUp();
    EXPECT_FALSE(c.segment().toArcs(c.p0, nullptr, &list, 0.01));
    EXPECT_EQ(list.GetCount(), 1);
    CKKelmBase::initialize();
}

// ---------------------------------------------------------------- renderer

// The lines a recording device context was drawn along, from `from`.
std::vector<CKPoint> drawnPolyline(const CDC& dc, const CKPoint& from)
{
    std::vector<CKPoint> out{from};
    for (const CDC::DrawCall& c : dc.getCalls()) {
        EXPECT_EQ(c.kind, CDC::CALL_LINETO);
        out.push_back(CKPoint(c.points.at(0)));
    }
    return out;
}

TEST_F(CurveRender, DrawnLinesStayWithinAPixelOfTheCurve)
{
    const struct {
        Cubic c;  // in device coordinates, after the transformer
        double scale;
    } cases[] = {
        {{CKPoint(10, 300), CKPoint(100, -200), CKPoint(500, 600), CKPoint(700, 100)}, 1.0},
        {{CKPoint(3, 4), CKPoint(4000, 9), CKPoint(-3000, 2500), CKPoint(1200, 1300)}, 1.0},
        {{CKPoint(0, 0), CKPoint(20, 60), CKPoint(70, 60), CKPoint(90, 0)}, 10.0},
    };
    for (const auto& tc : cases) {
        // The segment holds model points; the transformer scales them into
        // device units (the start is passed in device units).
        const double f = tc.scale;
        const CKCurveTo seg(CKPoint(tc.c.p1.x / f, tc.c.p1.y / f), CKPoint(tc.c.p2.x / f, tc.c.p2.y / f),
                            CKPoint(tc.c.p3.x / f, tc.c.p3.y / f));
        CKTransformer t(f, 0, 0, 0, f, 0);
        CDC dc;
        const CKPoint s(tc.c.p0);
        dc.MoveTo(CPoint(s));
        dc.clearCalls();
        seg.draw(&dc, s, &t);
        const std::vector<CKPoint> line = drawnPolyline(dc, CKPoint(CPoint(s)));
        ASSERT_GT(line.size(), 3u);
        EXPECT_LT(line.back().distance(tc.c.p3), 1.0);
        double worst = 0.0;
        for (size_t i = 1; i < line.size(); ++i)
            for (int k = 0; k <= 20; ++k) {
                const CKPoint q(line[i - 1].x + (line[i].x - line[i - 1].x) * k / 20.0,
                                line[i - 1].y + (line[i].y - line[i - 1].y) * k / 20.0);
                worst = std::max(worst, tc.c.distance(q));
            }
        EXPECT_LT(worst, 1.5) << "curve to " << tc.c.p3.x << "," << tc.c.p3.y;
    }
}

}  // namespace
