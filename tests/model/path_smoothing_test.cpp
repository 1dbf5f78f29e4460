// Smoothing of paths and compounds: circles, sines and rectangles sampled
// into polylines (clean and noisy) become far fewer lines and curves that
// stay close to their points; runs shorter than three lines and other
// segments are copied; transformers, failures and long runs.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/smoothing_para.h"

#include "platform/collections.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// Each test runs between initialize and cleanUp of the model base. TearDown also acts as a leak
// check on every test, including those that drive smoothing into failure, so a test needs no check
// of its own for kernel blocks.
class PathSmoothing : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override
    {
        // An ASSERT that fails leaves the test body early, possibly with the refusal still
        // switched on. Resetting it here keeps allocation working for the next test.
        geoMovableRefuseAfter(-1);
        // The test's locals are already destroyed at this point, and the count is read before
        // cleanUp, so a block still in use is reported under the test that left it.
        EXPECT_EQ(geoMemBlocksInUse(), 0) << "kernel blocks left behind";
        CKKelmBase::cleanUp();
    }
};

using Points = std::vector<CKPoint>;

// Needs at least one point: p[0] becomes the start point and each later point one line, so n
// points give n - 1 segments.
std::unique_ptr<CKPath> polyline(const Points& p)
{
    auto path = std::make_unique<CKPath>(p[0]);
    for (size_t i = 1; i < p.size(); ++i)
        path->addSegment(new CKLineTo(p[i].x, p[i].y));
    return path;
}

// The path must have at least one segment, because the list is used without a null check and a
// bare path has none. The pointers are borrowed and last only as long as the path keeps those
// segments.
std::vector<CKSegment*> segmentsOf(CKPath* path)
{
    std::vector<CKSegment*> out;
    CKObList* list = path->getSegmentList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
        out.push_back(static_cast<CKSegment*>(list->GetNext(pos)));
    return out;
}

// Dense samples of a path of lines and curves.
Points samples(CKPath* path)
{
    Points out{path->getStartPt()};
    // Segments know only their end point, so cur carries the end of the previous one along as the
    // start of the next.
    CKPoint cur = path->getStartPt();
    for (CKSegment* s : segmentsOf(path)) {
        const CKPoint e = s->getEndPt();
        if (s->isCurveTo()) {
            auto* c = static_cast<CKCurveTo*>(s);
            const CKPoint a = c->getControlPt1(), b = c->getControlPt2();
            // k starts at 1 because t = 0 would repeat the end of the previous segment, which is
            // already in the list.
            for (int k = 1; k <= 40; ++k) {
                const double t = k / 40.0, u = 1 - t;
                out.emplace_back(u * u * u * cur.x + 3 * u * u * t * a.x + 3 * u * t * t * b.x + t * t * t * e.x,
                                 u * u * u * cur.y + 3 * u * u * t * a.y + 3 * u * t * t * b.y + t * t * t * e.y);
            }
        } else {
            // Everything that is not a curve is sampled along its chord, so this helper suits
            // paths of lines and curves only; an arc would be measured as a straight line.
            for (int k = 1; k <= 10; ++k)
                out.emplace_back(cur.x + (e.x - cur.x) * k / 10.0, cur.y + (e.y - cur.y) * k / 10.0);
        }
        cur = e;
    }
    return out;
}

double segmentDistance(const CKPoint& p, const CKPoint& a, const CKPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of a-b. For p = (13, 4), a = (0, 0), b =
    // (10, 0) it is 130 / 100 = 1.3, clamped to 1, and the distance is that to b: hypot(3, 4) = 5.
    // A segment of zero length takes t = 0 and gives the distance to a.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The largest distance of any sample of the result from the input polyline.
double deviation(CKPath* result, const Points& input)
{
    // Measured one way only, from the result to the input: an input point that the result passes
    // by at a distance does not count by itself. An input of fewer than two points has no segment
    // to compare with and yields 1e300.
    double worst = 0;
    for (const CKPoint& s : samples(result)) {
        double best = 1e300;
        for (size_t i = 1; i < input.size(); ++i)
            best = std::min(best, segmentDistance(s, input[i - 1], input[i]));
        worst = std::max(worst, best);
    }
    return worst;
}

// Gives n + 1 points. The modulo sends the last index back to angle 0 and switches the noise off
// there, so first and last point are both exactly (r, 0) and the contour closes.
Points circle(double r, int n, double noise, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(-noise, noise);
    Points p;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * (i % n) / n;
        p.emplace_back(r * std::cos(a) + (i % n == 0 ? 0 : d(rng)), r * std::sin(a) + (i % n == 0 ? 0 : d(rng)));
    }
    return p;
}

