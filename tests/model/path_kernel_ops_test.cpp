// Kernel-backed members of paths and compounds: welding and difference of
// polygons, circles, rounded rectangles and Bezier outlines (areas against
// fine flattenings of the true shapes), enclosure tests, and the handling of
// transformers, open paths and empty input.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/element_bridges.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"
#include "tests/kernel/offset_builders.h"
#include "tests/kernel/region_builders.h"

using rb::Polygon;

namespace {

class PathKernelOps : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override
    {
        EXPECT_EQ(geoMemBlocksInUse(), 0) << "kernel blocks left behind";
        CKKelmBase::cleanUp();
    }
};

// A shape as pieces, turned both into a path and into a fine polygon.
struct Shape {
    double x0, y0;
    struct Piece {
        int kind; // 1 line, 2 arc, 4 cubic
        double a[6];
        bool ccw;
    };
    std::vector<Piece> pieces;

    Shape& line(double x, double y)
    {
        pieces.push_back({1, {x, y, 0, 0, 0, 0}, false});
        return *this;
    }
    // Arc around (cx, cy) of radius r from angle a0 to a1.
    Shape& arc(double cx, double cy, double r, double a0, double a1, bool ccw)
    {
        pieces.push_back({2, {cx, cy, r, a0, a1, 0}, ccw});
        return *this;
    }
    Shape& cubic(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        pieces.push_back({4, {x1, y1, x2, y2, x3, y3}, false});
        return *this;
    }

    CKPath* path() const
    {
        CKPath* p = new CKPath(x0, y0);
        for (const Piece& s : pieces) {
            if (s.kind == 1)
                p->addSegment(new CKLineTo(s.a[0], s.a[1]));
            else if (s.kind == 2)
                p->addSegment(new CKArcTo(s.a[0], s.a[1], s.a[2], s.a[3], s.a[4], s.ccw));
            else
                p->addSegment(new CKCurveTo(CKPoint(s.a[0], s.a[1]), CKPoint(s.a[2], s.a[3]), CKPoint(s.a[4], s.a[5])));
        }
        return p;
    }

    // With asCubics, arcs are flattened as the cubics the kernel receives
    // for them (pieces of at most a quarter turn, handles 4/3 tan(w/4)).
    Polygon polygon(int steps, bool asCubics = false) const
    {
        Polygon out{{x0, y0}};
        double cx = x0, cy = y0;
        for (const Piece& s : pieces) {
            if (s.kind == 1) {
                out.push_back({s.a[0], s.a[1]});
                cx = s.a[0];
                cy = s.a[1];
            } else if (s.kind == 2) {
                double a0 = s.a[3], a1 = s.a[4];
                if (s.ccw && a1 <= a0)
                    a1 += 2 * M_PI;
                if (!s.ccw && a1 >= a0)
                    a1 -= 2 * M_PI;
                if (asCubics) {
                    const int n = static_cast<int>(std::ceil(std::fabs(a1 - a0) / (M_PI / 2) - 1e-9));
                    const double w = (a1 - a0) / n, k = 4.0 / 3.0 * std::tan(w / 4) * s.a[2];
                    for (int j = 0; j < n; ++j) {
                        const double b = a0 + j * w, e = b + w;
                        const rb::XY p0{s.a[0] + s.a[2] * std::cos(b), s.a[1] + s.a[2] * std::sin(b)};
                        const rb::XY p3{s.a[0] + s.a[2] * std::cos(e), s.a[1] + s.a[2] * std::sin(e)};
                        const rb::XY p1{p0.x - k * std::sin(b), p0.y + k * std::cos(b)};
                        const rb::XY p2{p3.x + k * std::sin(e), p3.y - k * std::cos(e)};
                        for (int i = 1; i <= steps; ++i) {
                            const double t = double(i) / steps, u = 1 - t;
                            out.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                           u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
                        }
                    }
                    cx = out.back().x;
                    cy = out.back().y;
                    continue;
                }
                for (int i = 1; i <= steps; ++i) {
                    const double a = a0 + (a1 - a0) * i / steps;
                    out.push_back({s.a[0] + s.a[2] * std::cos(a), s.a[1] + s.a[2] * std::sin(a)});
                }
                cx = out.back().x;
                cy = out.back().y;
            } else {
                for (int i = 1; i <= steps; ++i) {
                    const double t = double(i) / steps, u = 1 - t;
                    out.push_back({u * u * u * cx + 3 * u * u * t * s.a[0] + 3 * u * t * t * s.a[2] + t * t * t * s.a[4],
                                   u * u * u * cy + 3 * u * u * t * s.a[1] + 3 * u * t * t * s.a[3] + t * t * t * s.a[5]});
                }
                cx = s.a[4];
                cy = s.a[5];
            }
        }
        out.pop_back(); // the closing point repeats the first
        return out;
    }
};

