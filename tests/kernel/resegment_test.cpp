// Re-segmentation of line-and-arc contours into lines and cubic Beziers.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/resegment.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/offset_builders.h"

using ob::XY;

namespace {

class Resegment : public KernelTest {
protected:
    void TearDown() override
    {
        geoMemFailAfter(-1);
        KernelTest::TearDown();
    }
};

constexpr double kDeg = M_PI / 180.0;

GeoPath* jointPath(const std::vector<ob::Seg>& segs)
{
    GeoPath* p = ob::separatedPath(segs);
    EXPECT_EQ(geoJoinSegments(&p), GEO_OK);
    return p;
}

// Tangent arcs of one circle (centre 0,0, radius r), each `step` degrees,
// counter-clockwise from angle 0.
std::vector<ob::Seg> arcChain(double r, int count, double step)
{
    std::vector<ob::Seg> segs;
    for (int i = 0; i < count; ++i)
        segs.push_back(ob::arc(XY{0, 0}, r, i * step * kDeg, step * kDeg));
    return segs;
}

// Codes after the start, one letter per segment: L line, B Bezier; '?' for
// anything else.
std::string shape(const GeoPath* p)
{
    std::string s;
    for (int32_t i = 1; i < p->pointCount;) {
        if (p->codes[i] == GEO_CODE_LINE_END) {
            s += 'L';
            i += 1;
        } else if (i + 2 < p->pointCount && p->codes[i] == GEO_CODE_BEZIER_CONTROL &&
                   p->codes[i + 1] == GEO_CODE_BEZIER_CONTROL && p->codes[i + 2] == GEO_CODE_BEZIER_END) {
            s += 'B';
            i += 3;
        } else {
            s += '?';
            i += 1;
        }
    }
    return s;
}

// Largest distance from the circle (0,0,r) over samples of every Bezier.
double worstOffCircle(const GeoPath* p, double r)
{
    double worst = 0.0;
    for (int32_t i = 0; i + 3 < p->pointCount; ++i) {
        if (p->codes[i + 1] != GEO_CODE_BEZIER_CONTROL)
            continue;
        for (int k = 0; k <= 32; ++k) {
            double x, y;
            geoBezierEval(x, y, p->points + i, nullptr, k / 32.0, GEO_EVAL_POINT);
            worst = std::max(worst, std::fabs(std::hypot(x, y) - r));
        }
        i += 2;
    }
    return worst;
}

} // namespace

TEST_F(Resegment, RunsFollowTheTurnAndSenseLimits)
{
    struct Case {
        const char* name;
        std::vector<ob::Seg> segs;
        double tol;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // 90 + 90 degrees exceed 108: every quarter arc on its own.
        {"four quarter arcs", arcChain(10, 4, 90), 0.1, "BBBB"},
        // Runs of ten 10-degree arcs (the eleventh would pass 108 degrees).
        {"36 arcs of 10 degrees", arcChain(10, 36, 10), 0.1, "BBBB"},
        // An S never forms one run: each arc alone.
        {"S of two arcs",
         {ob::arc(XY{0, 0}, 10, 0, 30 * kDeg), ob::arc(XY{10 * std::cos(30 * kDeg) * 2, 10 * std::sin(30 * kDeg) * 2}, 10,
                                                      210 * kDeg, -30 * kDeg)},
         0.1,
         "BB"},
        // Right-angled corners: lines stay lines.
        {"square",
         {ob::line({0, 0}, {10, 0}), ob::line({10, 0}, {10, 10}), ob::line({10, 10}, {0, 10}),
          ob::line({0, 10}, {0, 0})},
         0.1,
         "LLLL"},
        // A tangent line, a smooth chain, a corner and a line: the line and
        // the arcs do not fit one Bezier, so the run is split at its first
        // joint (all joints are tangent, the first wins the tie).
        {"line then arcs",
         {ob::line({10, -5}, {10, 0}), ob::arc(XY{0, 0}, 10, 0, 20 * kDeg), ob::arc(XY{0, 0}, 10, 20 * kDeg, 20 * kDeg),
          ob::line({10 * std::cos(40 * kDeg), 10 * std::sin(40 * kDeg)}, {0, 0})},
         0.1,
         "LBL"},
        // The same chain with a tolerance too tight for one Bezier: split at
        // the sharpest joint until every arc is a Bezier on its own.
        {"tight tolerance", arcChain(10, 3, 30), 1e-9, "BBB"},
    };
    for (const Case& c : cases) {
        GeoPath* p = jointPath(c.segs);
        const GeoPathPoint first = p->points[0];
        const GeoPathPoint last = p->points[p->pointCount - 1];
        ASSERT_EQ(geoResegmentPath(c.tol, &p), GEO_OK) << c.name;
        EXPECT_EQ(shape(p), c.expected) << c.name;
        EXPECT_EQ(p->codes[0], GEO_CODE_START) << c.name;
        EXPECT_DOUBLE_EQ(p->points[0].x, first.x) << c.name;
        EXPECT_DOUBLE_EQ(p->points[0].y, first.y) << c.name;
        EXPECT_DOUBLE_EQ(p->points[p->pointCount - 1].x, last.x) << c.name;
        EXPECT_DOUBLE_EQ(p->points[p->pointCount - 1].y, last.y) << c.name;
        EXPECT_EQ(p->segmentCount, static_cast<int32_t>(std::string(c.expected).size())) << c.name;
        geoFreePath(&p);
    }
}