// An open run with noise on every point, ends included. One period is 16 pi, about 50.3 in x, so
// 200 points at a spacing of 0.5 cover almost two waves.
Points sine(int n, double noise, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(-noise, noise);
    Points p;
    for (int i = 0; i < n; ++i)
        p.emplace_back(i * 0.5 + d(rng), 10 * std::sin(i * 0.5 / 8) + d(rng));
    return p;
}

Points rectangle(double w, double h, double step, double noise, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(-noise, noise);
    const CKPoint c[5] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
    Points p;
    for (int s = 0; s < 4; ++s) {
        // Sides are parallel to the axes, so the larger of the two differences is the side's
        // length. A 40 by 30 rectangle with step 2 gets 20 + 15 + 20 + 15 points and the closing
        // one, 71 in all. A side shorter than step would get k = 0 and lose its corner.
        const int k = static_cast<int>(std::max(std::fabs(c[s + 1].x - c[s].x), std::fabs(c[s + 1].y - c[s].y)) / step);
        for (int i = 0; i < k; ++i) {
            const double t = static_cast<double>(i) / k;
            // The first point of each side is the corner itself and stays free of noise.
            p.emplace_back(c[s].x + t * (c[s + 1].x - c[s].x) + (i == 0 ? 0 : d(rng)),
                           c[s].y + t * (c[s + 1].y - c[s].y) + (i == 0 ? 0 : d(rng)));
        }
    }
    p.push_back(c[0]);
    return p;
}

// Owns the smoothed path; path is null when smoothing put nothing into the map.
struct Smoothed {
    std::unique_ptr<CKPath> path;
    bool ok = false;
};

// Smoothing hands its result over through the map, under the source path as the key. The
// unique_ptr takes it from there, and the expectation ties the return value to the entry: true
// exactly when there is one.
Smoothed smooth(CKPath* path, double tol = 0.15, int sharp = 4, bool round = false, CKTransformer* t = nullptr)
{
    CMapPtrToPtr map;
    Smoothed s;
    s.ok = path->smoothingWith(tol, 0, sharp, round, &map, t);
    void* found = nullptr;
    if (map.Lookup(path, found))
        s.path.reset(static_cast<CKPath*>(found));
    EXPECT_EQ(s.ok, s.path != nullptr);
    return s;
}

TEST_F(PathSmoothing, ShapesBecomeFewSegmentsCloseToTheirPoints)
{
    std::mt19937 rng(17);
    struct Case {
        const char* name;
        Points points;
        double noise;
        bool curved;
    };
    // The cases share one generator and are built in the order written, so inserting or reordering
    // one changes the noise of those after it.
    std::vector<Case> cases = {
        {"circle", circle(20, 120, 0, rng), 0, true},      {"noisy circle", circle(20, 120, 0.05, rng), 0.05, true},
        {"sine", sine(200, 0, rng), 0, true},               {"noisy sine", sine(200, 0.05, rng), 0.05, true},
        {"rectangle", rectangle(40, 30, 2, 0, rng), 0, false},
        {"noisy rectangle", rectangle(40, 30, 2, 0.04, rng), 0.04, false},
    };
    const double tol = 0.15;
    for (Case& c : cases) {
        auto path = polyline(c.points);
        Smoothed s = smooth(path.get(), tol);
        ASSERT_TRUE(s.ok) << c.name;
        const std::vector<CKSegment*> segs = segmentsOf(s.path.get());
        // Fewer than a quarter as many segments as points: at most 30 for the circle's 121 points
        // and 17 for the rectangle's 71.
        EXPECT_LT(segs.size() * 4, c.points.size()) << c.name;
        int curves = 0;
        for (CKSegment* seg : segs)
            curves += seg->isCurveTo() ? 1 : 0;
        if (c.curved) {
            EXPECT_GT(curves * 2, static_cast<int>(segs.size())) << c.name;
        }
        // The reference is the polyline with its noise, hence the allowance on top of the
        // tolerance: 0.225 for clean input, 0.275 for noise of 0.05.
        EXPECT_LT(deviation(s.path.get(), c.points), 1.5 * tol + c.noise) << c.name;
        // Ends stay where they were; the original is unchanged.
        EXPECT_EQ(s.path->getStartPt().x, c.points.front().x) << c.name;
        EXPECT_NEAR(segs.back()->getEndPt().x, c.points.back().x, 1e-9) << c.name;
        EXPECT_EQ(path->getSegmentCount(), static_cast<int>(c.points.size()) - 1);
    }
}