Shape rectangle(double l, double t, double r, double b)
{
    Shape s{l, t, {}};
    s.line(r, t).line(r, b).line(l, b).line(l, t);
    return s;
}

Shape circle(double cx, double cy, double r)
{
    Shape s{cx + r, cy, {}};
    s.arc(cx, cy, r, 0, M_PI, true).arc(cx, cy, r, M_PI, 2 * M_PI, true);
    return s;
}

Shape roundedRectangle(double l, double t, double r, double b, double k)
{
    Shape s{l + k, t, {}};
    s.line(r - k, t)
        .arc(r - k, t + k, k, -M_PI / 2, 0, true)
        .line(r, b - k)
        .arc(r - k, b - k, k, 0, M_PI / 2, true)
        .line(l + k, b)
        .arc(l + k, b - k, k, M_PI / 2, M_PI, true)
        .line(l, t + k)
        .arc(l + k, t + k, k, M_PI, 1.5 * M_PI, true);
    return s;
}

// A glyph-like outline of cubics and a line: a bean with a flat side.
Shape bean(double dx, double dy)
{
    Shape s{dx, dy, {}};
    s.cubic(dx + 4, dy - 6, dx + 10, dy - 2, dx + 8, dy + 3).cubic(dx + 6, dy + 8, dx - 2, dy + 6, dx - 1, dy + 2).line(dx, dy);
    return s;
}

double netArea(CKCompound* c, int* paths = nullptr)
{
    double area = 0.0;
    int n = 0;
    CKObList* children = c->getChildElementList();
    for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;) {
        CKPath* p = dynamic_cast<CKPath*>(children->GetNext(pos));
        EXPECT_NE(p, nullptr);
        if (p == nullptr)
            continue;
        area -= p->getAreaDir(nullptr);
        ++n;
    }
    if (paths != nullptr)
        *paths = n;
    return area;
}

double unionArea(const std::vector<Polygon>& polys)
{
    return rb::oracleArea(polys, [](const std::vector<int>& w) { return rb::anyInside(w, 0, w.size()); });
}

double differenceArea(const Polygon& a, const std::vector<Polygon>& b)
{
    std::vector<Polygon> all{a};
    all.insert(all.end(), b.begin(), b.end());
    return rb::oracleArea(all, [](const std::vector<int>& w) { return w[0] != 0 && !rb::anyInside(w, 1, w.size()); });
}

struct Owned {
    CKObList list;
    ~Owned() { list.DeleteAll(); }
    Owned& add(CKElement* e)
    {
        list.AddTail(e);
        return *this;
    }
};

} // namespace

