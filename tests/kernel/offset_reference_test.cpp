// Offsets of polygons checked against the true offset region built from
// simple pieces (offset_reference.h): every sampled point of every result
// contour lies on that region's boundary (within 2.5 times the tolerance),
// and the inside of every result lies on the side its sign says (an outline
// in the region, a hole outside it). With mitres and bevels the region
// reaches farther than the distance at corners, so a result that is none of
// the offset need not come nearer than the distance anywhere.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/offset.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/clipper_cases.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/offset_reference.h"
#include "tests/kernel/region_builders.h"

using rb::Polygon;
using rb::XY;

namespace {

class OffsetReference : public KernelTest {};

// Points along every segment of a contour of lines and Beziers (eight a
// segment).
std::vector<XY> contourSamples(const GeoRegion* g)
{
    std::vector<XY> out;
    const GeoPath* p = g->edges->path;
    for (int32_t i = 0; i + 1 < p->pointCount; ++i) {
        const bool bezier = p->codes[i + 1] == GEO_CODE_BEZIER_CONTROL;
        for (int k = 0; k < 8; ++k) {
            double x = 0.0, y = 0.0;
            if (bezier) {
                geoBezierEval(x, y, p->points + i, nullptr, k / 8.0, GEO_EVAL_POINT);
            } else {
                x = p->points[i].x + (p->points[i + 1].x - p->points[i].x) * k / 8.0;
                y = p->points[i].y + (p->points[i + 1].y - p->points[i].y) * k / 8.0;
            }
            out.push_back({x, y});
        }
        if (bezier)
            i += 2;
    }
    return out;
}

// What the check found over all results.
struct Verdict {
    int offBoundary = 0;  // contour samples farther than eps from the region's boundary
    int wrongSide = 0;    // results whose inside lies mostly on the other side
    double nearest = 1e300; // nearest contour sample to the source
};

// Every result region of the ring against the reference: outlines (area
// below 0) must lie in the region, holes outside it.
Verdict check(const GeoRegion* ring, const oref::Reference& ref, double eps)
{
    Verdict v;
    if (ring == nullptr)
        return v;
    const GeoRegion* g = ring;
    do {
        for (const XY& q : contourSamples(g)) {
            if (!ref.onBoundary(q, eps))
                ++v.offBoundary;
            v.nearest = std::min(v.nearest, ref.sourceDistance(q));
        }
        int inside = 0, agree = 0;
        for (int i = 0; i < 24; ++i) {
            for (int j = 0; j < 24; ++j) {
                const GeoPathPoint q{g->boxMin.y + (j + 0.5) * (g->boxMax.y - g->boxMin.y) / 24,
                                     g->boxMin.x + (i + 0.5) * (g->boxMax.x - g->boxMin.x) / 24};
                int in = 0;
                geoPointInRegion(g->edges, in, g->boxMin, g->boxMax, q);
                if (in != 1)
                    continue;
                ++inside;
                if (ref.inRegion({q.x, q.y}) == (g->area < 0.0))
                    ++agree;
            }
        }
        if (2 * agree < inside)
            ++v.wrongSide;
        g = g->next;
    } while (g != ring);
    return v;
}

// The contours of a ring of regions at every depth, in their own order.
void collectContours(const GeoRegion* ring, std::vector<Polygon>& out)
{
    if (ring == nullptr)
        return;
    const GeoRegion* g = ring;
    do {
        out.push_back(oref::contourOf(g));
        collectContours(g->children, out);
        g = g->next;
    } while (g != ring);
}

// Offsets the polygons as the outline bridge hands them over (nested,
// outlines negative, holes positive; the list form on side 1) and checks
// the result against the reference.
Verdict offsetAndCheck(const std::vector<Polygon>& polys, double d, int connection, double tol, int& results)
{
    GeoRegion* ring = nullptr;
    for (const Polygon& p : polys)
        geoRingAppend(rb::outlineRegion(rb::polygonPath(p)), ring);
    EXPECT_EQ(geoNormaliseOrientation(ring), GEO_OK);
    EXPECT_EQ(geoBuildNesting(0, ring), GEO_OK);
    EXPECT_EQ(geoOrientByNesting(ring, 1), GEO_OK);
    std::vector<Polygon> contours;
    collectContours(ring, contours);
    GeoRegion* result = nullptr;
    EXPECT_EQ(geoOffsetRegionTree(0, ring, 1, connection, connection, 0, 0, &result, d, tol), GEO_OK);
    const oref::Reference ref(contours, d > 0 ? 1 : 0, std::fabs(d), connection, tol, d > 0);
    const Verdict v = check(result, ref, 2.5 * tol);
    results = rb::contourCount(result);
    geoFreeRegionList(result);
    geoFreeRegionList(ring);
    return v;
}

double diagonal(const std::vector<Polygon>& polys)
{
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Polygon& p : polys)
        for (const XY& q : p) {
            x0 = std::min(x0, q.x);
            y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x);
            y1 = std::max(y1, q.y);
        }
    return std::hypot(x1 - x0, y1 - y0);
}

