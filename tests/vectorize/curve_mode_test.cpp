// Curve mode of the vectoriser against polygon mode on the same pictures:
// the same outlines and holes, each closed, oriented as its pixel outline
// (ink on the left), within about a pixel of the pixel edges, and enclosing
// about the ink pixel count.
#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/outline_fit.h"
#include "tests/vectorize/test_bitmaps.h"

namespace {

using CurveMode = KernelTest;

struct Outline {
    std::vector<GeoXY> samples; // the path flattened (16 steps per Bezier)
    double area = 0.0;          // signed, (x, y) as mapped
    bool closed = false;
    int beziers = 0;
    int segments = 0;
};

std::vector<Outline> flatten(GeoEdge*& ring)
{
    std::vector<Outline> out;
    if (ring == nullptr)
        return out;
    GeoEdge* e = ring;
    do {
        Outline o;
        const GeoPath* p = e->path;
        auto xy = [&](int32_t i) { return GeoXY{p->points[i].x, p->points[i].y}; };
        o.samples.push_back(xy(0));
        for (int32_t i = 1; i < p->pointCount;) {
            if (p->codes[i] == GEO_CODE_BEZIER_CONTROL) {
                const GeoXY a = o.samples.back(), b = xy(i), c = xy(i + 1), d = xy(i + 2);
                for (int k = 1; k <= 16; ++k) {
                    const double t = k / 16.0, u = 1 - t;
                    o.samples.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                                         u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
                }
                ++o.beziers;
                i += 3;
            } else {
                o.samples.push_back(xy(i));
                ++i;
            }
            ++o.segments;
        }
        for (size_t i = 0; i + 1 < o.samples.size(); ++i)
            o.area += (o.samples[i].x * o.samples[i + 1].y - o.samples[i + 1].x * o.samples[i].y) / 2;
        o.closed = std::hypot(o.samples.front().x - o.samples.back().x, o.samples.front().y - o.samples.back().y) < 1e-9;
        out.push_back(o);
        e = e->next;
    } while (e != ring);
    geoFreeEdgeRing(ring);
    return out;
}

double segmentDistance(GeoXY p, GeoXY a, GeoXY b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The largest distance of the points of `from` to the polyline `to`.
double farthest(const std::vector<GeoXY>& from, const std::vector<GeoXY>& to)
{
    double worst = 0;
    for (const GeoXY& p : from) {
        double best = 1e300;
        for (size_t i = 0; i + 1 < to.size(); ++i)
            best = std::min(best, segmentDistance(p, to[i], to[i + 1]));
        worst = std::max(worst, best);
    }
    return worst;
}

std::vector<Outline> trace(const std::vector<std::string>& rows, double tolerance, int sharpCorner)
{
    GeoBitmap* b = makeInkBitmap(rows);
    b->resolution = 1;
    b->originY = b->bottom;
    GeoFitParams params;
    params.flags = GEO_FIT_OUTLINE_A;
    params.tolerance = tolerance;
    params.sharpCorner = static_cast<int16_t>(sharpCorner);
    GeoEdge* ring = nullptr;
    EXPECT_EQ(geoTraceBitmap(b, 0, 0, b->right, b->bottom, &params, &ring), GEO_OK);
    geoBitmapFree(b);
    return flatten(ring);
}

std::vector<std::string> canvas(int w, int h) { return std::vector<std::string>(h, std::string(w, '.')); }

void disc(std::vector<std::string>& g, double cx, double cy, double r, char ink)
{
    for (size_t y = 0; y < g.size(); ++y)
        for (size_t x = 0; x < g[y].size(); ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r)
                g[y][x] = ink;
}

// A letter drawn on a 5x7 grid, each cell `cell` pixels, with a slanted
// stroke added so the outline has curves, diagonals and corners.
std::vector<std::string> letter(const std::vector<std::string>& glyph, int cell)
{
    const int w = static_cast<int>(glyph[0].size()) * cell + 8, h = static_cast<int>(glyph.size()) * cell + 8;
    std::vector<std::string> g = canvas(w, h);
    for (size_t gy = 0; gy < glyph.size(); ++gy)
        for (size_t gx = 0; gx < glyph[gy].size(); ++gx)
            if (glyph[gy][gx] == '#')
                for (int y = 0; y < cell; ++y)
                    for (int x = 0; x < cell; ++x)
                        g[4 + gy * cell + y][4 + gx * cell + x] = '#';
    return g;
}

// A glyph of a 5x7 grid of cells 4 pixels apart, each set cell joined to
// its set neighbours (across, and diagonally where no straight pair turns
// the corner) by strokes 4.2 pixels wide with round ends, as on a page of
// printed text without antialiasing.
std::vector<std::string> strokedGlyph(const char* cells)
{
    std::vector<std::string> g = canvas(30, 38);
    const int cell = 4;
    auto set = [&](int gx, int gy) { return gx >= 0 && gx < 5 && gy >= 0 && gy < 7 && cells[gy * 5 + gx] == '1'; };
    auto stroke = [&](double ax, double ay, double bx, double by) {
        for (size_t y = 0; y < g.size(); ++y)
            for (size_t x = 0; x < g[y].size(); ++x)
                if (segmentDistance({x + 0.5, y + 0.5}, {ax, ay}, {bx, by}) <= 2.1)
                    g[y][x] = '#';
    };
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 5; ++gx) {
            if (!set(gx, gy))
                continue;
            const double cx = 5 + gx * cell + 2, cy = 5 + gy * cell + 2;
            stroke(cx, cy, cx, cy);
            if (set(gx + 1, gy))
                stroke(cx, cy, cx + cell, cy);
            if (set(gx, gy + 1))
                stroke(cx, cy, cx, cy + cell);
            if (set(gx + 1, gy + 1) && !set(gx + 1, gy) && !set(gx, gy + 1))
                stroke(cx, cy, cx + cell, cy + cell);
            if (set(gx - 1, gy + 1) && !set(gx - 1, gy) && !set(gx, gy + 1))
                stroke(cx, cy, cx - cell, cy + cell);
        }
    return g;
}

size_t inkCount(const std::vector<std::string>& g)
{
    size_t n = 0;
    for (const auto& r : g)
        n += static_cast<size_t>(std::count(r.begin(), r.end(), '#'));
    return n;
}

} // namespace