TEST_F(PathKernelOps, ConversionsBetweenPathsAndKernelPaths)
{
    // A line, an arc (arriving as cubics) and a curve, under the path's own
    // translation followed by a scaling; the element keeps its arc.
    std::unique_ptr<CKPath> p(new CKPath(0, 0));
    p->addSegment(new CKLineTo(4, 0));
    p->addSegment(new CKArcTo(4, 2, 2, -M_PI / 2, M_PI / 2, true));
    p->addSegment(new CKCurveTo(CKPoint(2, 4), CKPoint(0, 3), CKPoint(0, 0)));
    p->setTransformer(CKTransformer(1, 0, 1, 0, 1, 0));
    CKTransformer scale(2, 0, 0, 0, 2, 0);
    GeoPath* gp = geoPathFromElement(p.get(), &scale, 1);
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(static_cast<CKSegment*>(p->getSegmentList()->GetAt(p->getSegmentList()->FindIndex(1)))->getSegmentType(),
              CKSegment::SEG_ARC);
    ASSERT_EQ(gp->segmentCount, 4); // the line, two quarter cubics, the curve: closed already
    EXPECT_EQ(gp->codes[0], GEO_CODE_START);
    EXPECT_EQ(gp->codes[1], GEO_CODE_LINE_END);
    for (int i = 2; i < gp->pointCount; ++i)
        EXPECT_EQ(gp->codes[i], (i - 1) % 3 == 0 ? GEO_CODE_BEZIER_END : GEO_CODE_BEZIER_CONTROL) << i;
    EXPECT_DOUBLE_EQ(gp->points[0].x, 2.0); // (0 + 1) x 2
    EXPECT_DOUBLE_EQ(gp->points[1].x, 10.0);
    EXPECT_NEAR(gp->points[4].x, 14.0, 1e-12); // the arc's far point (6, 2), moved and scaled
    EXPECT_NEAR(gp->points[4].y, 4.0, 1e-12);
    EXPECT_NEAR(gp->boxMax.x, 14.0, 1e-9);

    // Back to a path: lines and curves at the kernel's points.
    std::unique_ptr<CKPath> back(geoPathToCKPath(gp));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getSegmentCount(), 4);
    EXPECT_TRUE(back->isClosed());
    geoFreePath(&gp);

    // An open path gets a closing line only when asked.
    std::unique_ptr<CKPath> open(new CKPath(0, 0));
    open->addSegment(new CKLineTo(1, 0));
    open->addSegment(new CKLineTo(1, 1));
    GeoPath* closed = geoPathFromElement(open.get(), nullptr, 1);
    GeoPath* left = geoPathFromElement(open.get(), nullptr, 0);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(closed->segmentCount, 3);
    EXPECT_EQ(left->segmentCount, 2);
    GeoRegion* region = geoRegionFromElement(open.get(), nullptr, 1);
    ASSERT_NE(region, nullptr);
    EXPECT_NEAR(region->area, -0.5, 1e-12); // made an outline whatever the direction
    geoFreeRegionList(region);
    geoFreePath(&closed);
    geoFreePath(&left);
    EXPECT_EQ(geoPathFromElement(nullptr, nullptr, 1), nullptr);
}

TEST_F(PathKernelOps, WeldingPolygons)
{
    Owned in;
    in.add(rectangle(0, 0, 2, 2).path()).add(rectangle(1, 1, 3, 3).path()).add(rectangle(10, 10, 11, 11).path());
    std::unique_ptr<CKCompound> out(CKCompound::doWelding(in.list, nullptr, 5));
    ASSERT_NE(out, nullptr);
    int paths = 0;
    EXPECT_NEAR(netArea(out.get(), &paths), 8.0, 1e-9);
    EXPECT_EQ(paths, 2);
    EXPECT_EQ(out->getColorIndex(), 5);
    EXPECT_EQ(out->getTransformer(), nullptr);
    EXPECT_EQ(out->getParent(), nullptr);
    CKElement* first = static_cast<CKElement*>(out->getChildElementList()->GetHead());
    EXPECT_EQ(first->getColorIndex(), 5);
    EXPECT_TRUE(first->isClosed());
    // The input is untouched.
    EXPECT_EQ(static_cast<CKPath*>(in.list.GetHead())->getSegmentCount(), 4);
}