TEST_F(PathSmoothing, CircleKeepsItsRadius)
{
    std::mt19937 rng(5);
    auto path = polyline(circle(50, 200, 0, rng));
    Smoothed s = smooth(path.get());
    ASSERT_TRUE(s.ok);
    // Compared with the true circle, not the polyline. With 200 chords the polyline lies at most
    // about 0.006 inside the circle, so nearly all of the 0.2 is left to the fit.
    for (const CKPoint& p : samples(s.path.get()))
        EXPECT_NEAR(std::hypot(p.x, p.y), 50.0, 0.2);
}

TEST_F(PathSmoothing, RectangleCornersExactOrRounded)
{
    std::mt19937 rng(3);
    // The fourth corner, (0, 0), is left out because it is the start and end of the path.
    const CKPoint corners[3] = {{40, 0}, {40, 30}, {0, 30}};
    for (bool round : {false, true}) {
        auto path = polyline(rectangle(40, 30, 2, 0, rng));
        Smoothed s = smooth(path.get(), 0.15, 4, round);
        ASSERT_TRUE(s.ok);
        int exact = 0;
        for (CKSegment* seg : segmentsOf(s.path.get()))
            for (const CKPoint& c : corners)
                if (std::hypot(seg->getEndPt().x - c.x, seg->getEndPt().y - c.y) < 1e-9)
                    ++exact;
        // Sharp corners must each be the end of exactly one segment; with rounding no segment may
        // end on a corner.
        EXPECT_EQ(exact, round ? 0 : 3) << "round " << round;
    }
}

TEST_F(PathSmoothing, ShortRunsAndOtherSegmentsAreCopied)
{
    // Two lines: copied, nothing fitted.
    auto two = polyline({{0, 0}, {10, 0}, {10, 10}});
    Smoothed a = smooth(two.get());
    ASSERT_TRUE(a.ok);
    std::vector<CKSegment*> sa = segmentsOf(a.path.get());
    ASSERT_EQ(sa.size(), 2u);
    EXPECT_TRUE(sa[0]->isLine() && sa[1]->isLine());
    // The copy must be a new object, since both paths are destroyed separately.
    EXPECT_NE(sa[0], segmentsOf(two.get())[0]);

    // Two lines, an arc, then a run of many lines along a circle.
    auto mixed = polyline({{-20, 0}, {-10, 0}, {0, 0}});
    // A quarter turn about (0, 10) from the end of the second line to (10, 10). The lines below
    // carry on from there along a circle of radius 20 about (10, 30).
    mixed->addSegment(new CKArcTo(CKPoint(0, 0), CKPoint(10, 10), CKPoint(0, 10)));
    for (int i = 1; i <= 30; ++i)
        mixed->addSegment(new CKLineTo(10 + 20 * std::sin(i * 0.05), 10 + 20 * (1 - std::cos(i * 0.05))));
    Smoothed b = smooth(mixed.get());
    ASSERT_TRUE(b.ok);
    std::vector<CKSegment*> sb = segmentsOf(b.path.get());
    ASSERT_GT(sb.size(), 3u);
    EXPECT_TRUE(sb[0]->isLine() && sb[1]->isLine() && sb[2]->isArc());
    // The two lines and the arc take the first three places, so staying below 33 shows that the
    // run of 30 lines shrank.
    EXPECT_LT(sb.size(), 3u + 30u);
    EXPECT_EQ(mixed->getSegmentCount(), 33);
}

TEST_F(PathSmoothing, TransformerFitsInTransformedCoordinates)
{
    std::mt19937 rng(9);
    const Points pts = sine(120, 0, rng);
    auto own = polyline(pts);
    // Scale 4 and a shift: the tolerance of 0.15 amounts to 0.0375 in the path's own units.
    own->setTransformer(CKTransformer(4, 0, 100, 0, 4, -50));
    Smoothed s = smooth(own.get(), 0.15);
    ASSERT_TRUE(s.ok);
    ASSERT_NE(s.path->getTransformer(), nullptr);
    EXPECT_TRUE(*s.path->getTransformer() == *own->getTransformer());
    // Written back in the path's own coordinates: still on the sine.
    EXPECT_LT(deviation(s.path.get(), pts), 0.15);
    // Fitted at 4x scale, the tolerance is a quarter in own units, so more
    // segments than the same run fitted untransformed.
    auto plain = polyline(pts);
    Smoothed p = smooth(plain.get(), 0.15);
    EXPECT_GT(s.path->getSegmentCount(), p.path->getSegmentCount());
}