TEST_F(CurveMode, FollowsThePixelOutlines)
{
    std::vector<std::string> discs = canvas(60, 44);
    disc(discs, 16, 16, 12.3, '#');
    disc(discs, 16, 16, 5.2, '.');  // a hole
    disc(discs, 45, 30, 9.6, '#');
    std::vector<std::string> ellipse = canvas(70, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 70; ++x) {
            const double u = (x + 0.5 - 35) / 31, v = (y + 0.5 - 15) / 12;
            if (u * u + v * v <= 1)
                ellipse[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        }
    std::vector<std::string> rect = canvas(40, 30);
    for (int y = 5; y < 25; ++y)
        for (int x = 6; x < 34; ++x)
            rect[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    const std::vector<std::string> letterB = letter({"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}, 6);
    // An S: two rings of stroke width 6, each with one quarter cut away.
    std::vector<std::string> letterS = canvas(44, 46);
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 44; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const bool upper = std::fabs(std::hypot(px - 22, py - 14) - 8) <= 3 && !(px > 22 && py > 14);
            const bool lower = std::fabs(std::hypot(px - 22, py - 30) - 8) <= 3 && !(px < 22 && py < 30);
            if (upper || lower)
                letterS[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        }

    std::vector<std::string> bigDisc = canvas(300, 300);
    disc(bigDisc, 150, 150, 140, '#');
    std::vector<std::string> lens = canvas(300, 240);
    disc(lens, 120, 120, 110, '#');
    for (size_t y = 0; y < lens.size(); ++y) // XOR with a second disc: two cusps
        for (size_t x = 0; x < lens[y].size(); ++x)
            if (std::hypot(x + 0.5 - 190, y + 0.5 - 120) <= 100)
                lens[y][x] = lens[y][x] == '#' ? '.' : '#';

    std::vector<std::string> wedge = canvas(520, 300);
    disc(wedge, 140, 150, 120, '#');
    for (size_t y = 0; y < wedge.size(); ++y)
        for (size_t x = 0; x < wedge[y].size(); ++x)
            if (std::hypot(x + 0.5 - 376, y + 0.5 - 150) <= 120)
                wedge[y][x] = wedge[y][x] == '#' ? '.' : '#';
    // Two large discs crossed with XOR, seen through a small window: along
    // the joined outline a stair climbs to a short flat cap and a stair of
    // the other side leaves it.
    std::vector<std::string> cap = canvas(140, 80);
    for (size_t y = 0; y < cap.size(); ++y)
        for (size_t x = 0; x < cap[y].size(); ++x)
            if ((std::hypot(x + 0.5 - 171, y + 0.5 + 212) <= 288) != (std::hypot(x + 0.5 - 12, y + 0.5 + 84) <= 151))
                cap[y][x] = '#';
    // Two large discs crossed with XOR meet in a thin wedge whose tip the
    // picture's right edge cuts off: the outline runs a few pixels up the
    // edge between two long slanted stretches.
    std::vector<std::string> cutTip = canvas(100, 120);
    for (size_t y = 0; y < cutTip.size(); ++y)
        for (size_t x = 0; x < cutTip[y].size(); ++x)
            if ((std::hypot(x + 0.5 + 117, y + 0.5 - 223) <= 272) != (std::hypot(x + 0.5 - 49, y + 0.5 - 332) <= 272))
                cutTip[y][x] = '#';
    // The W of a page of text: where its right leg ends in a round cap, the
    // crossing of a short diagonal with the leg's long side lies well
    // below the cap, which is not a corner of the letter.
    const std::vector<std::string> letterW = strokedGlyph("10001100011000110101101011101110001");
    std::vector<std::string> crescent = canvas(250, 240);
    disc(crescent, 120, 120, 110, '#');
    disc(crescent, 127, 120, 102, '.');

    struct Case {
        const char* name;
        const std::vector<std::string>& rows;
        double tolerance;
        int sharpCorner;
        int paths;
        double maxAway;    // curve samples from the pixel edges
        double maxMissed;  // pixel corners from the curve
        double areaShare;  // |curve area - ink| / ink
        bool curves;       // Beziers expected
    } cases[] = {
        {"disc with hole and a second disc", discs, 0.15, 4, 3, 0.75, 0.75, 0.01, true},
        {"ellipse, higher tolerance", ellipse, 0.8, 4, 1, 1.0, 1.0, 0.01, true},
        {"large disc", bigDisc, 0.15, 4, 1, 1.0, 1.0, 0.01, true},
        {"large disc, tolerance 1", bigDisc, 1.0, 4, 1, 1.0, 1.25, 0.01, true},
        {"discs crossed with XOR", lens, 1.0, 4, 2, 1.1, 1.1, 0.01, true},
        {"nearly tangent discs crossed with XOR: thin wedges", wedge, 0.15, 4, 2, 1.0, 1.0, 0.01, true},
        {"thin crescent", crescent, 0.15, 4, 2, 1.0, 1.0, 0.01, true},
        {"crossed discs: cap between stairs of opposite sides", cap, 0.15, 4, 1, 1.0, 1.0, 0.01, true},
        {"crossed discs: wedge tip cut by the picture's edge", cutTip, 1.0, 4, 1, 1.0, 1.25, 0.01, true},
        // Straight pixel edges keep their exact corners.
        {"rectangle", rect, 0.15, 4, 1, 1e-9, 1e-9, 1e-12, false},
        {"blocky letter B", letterB, 0.15, 4, 3, 1e-9, 1e-9, 1e-12, false},
        {"letter S, sharp corners off", letterS, 0.5, 0, 1, 1.0, 1.0, 0.03, true},
        {"letter S, sharp corners 4", letterS, 0.5, 4, 1, 1.0, 1.0, 0.03, true},
        {"stroked letter W: no spike below the round end of a leg", letterW, 1.0, 4, 1, 1.0, 1.25, 0.03, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Outline> poly = trace(c.rows, 0, c.sharpCorner);
        const std::vector<Outline> curve = trace(c.rows, c.tolerance, c.sharpCorner);
        ASSERT_EQ(poly.size(), static_cast<size_t>(c.paths));
        ASSERT_EQ(curve.size(), poly.size());
        double polyArea = 0, curveArea = 0;
        int beziers = 0;
        for (size_t k = 0; k < curve.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(curve[k].closed);
            // Same outline in the same place and turning the same way.
            EXPECT_GT(curve[k].area * poly[k].area, 0);
            EXPECT_LE(farthest(curve[k].samples, poly[k].samples), c.maxAway);
            EXPECT_LE(farthest(poly[k].samples, curve[k].samples), c.maxMissed);
            EXPECT_LT(curve[k].segments, poly[k].segments + 1);
            polyArea += poly[k].area;
            curveArea += curve[k].area;
            beziers += curve[k].beziers;
        }
        const double ink = static_cast<double>(inkCount(c.rows));
        EXPECT_DOUBLE_EQ(-polyArea, ink);
        EXPECT_LE(std::fabs(-curveArea - ink), c.areaShare * ink + 1e-9) << -curveArea << " vs " << ink;
        if (c.curves) {
            EXPECT_GT(beziers, 0);
        }
    }
}

TEST_F(CurveMode, SmallOutlinesKeepAPathAtLargeTolerances)
{
    // Outlines too small for the fitting stages at these tolerances keep
    // their pixel path; none is lost and the loop goes on past them. Only
    // the tiny ones (four edges, perimeter 6 or less: the 2x1 hole) are
    // skipped.
    const std::vector<std::string> rows = {"..........................",
                                           ".###..##....#....####.....",
                                           "......##...###...#..#.....",
                                           "............#....####..##.",
                                           ".......................##."};
    for (double tol : {0.15, 2.0, 5.0, 20.0}) {
        SCOPED_TRACE(tol);
        std::vector<Outline> poly = trace(rows, 0, 4);
        std::erase_if(poly, [](const Outline& o) { return o.segments == 4 && std::fabs(o.area) <= 2; });
        const std::vector<Outline> curve = trace(rows, tol, 4);
        ASSERT_EQ(poly.size(), 5u);
        ASSERT_EQ(curve.size(), poly.size());
        for (size_t k = 0; k < curve.size(); ++k) {
            EXPECT_TRUE(curve[k].closed);
            EXPECT_GT(curve[k].area * poly[k].area, 0);
        }
    }
}

TEST_F(CurveMode, RandomPicturesKeepEveryOutline)
{
    // Noise and blobs at every sharp-corner level and a range of
    // tolerances: one closed path per outline that is not tiny, turning as
    // its pixel outline does, never far from it. The clean-up may take away
    // a pixel of jitter and the second thinning allows up to 2.7 tolerances.
    std::mt19937 rng(18);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> g = canvas(40, 32);
        const int fill = round % 3 == 0 ? 45 : 0;
        for (auto& r : g)
            for (char& c : r)
                if (static_cast<int>(rng() % 100) < fill)
                    c = '#';
        if (fill == 0)
            for (int k = 0; k < 6; ++k)
                disc(g, rng() % 40, rng() % 32, 1.5 + rng() % 70 / 10.0, k % 4 == 3 ? '.' : '#');
        const double tol = std::vector<double>{0.15, 0.6, 1.5, 4.0}[static_cast<size_t>(round % 4)];
        const int level = round % 5;
        SCOPED_TRACE(::testing::Message() << "round " << round << " tol " << tol << " level " << level);
        std::vector<Outline> poly = trace(g, 0, level);
        std::erase_if(poly, [](const Outline& o) { return o.segments <= 4 && std::fabs(o.area) <= 2; });
        const std::vector<Outline> curve = trace(g, tol, level);
        ASSERT_EQ(curve.size(), poly.size());
        for (size_t k = 0; k < curve.size(); ++k) {
            EXPECT_TRUE(curve[k].closed);
            EXPECT_GT(curve[k].area * poly[k].area, 0) << k;
            EXPECT_LE(farthest(curve[k].samples, poly[k].samples), 2.0 + 2.7 * tol) << k;
        }
    }
}

TEST_F(CurveMode, SharpTipsComeBack)
{
    // Wedges whose tips the pixel grid cuts off: the sharp-corner pass puts
    // the tip back where the two long sides meet, up to about two pixels
    // beyond the pixels it replaces (an acute tip is cut where the wedge is
    // about a pixel wide). Left cut, the curve stays 0.9 pixel or more
    // from the apex.
    struct Case {
        double angle;     // degrees
        double pointing;  // direction of the tip, degrees (y down)
        double tolerance;
    } cases[] = {
        {30, 200, 1.0},
        {30, 200, 0.5},
        {30, 240, 1.0},
        {36, 225, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.angle << " degrees pointing to " << c.pointing << ", tolerance "
                                          << c.tolerance);
        const double half = c.angle / 2 * M_PI / 180, dir = c.pointing * M_PI / 180;
        const GeoXY apex{10.3, 30.4};
        std::vector<std::string> g = canvas(80, 60);
        for (size_t y = 0; y < g.size(); ++y)
            for (size_t x = 0; x < g[y].size(); ++x) {
                const double dx = x + 0.5 - apex.x, dy = y + 0.5 - apex.y;
                const double back = -(dx * std::cos(dir) + dy * std::sin(dir));
                const double across = -dx * std::sin(dir) + dy * std::cos(dir);
                if (back > 0 && back < 55 && std::fabs(across) <= back * std::tan(half))
                    g[y][x] = '#';
            }
        const std::vector<Outline> curve = trace(g, c.tolerance, 4);
        ASSERT_EQ(curve.size(), 1u);
        // The trace maps row y to height + y.
        const GeoXY tip{apex.x, static_cast<double>(g.size()) + apex.y};
        double nearest = 1e300;
        for (const GeoXY& p : curve[0].samples)
            nearest = std::min(nearest, std::hypot(p.x - tip.x, p.y - tip.y));
        EXPECT_LT(nearest, 0.8);
    }
}

namespace {

// Every coordinate and code of the paths of a curve-mode trace, as traced.
std::vector<std::vector<double>> rawTrace(const std::vector<std::string>& rows, double tolerance, int sharpCorner)
{
    GeoBitmap* b = makeInkBitmap(rows);
    b->resolution = 1;
    b->originY = b->bottom;
    GeoFitParams params;
    params.flags = GEO_FIT_OUTLINE_A;
    params.tolerance = tolerance;
    params.sharpCorner = static_cast<int16_t>(sharpCorner);
    GeoEdge* ring = nullptr;
    EXPECT_EQ(geoTraceBitmap(b, 0, 0, b->right, b->bottom, &params, &ring), GEO_OK);
    geoBitmapFree(b);
    std::vector<std::vector<double>> paths;
    if (ring != nullptr) {
        GeoEdge* e = ring;
        do {
            std::vector<double> p;
            for (int32_t i = 0; i < e->path->pointCount; ++i)
                p.insert(p.end(), {e->path->points[i].x, e->path->points[i].y, double(e->path->codes[i])});
            paths.push_back(p);
            e = e->next;
        } while (e != ring);
        geoFreeEdgeRing(ring);
    }
    return paths;
}

} // namespace

TEST_F(CurveMode, ResultDoesNotDependOnEarlierTraces)
{
    // The fitting stages keep work arrays from one outline and one trace to
    // the next: a picture traced again after others, larger and smaller,
    // gives the same paths to the last bit.
    std::vector<std::string> small = strokedGlyph("01110100011000111111100011000110001");
    std::vector<std::string> large = canvas(160, 120);
    disc(large, 60, 50, 45, '#');
    disc(large, 60, 50, 20, '.');
    std::mt19937 rng(5);
    std::vector<std::string> noisy = canvas(70, 50);
    for (auto& r : noisy)
        for (char& c : r)
            if (rng() % 100 < 45)
                c = '#';
    for (double tol : {0.15, 1.0}) {
        SCOPED_TRACE(::testing::Message() << "tolerance " << tol);
        const auto first = rawTrace(small, tol, 4);
        ASSERT_FALSE(first.empty());
        rawTrace(large, tol, 4);
        EXPECT_EQ(rawTrace(small, tol, 4), first);
        rawTrace(noisy, 2 * tol, 2);
        EXPECT_EQ(rawTrace(small, tol, 4), first);
    }
}