TEST_F(PathKernelOps, WeldingTakesSelfCrossingPathsAsTheAreaTheyDraw)
{
    // A bow-tie's net area is 0: it used to be dropped as having no area.
    // Both lobes are welded, alone and with a square over one lobe's tip;
    // and subtracted both, so nothing of a square under the tie is left
    // beneath either lobe.
    const Shape tie = Shape{0, 0, {}}.line(4, 4).line(4, 0).line(0, 4).line(0, 0);
    const Polygon lobes[] = {{{0, 0}, {2, 2}, {0, 4}}, {{4, 0}, {4, 4}, {2, 2}}};
    {
        Owned in;
        in.add(tie.path());
        std::unique_ptr<CKCompound> out(CKCompound::doWelding(in.list, nullptr, 1));
        ASSERT_NE(out, nullptr);
        int paths = 0;
        EXPECT_NEAR(netArea(out.get(), &paths), 8.0, 1e-9);
        EXPECT_EQ(paths, 2);
    }
    {
        Owned in;
        in.add(tie.path()).add(rectangle(3, 1, 6, 3).path());
        std::unique_ptr<CKCompound> out(CKCompound::doWelding(in.list, nullptr, 1));
        ASSERT_NE(out, nullptr);
        int paths = 0;
        EXPECT_NEAR(netArea(out.get(), &paths), unionArea({lobes[0], lobes[1], rectangle(3, 1, 6, 3).polygon(1)}), 1e-9);
        EXPECT_EQ(paths, 2);
    }
    {
        Owned a, b;
        a.add(rectangle(0, 1, 4, 3).path());
        b.add(tie.path());
        std::unique_ptr<CKCompound> out(CKCompound::doDiff(a.list, nullptr, b.list, nullptr, 1));
        ASSERT_NE(out, nullptr);
        // The square (0..4) x (1..3) less both lobes: two triangles above
        // and below the tie's crossing, 1 each.
        EXPECT_NEAR(netArea(out.get()), 2.0, 1e-9);
    }
}

TEST_F(PathKernelOps, OpenPathsAreClosedAndEmptyInputGivesNull)
{
    // An open L of three lines becomes a closed triangle-like outline.
    CKPath* open = new CKPath(0, 0);
    open->addSegment(new CKLineTo(4, 0));
    open->addSegment(new CKLineTo(4, 4));
    Owned in;
    in.add(open).add(rectangle(3, 1, 6, 2).path());
    std::unique_ptr<CKCompound> out(CKCompound::doWelding(in.list, nullptr, 1));
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(netArea(out.get()), unionArea({{{0, 0}, {4, 0}, {4, 4}}, rectangle(3, 1, 6, 2).polygon(1)}), 1e-9);
    EXPECT_FALSE(open->isClosed()); // the element itself is not changed

    Owned empty;
    EXPECT_EQ(CKCompound::doWelding(empty.list, nullptr, 1), nullptr);
    // A single line has no area to weld.
    CKPath* line = new CKPath(0, 0);
    line->addSegment(new CKLineTo(5, 5));
    Owned lines;
    lines.add(line);
    EXPECT_EQ(CKCompound::doWelding(lines.list, nullptr, 1), nullptr);
    Owned a;
    a.add(rectangle(0, 0, 1, 1).path());
    EXPECT_EQ(CKCompound::doDiff(a.list, nullptr, empty.list, nullptr, 1), nullptr);
    EXPECT_EQ(CKCompound::doDiff(empty.list, nullptr, a.list, nullptr, 1), nullptr);
}

TEST_F(PathKernelOps, TransformersAreAppliedOwnFirst)
{
    // A compound holding a square, with its own translation; the list is
    // handed a scaling. The compound's square lands on (20..40) x (0..20),
    // overlapping the plain square (30..50) x (10..30) placed by the scaling.
    CKCompound* group = new CKCompound();
    group->addChildElement(rectangle(0, 0, 10, 10).path());
    group->setTransformer(CKTransformer(1, 0, 10, 0, 1, 0));
    CKPath* plain = rectangle(15, 5, 25, 15).path();
    Owned in;
    in.add(group).add(plain);
    CKTransformer scale(2, 0, 0, 0, 2, 0);
    std::unique_ptr<CKCompound> out(CKCompound::doWelding(in.list, &scale, 0));
    ASSERT_NE(out, nullptr);
    int paths = 0;
    EXPECT_NEAR(netArea(out.get(), &paths), 400 + 400 - 100, 1e-9);
    EXPECT_EQ(paths, 1);
    CKRect box = out->getBBox();
    EXPECT_NEAR(box.left, 20, 1e-9);
    EXPECT_NEAR(box.right, 50, 1e-9);
}