// The members taking the parameter object give what its values give.
TEST_F(PathSmoothing, ParameterObjectCarriesItsValues)
{
    std::vector<CKPoint> pts;
    for (int i = 0; i <= 60; ++i)
        pts.emplace_back(50 * std::cos(i * M_PI / 30), 50 * std::sin(i * M_PI / 30));
    auto viaValues = polyline(pts);
    auto viaPara = polyline(pts);
    CMapPtrToPtr mapValues, mapPara;
    ASSERT_TRUE(viaValues->smoothingWith(0.4, 0, 2, true, &mapValues, nullptr));
    CKSmoothingPara para;
    para.setTolerance(0.4);
    para.setSharpCorner(2);
    para.setRoundCorner(true);
    ASSERT_TRUE(viaPara->smoothing(&para, &mapPara, nullptr));
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_TRUE(mapValues.Lookup(viaValues.get(), a));
    ASSERT_TRUE(mapPara.Lookup(viaPara.get(), b));
    // Only the number of segments is compared, not their geometry.
    EXPECT_EQ(static_cast<CKPath*>(a)->getSegmentCount(), static_cast<CKPath*>(b)->getSegmentCount());
    // The maps hold bare pointers and do not free the results, so the test deletes them.
    delete static_cast<CKPath*>(a);
    delete static_cast<CKPath*>(b);
    EXPECT_FALSE(viaPara->smoothing(nullptr, &mapPara, nullptr));
}

TEST_F(PathSmoothing, FailuresLeaveTheMapUntouched)
{
    // One map serves all the failing calls, so the count of 0 at the end covers each of them.
    CMapPtrToPtr map;
    CKPath empty(0, 0);
    EXPECT_FALSE(empty.smoothingWith(0.15, 0, 4, false, &map, nullptr));
    auto path = polyline({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 3}});
    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse to bring fitted points back
    // into the path's own coordinates.
    CKTransformer singular(1, 2, 0, 2, 4, 0);
    EXPECT_FALSE(path->smoothingWith(0.15, 0, 4, false, &map, &singular));
    CKCompound none;
    EXPECT_FALSE(none.smoothingWith(0.15, 0, 4, false, &map, nullptr));
    // Every fit refused: the run keeps its lines, but with no run fitted the
    // result is false.
    geoMovableRefuseAfter(0);
    EXPECT_FALSE(path->smoothingWith(0.15, 0, 4, false, &map, nullptr));
    geoMovableRefuseAfter(-1);
    EXPECT_EQ(map.GetCount(), 0);
}

TEST_F(PathSmoothing, CompoundCollectsEveryPlainPath)
{
    std::mt19937 rng(2);
    CKCompound root;
    auto* inner = new CKCompound();
    inner->setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    // release leaves the path to the compound it is added to; a and b stay as the keys for looking
    // up the results.
    CKPath* a = polyline(circle(10, 80, 0, rng)).release();
    CKPath* b = polyline(sine(100, 0, rng)).release();
    root.addChildElement(a);
    inner->addChildElement(b);
    root.addChildElement(inner);
    CMapPtrToPtr map;
    ASSERT_TRUE(root.smoothingWith(0.15, 0, 4, false, &map, nullptr));
    // One entry per path at either depth and none for the compounds themselves.
    EXPECT_EQ(map.GetCount(), 2);
    for (CKPath* p : {a, b}) {
        void* found = nullptr;
        ASSERT_TRUE(map.Lookup(p, found));
        EXPECT_LT(static_cast<CKPath*>(found)->getSegmentCount(), p->getSegmentCount());
        delete static_cast<CKPath*>(found);
    }
    // The results go into the map only: the root still holds its path and the inner compound.
    EXPECT_EQ(root.getChildElementList()->GetCount(), 2);
}

TEST_F(PathSmoothing, LongPolylineSmooths)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-0.05, 0.05);
    Points p;
    // 100000 lines in a single run, about 119 waves of the sine, must come down to less than a
    // tenth.
    for (int i = 0; i <= 100000; ++i)
        p.emplace_back(i * 0.3, 30 * std::sin(i * 0.3 / 40) + d(rng));
    auto path = polyline(p);
    Smoothed s = smooth(path.get());
    ASSERT_TRUE(s.ok);
    EXPECT_LT(s.path->getSegmentCount(), 10000);
}

} // namespace