TEST_F(Resegment, BeziersStayWithinTheTolerance)
{
    for (double tol : {0.1, 0.01, 0.001}) {
        GeoPath* p = jointPath(arcChain(10, 72, 5));
        ASSERT_EQ(geoResegmentPath(tol, &p), GEO_OK);
        EXPECT_LE(worstOffCircle(p, 10), tol * 1.5) << tol;
        EXPECT_LT(p->segmentCount, 72) << tol;
        geoFreePath(&p);
    }
    // A clockwise circle keeps its direction.
    std::vector<ob::Seg> cw;
    for (int i = 0; i < 4; ++i)
        cw.push_back(ob::arc(XY{0, 0}, 5, -i * 90 * kDeg, -90 * kDeg));
    GeoPath* p = jointPath(cw);
    ASSERT_EQ(geoResegmentPath(0.1, &p), GEO_OK);
    EXPECT_EQ(shape(p), "BBBB");
    EXPECT_LE(worstOffCircle(p, 5), 0.01);
    // The first Bezier leaves (5, 0) heading down.
    EXPECT_LT(p->points[1].y, -1.0);
    geoFreePath(&p);
}

TEST_F(Resegment, MidPointAtAJointIsInterpolated)
{
    // Two equal arcs: half the length falls on their joint, so the Bezier
    // passes through it at t = 0.5.
    GeoPath* p = jointPath(arcChain(10, 2, 30));
    ASSERT_EQ(geoResegmentPath(0.1, &p), GEO_OK);
    ASSERT_EQ(shape(p), "B");
    double x, y;
    geoBezierEval(x, y, p->points, nullptr, 0.5, GEO_EVAL_POINT);
    EXPECT_NEAR(x, 10 * std::cos(30 * kDeg), 1e-9);
    EXPECT_NEAR(y, 10 * std::sin(30 * kDeg), 1e-9);
    geoFreePath(&p);
}

TEST_F(Resegment, RefusedInputLeavesThePath)
{
    EXPECT_EQ(geoResegmentPath(0.1, nullptr), GEO_BAD_ARG);
    GeoPath* none = nullptr;
    EXPECT_EQ(geoResegmentPath(0.1, &none), GEO_BAD_ARG);

    // A Bezier segment.
    GeoPath* p = nullptr;
    ASSERT_EQ(geoCreatePath(1, &p, 4), GEO_OK);
    const GeoCode codes[4] = {0, 3, 3, 2};
    for (int i = 0; i < 4; ++i) {
        p->points[i] = GeoPathPoint{static_cast<double>(i % 2), static_cast<double>(i)};
        p->codes[i] = codes[i];
    }
    GeoPath* before = p;
    EXPECT_EQ(geoResegmentPath(0.1, &p), GEO_BAD_CODE);
    EXPECT_EQ(p, before);
    geoFreePath(&p);

    // Two lines of no length form one run that has no length.
    p = jointPath({ob::line({1, 1}, {1, 1}), ob::line({1, 1}, {1, 1})});
    before = p;
    EXPECT_EQ(geoResegmentPath(0.1, &p), GEO_NOT_FOUND);
    EXPECT_EQ(p, before);
    geoFreePath(&p);
}

TEST_F(Resegment, MemoryFailureKeepsThePath)
{
    for (int64_t n = 0; n < 6; ++n) {
        GeoPath* p = jointPath(arcChain(10, 36, 10));
        GeoPath* before = p;
        const int32_t points = p->pointCount;
        geoMemFailAfter(n);
        const GeoStatus st = geoResegmentPath(0.1, &p);
        geoMemFailAfter(-1);
        if (st == GEO_OK) {
            EXPECT_EQ(shape(p), "BBBB");
        } else {
            EXPECT_EQ(st, GEO_NO_MEMORY);
            EXPECT_EQ(p, before);
            EXPECT_EQ(p->pointCount, points);
        }
        geoFreePath(&p);
    }
}