TEST_F(PathKernelOps, CurvedShapesAgreeWithFlattenedReferences)
{
    // Each result is measured against two fine flattenings: of the cubics the
    // kernel works on (arcs arrive as cubics), closely, and of the true
    // shapes, within the cubics' own deviation from the circle.
    const int steps = 400;
    const Shape c = circle(0, 0, 5);
    const Shape rr = roundedRectangle(3, -3, 12, 3, 1.5);
    const Shape g = bean(2, -1);
    const Shape hole = circle(11, 1.5, 0.4);
    auto check = [](double area, double asCubics, double trueShape) {
        EXPECT_NEAR(area, asCubics, 2e-5 * asCubics);
        EXPECT_NEAR(area, trueShape, 5e-4 * trueShape);
    };
    {
        Owned in;
        in.add(c.path()).add(rr.path());
        std::unique_ptr<CKCompound> out(CKCompound::doWelding(in.list, nullptr, 0));
        ASSERT_NE(out, nullptr);
        int paths = 0;
        const double area = netArea(out.get(), &paths);
        check(area, unionArea({c.polygon(steps, true), rr.polygon(steps, true)}),
              unionArea({c.polygon(steps), rr.polygon(steps)}));
        EXPECT_EQ(paths, 1);
    }
    {
        // The rounded rectangle minus the bean and a circle inside it: an
        // outline with a hole.
        Owned a, b;
        a.add(rr.path());
        b.add(g.path()).add(hole.path());
        std::unique_ptr<CKCompound> out(CKCompound::doDiff(a.list, nullptr, b.list, nullptr, 0));
        ASSERT_NE(out, nullptr);
        int paths = 0;
        const double area = netArea(out.get(), &paths);
        check(area, differenceArea(rr.polygon(steps, true), {g.polygon(steps), hole.polygon(steps, true)}),
              differenceArea(rr.polygon(steps), {g.polygon(steps), hole.polygon(steps)}));
        EXPECT_EQ(paths, 2);
    }
    {
        // All three welded.
        Owned in;
        in.add(g.path()).add(c.path()).add(rr.path());
        std::unique_ptr<CKCompound> out(CKCompound::doWelding(in.list, nullptr, 0));
        ASSERT_NE(out, nullptr);
        check(netArea(out.get()), unionArea({g.polygon(steps), c.polygon(steps, true), rr.polygon(steps, true)}),
              unionArea({g.polygon(steps), c.polygon(steps), rr.polygon(steps)}));
    }
}