// A star of n vertices: sorted random angles, radii 60 to 100 % of `scale`,
// coordinates rounded to thousandths.
Polygon spikyStar(int n, double scale, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), radius(0.6, 1.0);
    std::vector<double> angles(static_cast<size_t>(n));
    for (double& a : angles)
        a = angle(rng);
    std::sort(angles.begin(), angles.end());
    Polygon p;
    for (double a : angles) {
        const double r = scale * radius(rng);
        p.push_back({std::round(r * std::cos(a) * 1000.0) / 1000.0, std::round(r * std::sin(a) * 1000.0) / 1000.0});
    }
    return p;
}

} // namespace

// The public staircase outline (case 2 of Offsets.txt, about 2,400 unit
// steps) grown by 1 % of its box diagonal with mitres: mitre points of
// neighbouring steps lie over one another, and the loop tracing left a dozen
// holes on ground the mitres cover, some of them with their whole contour at
// or beyond the distance. A star of 1,000 dense spikes shrunk by 1 % of its
// diagonal with mitres or bevels left a small outline inside the band the
// corners remove, its contour 1.4 from the source at a distance of 2.8; the
// staircase shrunk with bevels a sliver 0.04 wide along a diagonal, 3.5
// from the source at a distance of 8, thinner than the cells of the grid
// that looks for points inside it. Every result must be part of the true
// offset; the true holes of the grown staircase (five of them) stay.
TEST_F(OffsetReference, TangledMitresAndBevelsLeaveOnlyTrueRegions)
{
    const std::vector<clipper_cases::BoolCase> cases =
        clipper_cases::readCases(std::string(ORVEX_TEST_DATA) + "/clipper2/Offsets.txt");
    ASSERT_EQ(cases.size(), 2u);
    const Polygon star = spikyStar(1000, 100.0, 7);
    struct Case {
        const char* name;
        std::vector<Polygon> polys;
        double fraction;
        int connection;
        int results;
    };
    const Case table[] = {
        {"staircase grown, mitres", cases[1].subjects, 0.01, 2, 6},
        {"staircase grown, bevels", cases[1].subjects, 0.01, 0, 6},
        {"staircase shrunk, mitres", cases[1].subjects, -0.01, 2, 8},
        {"staircase shrunk, bevels", cases[1].subjects, -0.01, 0, 6},
        {"spiky star shrunk, mitres", {star}, -0.01, 2, 3},
        {"spiky star shrunk, bevels", {star}, -0.01, 0, 3},
    };
    const double tol = 0.1;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        int results = 0;
        const Verdict v = offsetAndCheck(c.polys, c.fraction * diagonal(c.polys), c.connection, tol, results);
        EXPECT_EQ(v.wrongSide, 0);
        EXPECT_EQ(v.offBoundary, 0);
        EXPECT_EQ(results, c.results);
    }
}

