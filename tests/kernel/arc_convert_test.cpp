#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/records.h"

namespace {

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

double dist(const GeoPathPoint& a, const GeoPathPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double segmentDistance(const GeoPathPoint& p, const GeoPathPoint& a, const GeoPathPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Distance from p to the arc (start, mid, centre, angle pair, end).
double arcDistance(const GeoPathPoint& p, const GeoPathPoint* arc)
{
    const GeoPathPoint& c = arc[2];
    const double r = dist(arc[0], c);
    const double a0 = arc[3].x, sw = arc[3].y;
    double rel = std::atan2(p.y - c.y, p.x - c.x) - a0;
    if (sw < 0)
        rel = -rel;
    rel = std::fmod(rel, 2 * M_PI);
    if (rel < 0)
        rel += 2 * M_PI;
    if (rel <= std::fabs(sw))
        return std::fabs(dist(p, c) - r);
    return std::min(dist(p, arc[0]), dist(p, arc[4]));
}

// A chain of lines and arcs in joint form.
struct Chain {
    std::vector<GeoPathPoint> points;
    std::vector<GeoCode> codes;

    double distance(const GeoPathPoint& p) const
    {
        double best = 1e300;
        for (size_t pos = 0; pos + 1 < points.size();) {
            if (codes[pos + 1] == GEO_CODE_LINE_END) {
                best = std::min(best, segmentDistance(p, points[pos], points[pos + 1]));
                pos += 1;
            } else {
                best = std::min(best, arcDistance(p, &points[pos]));
                pos += 4;
            }
        }
        return best;
    }

    // Points along the chain, n per segment.
    std::vector<GeoPathPoint> samples(int n) const
    {
        std::vector<GeoPathPoint> out;
        for (size_t pos = 0; pos + 1 < points.size();) {
            for (int i = 0; i <= n; ++i) {
                const double t = static_cast<double>(i) / n;
                if (codes[pos + 1] == GEO_CODE_LINE_END) {
                    out.push_back(P(points[pos].x + t * (points[pos + 1].x - points[pos].x),
                                    points[pos].y + t * (points[pos + 1].y - points[pos].y)));
                } else {
                    const GeoPathPoint& c = points[pos + 2];
                    const double r = dist(points[pos], c);
                    const double a = points[pos + 3].x + t * points[pos + 3].y;
                    out.push_back(P(c.x + r * std::cos(a), c.y + r * std::sin(a)));
                }
            }
            pos += codes[pos + 1] == GEO_CODE_LINE_END ? 1 : 4;
        }
        return out;
    }

    int arcs() const { return static_cast<int>(std::count(codes.begin(), codes.end(), GEO_CODE_ARC_MID)); }
};

std::vector<GeoPathPoint> curveSamples(const GeoPathPoint* ctrl, int n)
{
    std::vector<GeoPathPoint> out;
    for (int i = 0; i <= n; ++i) {
        GeoPathPoint q;
        geoBezierEval(q.x, q.y, ctrl, nullptr, static_cast<double>(i) / n, GEO_EVAL_POINT);
        out.push_back(q);
    }
    return out;
}

double polylineDistance(const GeoPathPoint& p, const std::vector<GeoPathPoint>& poly)
{
    double best = 1e300;
    for (size_t i = 0; i + 1 < poly.size(); ++i)
        best = std::min(best, segmentDistance(p, poly[i], poly[i + 1]));
    return best;
}

class ArcConvert : public KernelTest {
protected:
    // Converts with kernel work arrays; the chain is copied out and the arrays freed.
    GeoStatus convert(const GeoPathPoint* ctrl, double tol, double minRadius, Chain& chain, int32_t* segments = nullptr)
    {
        GeoArcWork work;
        EXPECT_EQ(geoAllocArcWork(work), GEO_OK);
        int32_t n = 0, s = 0;
        const GeoStatus st = geoCurveToArcs(n, s, work, tol, minRadius, ctrl);
        if (st == GEO_OK) {
            chain.points.assign(work.points, work.points + n);
            chain.codes.assign(work.codes, work.codes + n);
            // The boxes are those of the chain's segments.
            std::vector<GeoPathPoint> mins(static_cast<size_t>(s)), maxes(static_cast<size_t>(s));
            int32_t boxed = 0;
            EXPECT_EQ(geoLineArcBoxes(work.points, work.codes, n, mins.data(), maxes.data(), s, boxed), GEO_OK);
            EXPECT_EQ(boxed, s);
            for (int32_t k = 0; k < s; ++k) {
                EXPECT_EQ(work.segmentMins[k].x, mins[k].x);
                EXPECT_EQ(work.segmentMaxes[k].y, maxes[k].y);
            }
        }
        if (segments != nullptr)
            *segments = s;
        geoFreeArcWork(work);
        return st;
    }
};

// ---------------------------------------------------------------------------
// Circle through three points

TEST_F(ArcConvert, CircleThroughThreePoints)
{
    struct Case {
        GeoPathPoint a, b, c;
        GeoStatus status;
        double cx, cy, r, start, sweep;
    };
    const double s3 = std::sqrt(3.0);
    const Case cases[] = {
        {P(1, 0), P(0, 1), P(-1, 0), GEO_OK, 0, 0, 1, 0, M_PI},
        {P(1, 0), P(0, -1), P(-1, 0), GEO_OK, 0, 0, 1, 0, -M_PI},
        // Centre (2, 3), radius 2, from 300 degrees over 30 to 100 degrees: 160 ccw.
        {P(2 + 1, 3 - s3), P(2 + s3, 3 + 1), P(2 + 2 * std::cos(100 * M_PI / 180), 3 + 2 * std::sin(100 * M_PI / 180)),
         GEO_OK, 2, 3, 2, 300 * M_PI / 180, 160 * M_PI / 180},
        // The same three points the other way round over 200 degrees: clockwise, 200.
        {P(2 + 1, 3 - s3), P(2 - 2, 3), P(2 + 2 * std::cos(100 * M_PI / 180), 3 + 2 * std::sin(100 * M_PI / 180)),
         GEO_OK, 2, 3, 2, 300 * M_PI / 180, -200 * M_PI / 180},
        {P(0, 0), P(1, 0), P(2, 0), GEO_COLLINEAR, 0, 0, 0, 0, 0},  // B between A and C
        {P(0, 0), P(2, 0), P(1, 0), GEO_COLLINEAR, 0, 0, 0, 0, 0},  // B beyond C
        {P(1, 0), P(0, 1), P(1, 0), GEO_DEGENERATE, 0, 0, 0, 0, 0}, // A = C
        {P(1, 0), P(1, 0), P(0, 1), GEO_DEGENERATE, 0, 0, 0, 0, 0}, // B = A
    };
    for (const Case& c : cases) {
        GeoPathPoint centre;
        double r = -1, start = -1, sweep = -1, length = -1;
        GeoStatus status = 0;
        EXPECT_EQ(geoCircleBy3Points(&centre, &r, &start, &sweep, &length, &status, c.a, c.b, c.c), GEO_OK);
        ASSERT_EQ(status, c.status) << c.a.x << "," << c.a.y;
        if (status != GEO_OK)
            continue;
        EXPECT_NEAR(centre.x, c.cx, 1e-12);
        EXPECT_NEAR(centre.y, c.cy, 1e-12);
        EXPECT_NEAR(r, c.r, 1e-12);
        EXPECT_NEAR(start, c.start, 1e-12);
        EXPECT_NEAR(sweep, c.sweep, 1e-12);
        EXPECT_NEAR(length, std::fabs(c.sweep) * c.r, 1e-12);
    }
    // Every output is optional.
    GeoStatus status = 0;
    EXPECT_EQ(geoCircleBy3Points(nullptr, nullptr, nullptr, nullptr, nullptr, &status, P(1, 0), P(0, 1), P(-1, 0)),
              GEO_OK);
    EXPECT_EQ(status, GEO_OK);
    EXPECT_EQ(geoCircleBy3Points(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, P(1, 0), P(0, 1), P(-1, 0)),
              GEO_OK);
}

// ---------------------------------------------------------------------------
// Arc to Beziers

TEST_F(ArcConvert, ArcToBeziersPiecesAndHandles)
{
    const double k = GEO_ARC_HANDLE_FACTOR;
    struct Case {
        double sweep;
        int32_t count;
        double firstHandle, lastHandle; // relative to the radius
    };
    const Case cases[] = {
        {M_PI / 2, 6, k, k},
        {3 * M_PI / 4, 9, k, 4.0 / 3 * std::tan(M_PI / 16)}, // the remainder gets the exact handle
        {M_PI, 9, k, k},
        {2 * M_PI, 15, k, k},
        {4 * M_PI + M_PI / 2, 6, k, k}, // whole turns beyond one are dropped
    };
    const double r = 2, cx = 5, cy = -1;
    for (const Case& c : cases) {
        for (const double start : {0.0, 1.0}) {
            GeoXY out[GEO_ARC_BEZIER_MAX_PAIRS];
            int32_t count = -1;
            ASSERT_EQ(geoArcToBeziers(count, r, cx, cy, start, c.sweep, out, GEO_ARC_BEZIER_MAX_PAIRS), GEO_OK);
            ASSERT_EQ(count, c.count) << c.sweep;
            const int pieces = count / 3 - 1;
            // Joints lie on the circle at quarter steps, the last at the end.
            const double w = c.count == 6 ? M_PI / 2 : std::min(c.sweep, 2 * M_PI);
            for (int j = 0; j <= pieces; ++j) {
                const double a = j < pieces ? start + j * M_PI / 2 : start + w;
                EXPECT_NEAR(out[3 * j + 1].x, cx + r * std::cos(a), 1e-12);
                EXPECT_NEAR(out[3 * j + 1].y, cy + r * std::sin(a), 1e-12);
            }
            auto len = [](const GeoXY& a, const GeoXY& b) { return std::hypot(a.x - b.x, a.y - b.y); };
            EXPECT_NEAR(len(out[0], out[1]), r * c.firstHandle, 1e-12);
            EXPECT_NEAR(len(out[1], out[2]), r * c.firstHandle, 1e-12);
            EXPECT_NEAR(len(out[count - 3], out[count - 2]), r * c.lastHandle, 1e-12);
            EXPECT_NEAR(len(out[count - 2], out[count - 1]), r * c.lastHandle, 1e-12);
            // The handles are tangent: perpendicular to the radius at each joint.
            for (int j = 0; j <= pieces; ++j) {
                const GeoXY& p = out[3 * j + 1];
                const GeoXY& h = out[3 * j + 2];
                EXPECT_NEAR((h.x - p.x) * (p.x - cx) + (h.y - p.y) * (p.y - cy), 0.0, 1e-12);
            }
        }
    }
}

// Radial error of the curves against the circle: the quarter pieces stay
// within 2.8e-4 of the radius (the classic quarter-circle figure), and the
// shorter remainder pieces with their exact handles within the same bound.
TEST_F(ArcConvert, ArcToBeziersRadialError)
{
    const double r = 50, cx = 3, cy = 4;
    for (int i = 1; i <= 64; ++i) {
        const double sweep = 2 * M_PI * i / 64.0;
        GeoXY out[GEO_ARC_BEZIER_MAX_PAIRS];
        int32_t count = 0;
        ASSERT_EQ(geoArcToBeziers(count, r, cx, cy, 0.3, sweep, out, GEO_ARC_BEZIER_MAX_PAIRS), GEO_OK);
        const int pieces = count / 3 - 1;
        for (int k = 0; k < pieces; ++k) {
            const GeoXY* c = out + 3 * k + 1;
            double worst = 0;
            for (int s = 0; s <= 400; ++s) {
                const double t = s / 400.0, u = 1 - t;
                const double x = u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x;
                const double y = u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y;
                worst = std::max(worst, std::fabs(std::hypot(x - cx, y - cy) - r));
            }
            EXPECT_LE(worst, 2.8e-4 * r) << "sweep " << sweep << " piece " << k;
        }
    }
}

TEST_F(ArcConvert, ArcToBeziersRejectsBadInput)
{
    GeoXY out[GEO_ARC_BEZIER_MAX_PAIRS];
    int32_t count = -1;
    EXPECT_EQ(geoArcToBeziers(count, 1, 0, 0, 0, -0.5, out, GEO_ARC_BEZIER_MAX_PAIRS), GEO_BAD_ARG);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(geoArcToBeziers(count, 1, 0, 0, 0, INFINITY, out, GEO_ARC_BEZIER_MAX_PAIRS), GEO_BAD_ARG);
    EXPECT_EQ(geoArcToBeziers(count, NAN, 0, 0, 0, 1, out, GEO_ARC_BEZIER_MAX_PAIRS), GEO_BAD_ARG);
    EXPECT_EQ(geoArcToBeziers(count, 1, 0, 0, 0, 1, nullptr, GEO_ARC_BEZIER_MAX_PAIRS), GEO_BAD_ARG);
    // A full circle needs 15 pairs: a smaller buffer is refused, not overrun.
    EXPECT_EQ(geoArcToBeziers(count, 1, 0, 0, 0, 2 * M_PI, out, 14), GEO_BAD_ARG);
    EXPECT_EQ(count, 0);
    // An arc shorter than 1e-8 has no piece.
    EXPECT_EQ(geoArcToBeziers(count, 1, 0, 0, 0, 0.0, out, GEO_ARC_BEZIER_MAX_PAIRS), GEO_OK);
    EXPECT_EQ(count, 0);
    // A huge sweep ends (whole turns dropped) with at most five pieces.
    EXPECT_EQ(geoArcToBeziers(count, 1e6, 0, 0, 0, 1e12, out, GEO_ARC_BEZIER_MAX_PAIRS), GEO_OK);
    EXPECT_GT(count, 0);
    EXPECT_LE(count, GEO_ARC_BEZIER_MAX_PAIRS);
}

TEST_F(ArcConvert, ReverseXY)
{
    GeoXY a[3] = {{1, 2}, {3, 4}, {5, 6}};
    geoReverseXY(3, a);
    EXPECT_EQ(a[0].x, 5);
    EXPECT_EQ(a[1].x, 3);
    EXPECT_EQ(a[2].y, 2);
    GeoXY one[1] = {{7, 8}};
    geoReverseXY(1, one);
    EXPECT_EQ(one[0].x, 7);
    geoReverseXY(5, nullptr);
}

// ---------------------------------------------------------------------------
// Bezier to lines and arcs

TEST_F(ArcConvert, StraightCubicBecomesOneLine)
{
    const GeoPathPoint ctrl[4] = {P(0, 0), P(30, 0), P(70, 0), P(100, 0)};
    Chain chain;
    ASSERT_EQ(convert(ctrl, 0.01, 0, chain), GEO_OK);
    ASSERT_EQ(chain.points.size(), 2u);
    EXPECT_EQ(chain.codes[0], GEO_CODE_START);
    EXPECT_EQ(chain.codes[1], GEO_CODE_LINE_END);
    EXPECT_EQ(chain.points[1].x, 100);
}

TEST_F(ArcConvert, QuarterCircleCubicBecomesOneArc)
{
    const double k = 0.5522847498 * 10;
    const GeoPathPoint ctrl[4] = {P(10, 0), P(10, k), P(k, 10), P(0, 10)};
    Chain chain;
    int32_t segments = 0;
    ASSERT_EQ(convert(ctrl, 0.01, 0, chain, &segments), GEO_OK);
    ASSERT_EQ(segments, 1);
    ASSERT_EQ(chain.points.size(), 5u);
    const GeoCode codes[5] = {0, 4, 5, 6, 7};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(chain.codes[i], codes[i]);
    EXPECT_NEAR(chain.points[2].x, 0, 0.01);
    EXPECT_NEAR(chain.points[2].y, 0, 0.01);
    EXPECT_NEAR(chain.points[3].x, 0, 1e-3);          // start angle
    EXPECT_NEAR(chain.points[3].y, M_PI / 2, 1e-3);   // sweep
    EXPECT_EQ(chain.points[4].x, 0);                  // ends exactly at P3
    EXPECT_EQ(chain.points[4].y, 10);
    // The midpoint lies on the arc halfway through.
    EXPECT_NEAR(chain.points[1].x, 10 * std::cos(M_PI / 4), 0.01);
    EXPECT_NEAR(chain.points[1].y, 10 * std::sin(M_PI / 4), 0.01);

    // The same curve reversed gives a clockwise arc.
    const GeoPathPoint back[4] = {ctrl[3], ctrl[2], ctrl[1], ctrl[0]};
    ASSERT_EQ(convert(back, 0.01, 0, chain), GEO_OK);
    ASSERT_EQ(chain.points.size(), 5u);
    EXPECT_NEAR(chain.points[3].y, -M_PI / 2, 1e-3);
}

TEST_F(ArcConvert, SShapedCubicIsNeverOneArc)
{
    const GeoPathPoint ctrl[4] = {P(0, 0), P(30, 40), P(70, -40), P(100, 0)};
    for (const double tol : {0.01, 0.5, 5.0}) {
        Chain chain;
        int32_t segments = 0;
        ASSERT_EQ(convert(ctrl, tol, 0, chain, &segments), GEO_OK);
        EXPECT_GT(segments, 1) << tol;
        for (size_t i = 0; i + 4 < chain.points.size(); ++i) {
            if (chain.codes[i + 1] == GEO_CODE_ARC_MID) {
                EXPECT_LT(std::fabs(chain.points[i + 3].y), M_PI) << tol;
            }
        }
    }
}

TEST_F(ArcConvert, MinimumRadiusRejectsSmallArcs)
{
    const double k = 0.5522847498 * 10;
    const GeoPathPoint ctrl[4] = {P(10, 0), P(10, k), P(k, 10), P(0, 10)};
    Chain chain;
    ASSERT_EQ(convert(ctrl, 0.05, 20, chain), GEO_OK);
    EXPECT_EQ(chain.arcs(), 0); // split down to lines instead
    EXPECT_GT(chain.points.size(), 2u);
    for (const GeoPathPoint& q : curveSamples(ctrl, 500))
        EXPECT_LE(chain.distance(q), 0.05);
}

// The chain stays within the tolerance of the curve, both ways, by dense
// sampling of curve and chain.
TEST_F(ArcConvert, OutputStaysWithinToleranceOfTheCurve)
{
    const GeoPathPoint curves[][4] = {
        {P(10, 0), P(10, 5.522847), P(5.522847, 10), P(0, 10)},   // quarter circle
        {P(0, 0), P(30, 40), P(70, -40), P(100, 0)},              // S shape
        {P(0, 0), P(0, 50), P(100, 50), P(100, 0)},               // wide bow
        {P(0, 0), P(100, 100), P(0, 100), P(100, 0)},             // self-crossing loop
        {P(0, 0), P(33, 0.5), P(66, -0.2), P(100, 0)},            // nearly straight
        // First control on the start: the uneven parametrisation let an arc
        // checked only at t = 0.25 and 0.75 stray 0.121 from the curve at
        // tolerance 0.1.
        {P(0, 0), P(0, 0), P(50, 80), P(100, 0)},
        {P(0, 0), P(200, 10), P(-100, 10), P(100, 0)},            // cusp-like
        {P(-3, 7), P(40, 90), P(120, 60), P(90, -20)},            // asymmetric
    };
    for (const auto& ctrl : curves) {
        const std::vector<GeoPathPoint> curve = curveSamples(ctrl, 1500);
        for (const double tol : {0.01, 0.1, 1.0}) {
            Chain chain;
            ASSERT_EQ(convert(ctrl, tol, 0, chain), GEO_OK) << ctrl[1].x << " tol " << tol;
            EXPECT_EQ(chain.points.front().x, ctrl[0].x);
            EXPECT_EQ(chain.points.back().x, ctrl[3].x);
            EXPECT_EQ(chain.points.back().y, ctrl[3].y);
            double worst = 0;
            for (const GeoPathPoint& q : curveSamples(ctrl, 1000))
                worst = std::max(worst, chain.distance(q));
            for (const GeoPathPoint& q : chain.samples(32))
                worst = std::max(worst, polylineDistance(q, curve));
            EXPECT_LE(worst, tol) << "curve " << ctrl[1].x << "," << ctrl[1].y << " tol " << tol;
        }
    }
}

TEST_F(ArcConvert, OutputArraysGrowThroughTheAllocator)
{
    // A wavy curve at a fine tolerance needs far more than 100 points.
    const GeoPathPoint ctrl[4] = {P(0, 0), P(3000, 4000), P(7000, -4000), P(10000, 0)};
    GeoArcWork work;
    ASSERT_EQ(geoAllocArcWork(work), GEO_OK);
    int32_t n = 0, s = 0;
    ASSERT_EQ(geoCurveToArcs(n, s, work, 0.001, 0, ctrl), GEO_OK);
    EXPECT_GT(n, GEO_ARC_WORK_POINTS);
    EXPECT_GE(work.capacity, n);
    EXPECT_EQ(work.capacity % 2, 0);
    EXPECT_GE(work.boxCapacity, s);
    geoFreeArcWork(work);
}

// Arrays that are not the allocator's cannot grow: the conversion reports
// the size it needs, and a second call with arrays of that size succeeds.
TEST_F(ArcConvert, CallerArraysTooSmallReportTheNeededSize)
{
    const GeoPathPoint ctrl[4] = {P(0, 0), P(30, 40), P(70, -40), P(100, 0)};
    std::vector<GeoPathPoint> pts(8), mins(8), maxes(8);
    std::vector<GeoCode> codes(8);
    GeoArcWork work{pts.data(), codes.data(), 8, mins.data(), maxes.data(), 8};
    int32_t n = 0, s = 0;
    ASSERT_EQ(geoCurveToArcs(n, s, work, 0.01, 0, ctrl), GEO_NO_MEMORY);
    EXPECT_GT(n, 8);
    EXPECT_EQ(work.points, pts.data()); // the caller's arrays are left alone
    const int32_t needed = n, neededSegments = s;
    pts.resize(needed);
    codes.resize(needed);
    mins.resize(needed);
    maxes.resize(needed);
    work = GeoArcWork{pts.data(), codes.data(), needed, mins.data(), maxes.data(), needed};
    ASSERT_EQ(geoCurveToArcs(n, s, work, 0.01, 0, ctrl), GEO_OK);
    EXPECT_EQ(n, needed);
    EXPECT_EQ(s, neededSegments);
    EXPECT_EQ(codes[0], GEO_CODE_START);
    EXPECT_EQ(pts[n - 1].x, 100);
}

TEST_F(ArcConvert, CurveToArcsFailures)
{
    const GeoPathPoint bow[4] = {P(0, 0), P(0, 50), P(100, 50), P(100, 0)};
    GeoArcWork work;
    ASSERT_EQ(geoAllocArcWork(work), GEO_OK);
    int32_t n = -1, s = -1;
    // Tolerance 0 never accepts a curved piece: the pending pieces overflow.
    EXPECT_EQ(geoCurveToArcs(n, s, work, 0.0, 0, bow), GEO_PIECE_STACK_FULL);
    EXPECT_EQ(geoCurveToArcs(n, s, work, -1.0, 0, bow), GEO_BAD_ARG);
    EXPECT_EQ(geoCurveToArcs(n, s, work, NAN, 0, bow), GEO_BAD_ARG);
    EXPECT_EQ(geoCurveToArcs(n, s, work, 0.1, 0, nullptr), GEO_BAD_ARG);
    const GeoPathPoint bad[4] = {P(0, 0), P(NAN, 1), P(2, 2), P(3, 0)};
    EXPECT_EQ(geoCurveToArcs(n, s, work, 0.1, 0, bad), GEO_BAD_ARG);
    EXPECT_EQ(n, 0);
    geoFreeArcWork(work);
}

TEST_F(ArcConvert, PieceStackHoldsTwentyFivePieces)
{
    GeoPieceStack stack;
    const GeoPathPoint ctrl[4] = {P(0, 0), P(1, 1), P(2, 1), P(3, 0)};
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(geoPushPiece(stack, ctrl), GEO_OK);
    EXPECT_EQ(geoPushPiece(stack, ctrl), GEO_PIECE_STACK_FULL);
    GeoPathPoint out[4];
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(geoPopPiece(stack, out), GEO_OK);
    EXPECT_EQ(geoPopPiece(stack, out), GEO_BAD_ARG);
}

TEST_F(ArcConvert, SplitParameter)
{
    // One side, legs 1 and 3 long: 3/4 -> 0.6 x 0.75 + 0.175.
    const GeoPathPoint oneSide[4] = {P(0, 0), P(0, 1), P(10, 3), P(10, 0)};
    EXPECT_NEAR(geoBezierSplitParameter(oneSide, 1), 0.625, 1e-12);
    // Opposite sides, the leg P1P2 crosses the chord at its middle.
    const GeoPathPoint sShape[4] = {P(0, 0), P(2, 1), P(8, -1), P(10, 0)};
    EXPECT_NEAR(geoBezierSplitParameter(sShape, 0), 0.475, 1e-12);
    // Legs of no length: the middle.
    const GeoPathPoint none[4] = {P(0, 0), P(0, 0), P(10, 0), P(10, 0)};
    EXPECT_NEAR(geoBezierSplitParameter(none, 1), 0.475, 1e-12);
}

// ---------------------------------------------------------------------------
// Whole paths

GeoPath* makePath(const std::vector<GeoPathPoint>& pts, const std::vector<GeoCode>& codes, bool boxes = true)
{
    int32_t segments = 0;
    for (size_t i = 1; i < codes.size(); ++i)
        segments += codes[i] == 1 || codes[i] == 2 || codes[i] == 7;
    GeoPath* path = nullptr;
    EXPECT_EQ(geoCreatePath(segments, &path, static_cast<int32_t>(pts.size())), GEO_OK);
    for (size_t i = 0; i < pts.size(); ++i) {
        path->points[i] = pts[i];
        path->codes[i] = codes[i];
    }
    if (boxes) {
        EXPECT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
    }
    return path;
}

TEST_F(ArcConvert, PathCurvesBecomeArcs)
{
    const double k = 0.5522847498 * 10;
    // Line (20,0)-(10,0)... a line into a quarter circle, then a line out of it.
    GeoPath* path = makePath({P(10, -5), P(10, 0), P(10, k), P(k, 10), P(0, 10), P(-5, 10)}, {0, 1, 3, 3, 2, 1});
    GeoPath* before = path;
    ASSERT_EQ(geoPathCurvesToArcs(&path, 0.01), GEO_OK);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(path, before); // a new record; the old one is freed
    ASSERT_EQ(path->pointCount, 7);
    ASSERT_EQ(path->segmentCount, 3);
    const GeoCode codes[7] = {0, 1, 4, 5, 6, 7, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(path->codes[i], codes[i]) << i;
    EXPECT_NEAR(path->points[3].x, 0, 0.01); // centre
    EXPECT_NEAR(path->boxMin.x, -5, 1e-12);
    EXPECT_NEAR(path->boxMax.x, 10, 1e-12);
    EXPECT_NEAR(path->boxMin.y, -5, 1e-12);
    EXPECT_NEAR(path->boxMax.y, 10, 1e-12);
    geoFreePath(&path);
}

TEST_F(ArcConvert, PathOfLinesIsSimplified)
{
    // Three collinear lines then a corner: the three become one.
    GeoPath* path = makePath({P(0, 0), P(1, 0), P(2, 0), P(3, 0), P(3, 1)}, {0, 1, 1, 1, 1});
    GeoPath* before = path;
    ASSERT_EQ(geoPathCurvesToArcs(&path, 0.01), GEO_OK);
    EXPECT_EQ(path, before); // nothing to convert: simplified in place
    ASSERT_EQ(path->pointCount, 3);
    EXPECT_EQ(path->segmentCount, 2);
    EXPECT_EQ(path->points[1].x, 3);
    EXPECT_EQ(path->points[2].y, 1);
    EXPECT_EQ(path->segmentMaxes[0].x, 3); // the merged line's box
    EXPECT_EQ(path->boxMax.x, 3);
    EXPECT_EQ(path->boxMax.y, 1);
    geoFreePath(&path);
}

TEST_F(ArcConvert, PathFailuresLeaveThePath)
{
    GeoPath* null = nullptr;
    EXPECT_EQ(geoPathCurvesToArcs(&null, 0.1), GEO_BAD_ARG);
    EXPECT_EQ(geoPathCurvesToArcs(nullptr, 0.1), GEO_BAD_ARG);
    // A separated-form start inside the path is not a line, curve or arc.
    GeoPath* path = makePath({P(0, 0), P(1, 0), P(1, 0), P(2, 0)}, {0, 1, 8, 1}, false);
    path->segmentCount = 2;
    GeoPath* before = path;
    EXPECT_EQ(geoPathCurvesToArcs(&path, 0.1), GEO_BAD_CODE);
    EXPECT_EQ(path, before);
    EXPECT_EQ(path->pointCount, 4);
    geoFreePath(&path);
    // A curve cut short.
    path = makePath({P(0, 0), P(1, 0), P(2, 1), P(3, 1)}, {0, 1, 1, 1});
    path->codes[2] = 3;
    path->codes[3] = 3;
    EXPECT_EQ(geoPathCurvesToArcs(&path, 0.1), GEO_BAD_CODE);
    geoFreePath(&path);
    // A curve that cannot be converted (tolerance 0): the path stays.
    path = makePath({P(0, 0), P(0, 50), P(100, 50), P(100, 0)}, {0, 3, 3, 2});
    before = path;
    EXPECT_EQ(geoPathCurvesToArcs(&path, 0.0), GEO_PIECE_STACK_FULL);
    EXPECT_EQ(path, before);
    EXPECT_EQ(path->codes[3], 2);
    geoFreePath(&path);
}

// ---------------------------------------------------------------------------
// Appending segments

TEST_F(ArcConvert, AppendSegmentsGrowsByTheRule)
{
    GeoPath* path = nullptr;
    ASSERT_EQ(geoCreatePath(1, &path, 2), GEO_OK);
    path->points[0] = P(0, 0);
    path->pointCount = 1;
    path->segmentCount = 0;
    int32_t capacity = 2, boxCapacity = 1;
    const GeoPathPoint pts[3] = {P(1, 0), P(2, 0), P(3, 0)};
    const GeoPathPoint mins[3] = {P(0, 0), P(1, 0), P(2, 0)};
    const GeoPathPoint maxes[3] = {P(1, 0), P(2, 0), P(3, 0)};
    ASSERT_EQ(geoAppendSegments(path, capacity, 3, 3, pts, nullptr, mins, maxes, boxCapacity), GEO_OK);
    EXPECT_EQ(capacity, 44);   // 4 needed + 40
    EXPECT_EQ(boxCapacity, 13); // 3 needed + 10
    EXPECT_EQ(path->pointCount, 4);
    EXPECT_EQ(path->segmentCount, 3);
    EXPECT_EQ(path->codes[3], GEO_CODE_LINE_END); // no codes given: lines
    EXPECT_EQ(path->points[3].x, 3);
    EXPECT_EQ(path->segmentMaxes[2].x, 3);

    // Twin from separate arrays, codes copied; an odd need is made even.
    const double xs[4] = {3.5, 4, 4, 4}, ys[4] = {0.5, 0.5, 0, 0};
    const GeoCode codes[4] = {4, 5, 6, 7};
    const double mnx[1] = {3}, mny[1] = {0}, mxx[1] = {4}, mxy[1] = {0.5};
    capacity = 4; // pretend the arrays are full
    ASSERT_EQ(geoAppendSegmentsFromArrays(path, capacity, 4, 1, xs, ys, codes, mnx, mny, mxx, mxy, boxCapacity),
              GEO_OK);
    EXPECT_EQ(capacity, 48); // 8 + 40
    EXPECT_EQ(path->pointCount, 8);
    EXPECT_EQ(path->codes[7], 7);
    EXPECT_EQ(path->points[4].x, 3.5);
    EXPECT_EQ(path->segmentMins[3].x, 3);
    EXPECT_EQ(path->segmentMaxes[3].y, 0.5);
    EXPECT_EQ(geoAppendSegmentsFromArrays(path, capacity, 1, 0, xs, ys, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          boxCapacity),
              GEO_BAD_ARG);
    EXPECT_EQ(geoAppendSegments(nullptr, capacity, 1, 0, pts, nullptr, nullptr, nullptr, boxCapacity), GEO_BAD_ARG);
    geoFreePath(&path);

    // A full path of 200 points grows by half at least, so that many small
    // appends do not copy it again each time.
    ASSERT_EQ(geoCreatePath(1, &path, 200), GEO_OK);
    capacity = 200;
    boxCapacity = 1;
    path->segmentCount = 0;
    ASSERT_EQ(geoAppendSegments(path, capacity, 1, 0, pts, nullptr, nullptr, nullptr, boxCapacity), GEO_OK);
    EXPECT_EQ(capacity, 300);
    EXPECT_EQ(path->pointCount, 201);
    EXPECT_EQ(path->points[200].x, 1);
    EXPECT_EQ(geoAppendSegments(path, capacity, -1, 0, pts, nullptr, nullptr, nullptr, boxCapacity), GEO_BAD_ARG);
    geoFreePath(&path);
}

// Without the memory manager nothing can be allocated: the append reports
// it and leaves the path empty and safe to free.
TEST(ArcConvertNoMemory, AppendWithoutAllocatorFails)
{
    geoMemCleanUp(); // no table: every request fails
    GeoPath path; // arrays null
    int32_t capacity = 0, boxCapacity = 0;
    const GeoPathPoint pts[1] = {P(1, 0)};
    const GeoPathPoint box[1] = {P(0, 0)};
    EXPECT_EQ(geoAppendSegments(&path, capacity, 1, 1, pts, nullptr, box, box, boxCapacity), GEO_NO_MEMORY);
    EXPECT_EQ(path.points, nullptr);
    EXPECT_EQ(path.pointCount, 0);
    EXPECT_EQ(capacity, 0);
    GeoArcWork work;
    EXPECT_EQ(geoAllocArcWork(work), GEO_NO_MEMORY);
    EXPECT_EQ(work.points, nullptr);
}

} // namespace