TEST_F(PathKernelOps, CheckEnclosed)
{
    std::unique_ptr<CKPath> outer(circle(0, 0, 5).path());
    std::unique_ptr<CKPath> inner(circle(0.5, 0, 2).path());
    std::unique_ptr<CKPath> apart(circle(20, 0, 2).path());
    std::unique_ptr<CKPath> crossing(circle(4, 0, 2).path());
    std::unique_ptr<CKPath> open(new CKPath(0, 0));
    open->addSegment(new CKLineTo(1, 1));
    EXPECT_EQ(outer->checkEnclosed(inner.get()), 52);
    EXPECT_EQ(inner->checkEnclosed(outer.get()), 51);
    EXPECT_EQ(outer->checkEnclosed(apart.get()), 56);
    EXPECT_EQ(outer->checkEnclosed(crossing.get()), 56);
    EXPECT_EQ(outer->checkEnclosed(open.get()), -1);
    EXPECT_EQ(open->checkEnclosed(outer.get()), -1);
    EXPECT_EQ(outer->checkEnclosed(nullptr), -1);
    // A square whose box holds the circle's, crossing it: neither inside.
    std::unique_ptr<CKPath> diamond(new CKPath(0, -7));
    diamond->addSegment(new CKLineTo(7, 0));
    diamond->addSegment(new CKLineTo(0, 7));
    diamond->addSegment(new CKLineTo(-7, 0));
    diamond->addSegment(new CKLineTo(0, -7));
    EXPECT_EQ(diamond->checkEnclosed(outer.get()), 56);

    // Arcs whose angles end a little short of the stored end (as read from a
    // file with rounded angles): the path is closed, and so is its contour.
    std::unique_ptr<CKPath> rounded(new CKPath(3, 0));
    rounded->addSegment(new CKArcTo(0, 0, 3, 0, 3.14, true));
    CKArcTo* last = new CKArcTo(0, 0, 3, 3.14, 6.28, true);
    last->setEndPt(CKPoint(3, 0));
    rounded->addSegment(last);
    ASSERT_TRUE(rounded->isClosed());
    EXPECT_EQ(outer->checkEnclosed(rounded.get()), 52);
    Owned in;
    in.add(rounded->duplicate());
    std::unique_ptr<CKCompound> welded(CKCompound::doWelding(in.list, nullptr, 0));
    ASSERT_NE(welded, nullptr);
    EXPECT_NEAR(netArea(welded.get()), 9 * M_PI, 0.05);
}

TEST_F(PathKernelOps, FindEnclosedElements)
{
    std::unique_ptr<CKPath> selection(rectangle(0, 0, 100, 100).path());
    CKCompound root;
    CKPath* inside = rectangle(10, 10, 20, 20).path();
    CKPath* outside = rectangle(200, 10, 220, 20).path();
    CKPath* partly = rectangle(90, 10, 120, 20).path();
    CKCompound* allIn = new CKCompound();
    allIn->addChildElement(circle(50, 50, 5).path());
    allIn->addChildElement(rectangle(60, 60, 70, 70).path());
    CKCompound* someOut = new CKCompound();
    someOut->addChildElement(rectangle(30, 30, 40, 40).path());
    someOut->addChildElement(rectangle(130, 30, 140, 40).path());
    root.addChildElement(inside);
    root.addChildElement(outside);
    root.addChildElement(allIn);
    root.addChildElement(someOut);
    CKObList out;
    EXPECT_TRUE(root.findEnclosedElements(selection.get(), out, nullptr, CKElement::GRAPHIC_MASK));
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out.GetHead(), inside);
    EXPECT_EQ(out.GetTail(), allIn);
    out.RemoveAll();

    // The mask picks paths only.
    EXPECT_TRUE(root.findEnclosedElements(selection.get(), out, nullptr, CKElement::TYPE_PATH));
    EXPECT_EQ(out.GetCount(), 1);
    out.RemoveAll();

    // A handed-down translation moves the children out of the selection,
    // and the compound's own translation back into it (own first).
    CKTransformer away(1, 0, 500, 0, 1, 0);
    EXPECT_TRUE(root.findEnclosedElements(selection.get(), out, &away, CKElement::GRAPHIC_MASK));
    EXPECT_EQ(out.GetCount(), 0);
    CKCompound shifted;
    shifted.addChildElement(rectangle(510, 10, 520, 20).path());
    shifted.setTransformer(CKTransformer(1, 0, -500, 0, 1, 0));
    EXPECT_TRUE(shifted.findEnclosedElements(selection.get(), out, nullptr, CKElement::GRAPHIC_MASK));
    EXPECT_EQ(out.GetCount(), 1);
    out.RemoveAll();

    // A child crossing the selection ends the search with false; what the
    // search had found is taken back, what the caller had is kept.
    root.addChildElement(partly);
    CKPath* mine = rectangle(0, 0, 1, 1).path();
    out.AddTail(mine);
    EXPECT_FALSE(root.findEnclosedElements(selection.get(), out, nullptr, CKElement::GRAPHIC_MASK));
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(out.GetHead(), mine);
    out.RemoveAll();
    delete mine;

    // Without children: true, nothing found.
    CKCompound none;
    EXPECT_TRUE(none.findEnclosedElements(selection.get(), out, nullptr, CKElement::GRAPHIC_MASK));
    EXPECT_EQ(out.GetCount(), 0);
}