// A block 40 high with a channel from its top down to y = 0 whose two
// walls are staircases (rises of 1 to 3, each followed by a jog of -1, 0
// or 1), the walls about `width` apart at the bottom.
Polygon staircaseChannel(unsigned seed, double width)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> jog(-1, 1), rise(1, 3);
    std::vector<XY> left, right;
    double lx = 0.0, rx = width, y = 0.0;
    while (y < 40.0) {
        left.push_back({lx, y});
        right.push_back({rx, y});
        y += rise(rng);
        left.push_back({lx, y});
        right.push_back({rx, y});
        lx += jog(rng);
        rx += jog(rng);
    }
    Polygon p{{-20, -10}, {rx + 20, -10}, {rx + 20, y}};
    p.insert(p.end(), right.rbegin(), right.rend());
    p.insert(p.end(), left.begin(), left.end());
    p.push_back({-20, y});
    return rb::cleaned(p);
}

// Fresh random polygons grown and shrunk with all three corner styles, each
// result against the reference: stars with random angles and radii,
// skylines of unit-wide columns, and channels between staircase walls a
// little wider than twice the distance, where the corners of both walls
// grown into the channel lie over one another as in the public staircase
// (before the winding rule the loop tracing left holes on covered ground
// there, with bevels too). Growing always leaves a region.
TEST_F(OffsetReference, RandomPolygonsFollowTheirCornerFigures)
{
    std::mt19937 rng(1214);
    std::uniform_real_distribution<double> gap(0.5, 1.5), radius(4.0, 10.0);
    std::uniform_int_distribution<int> height(1, 6);
    struct Shape {
        std::string name;
        Polygon poly;
        std::vector<double> distances;
    };
    std::vector<Shape> shapes;
    for (int k = 0; k < 6; ++k) {
        // Angles from random gaps, so that no edge is much shorter than the
        // others (the joins drop segments shorter than 0.3 tol).
        const int n = 7 + 5 * k;
        std::vector<double> angles{0.0};
        for (int i = 1; i < n; ++i)
            angles.push_back(angles.back() + gap(rng));
        const double scale = 2.0 * M_PI / (angles.back() + gap(rng));
        Polygon p;
        for (double a : angles) {
            const double r = radius(rng);
            p.push_back({r * std::cos(a * scale), r * std::sin(a * scale)});
        }
        shapes.push_back({"star " + std::to_string(n), p, {0.4, 1.5, 3.0, -0.4, -1.0}});
    }
    for (int k = 0; k < 3; ++k) {
        const int columns = 8 + 6 * k;
        Polygon p{{0, 0}, {static_cast<double>(columns), 0}};
        for (int i = columns - 1; i >= 0; --i) {
            const double h = height(rng);
            p.push_back({i + 1.0, h});
            p.push_back({static_cast<double>(i), h});
        }
        shapes.push_back({"skyline " + std::to_string(columns), rb::cleaned(p), {0.7, 2.6, 4.3, -0.3}});
    }
    for (unsigned seed : {1u, 10u, 12u, 29u}) {
        const double d = 4.0 + seed % 4;
        shapes.push_back({"channel " + std::to_string(seed), staircaseChannel(seed, 2.0 * d + 1.0 + seed % 5), {d, -0.6}});
    }
    const double tol = 0.1;
    for (const Shape& s : shapes) {
        for (double d : s.distances) {
            for (int connection : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << s.name << " d " << d << " connection " << connection);
                int results = 0;
                const Verdict v = offsetAndCheck({s.poly}, d, connection, tol, results);
                EXPECT_EQ(v.wrongSide, 0);
                EXPECT_EQ(v.offBoundary, 0);
                if (d > 0) {
                    EXPECT_GE(results, 1);
                }
            }
        }
    }
}