// A pen drawn along a closed path crossing itself (a bow tie, crossing at
// (10, 10)) sweeps one band: its outline and a hole in each loop, all three
// contours turned the one way as a closed path's two contours are, every
// point of them the pen's half width from the path. The offsets to either
// side went out of one loop and into the other, and came 0.03 from the
// path of a figure eight.
TEST_F(PathKernelOps, PenWidthOfAClosedPathCrossingItself)
{
    const Polygon bowTie = {{0, 0}, {20, 20}, {20, 0}, {0, 20}};
    std::unique_ptr<CKPath> path(new CKPath(0, 0));
    for (size_t i = 1; i <= bowTie.size(); ++i)
        path->addSegment(new CKLineTo(bowTie[i % bowTie.size()].x, bowTie[i % bowTie.size()].y));
    for (const int connection : {0, 1, 2}) {
        SCOPED_TRACE(connection);
        std::unique_ptr<CKCompound> c(CKCompound::genPenWidthLine(path.get(), nullptr, 2.0, connection, 1, 3));
        ASSERT_NE(c, nullptr);
        GeoRegion* ring = nullptr;
        int contours = 0;
        CKObList* list = c->getChildElementList();
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            CKPath* p = dynamic_cast<CKPath*>(static_cast<CKElement*>(list->GetNext(pos)));
            ASSERT_NE(p, nullptr);
            GeoRegion* g = geoRegionFromElement(p, nullptr, 0);
            ASSERT_NE(g, nullptr);
            EXPECT_LT(g->area, 0.0);
            ++contours;
            geoRingAppend(g, ring);
        }
        EXPECT_EQ(contours, 3);
        const ob::DistanceRange range = ob::sampledDistances(ring, {bowTie});
        EXPECT_GE(range.nearest, 1.0 - 0.25);
        if (connection == 1) {
            EXPECT_LE(range.farthest, 1.0 + 0.25);
        }
        geoFreeRegionList(ring);
    }
}

// Without the kernel's set-up every kernel-backed member throws, so that a
// missing start-up is never taken for an empty drawing or a failed test.
TEST(PathKernelOpsWithoutSetUp, EveryMemberThrows)
{
    CKKelmBase::cleanUp();
    ASSERT_FALSE(CKKelmBase::isInitialized());
    CKPoint pts[] = {CKPoint(0, 0), CKPoint(10, 10), CKPoint(20, 0), CKPoint(30, 10)};
    CKVector t0, t1;
    EXPECT_THROW(CKPath::splineInterpolate(pts, 4, t0, t1), CKException);
    Owned in;
    in.add(rectangle(0, 0, 10, 10).path()).add(rectangle(2, 2, 4, 4).path());
    auto* a = static_cast<CKPath*>(in.list.GetHead());
    auto* b = static_cast<CKPath*>(in.list.GetTail());
    EXPECT_THROW(a->checkEnclosed(b), CKException);
    CKCompound compound;
    CKObList found;
    EXPECT_THROW(compound.findEnclosedElements(a, found, nullptr, -1), CKException);
    EXPECT_THROW(CKCompound::doWelding(in.list, nullptr, 0), CKException);
    EXPECT_THROW(CKCompound::doDiff(in.list, nullptr, in.list, nullptr, 0), CKException);
    // Set up, the same calls answer again.
    CKKelmBase::initialize();
    EXPECT_TRUE(CKKelmBase::isInitialized());
    std::unique_ptr<CKPath> spline(CKPath::splineInterpolate(pts, 4, t0, t1));
    EXPECT_NE(spline, nullptr);
    spline.reset();
    CKKelmBase::cleanUp();
}
