// Shape comparison: scan points of single paths (crossings, runs along the
// line, transformers) and the same-shape answers for path and compound pairs.
#include <gtest/gtest.h>

#include "orvex/jobs/shape_compare.h"
#include "scan_shapes.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/transformer.h"

#include <memory>
#include <vector>

namespace {

using scanshapes::polygon;
using scanshapes::square;

class ShapeCompareTest : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }

    static std::vector<double> xsAt(CKElement* e, double y, CKTransformer* t = nullptr)
    {
        CPtrList points;
        scanElementAtY(e, y, points, t);
        std::vector<double> xs;
        for (POSITION pos = points.GetHeadPosition(); pos != nullptr;)
            xs.push_back(static_cast<CKPoint*>(points.GetNext(pos))->x);
        deleteScanPoints(points);
        return xs;
    }
};

TEST_F(ShapeCompareTest, ScanPointsOfSquaresAndRuns)
{
    std::unique_ptr<CKPath> sq(square(10, 10, 30, 20));
    EXPECT_EQ(xsAt(sq.get(), 15), (std::vector<double>{10, 30}));
    // The top edge lies along the line: one run, both of its points.
    EXPECT_EQ(xsAt(sq.get(), 10), (std::vector<double>{10, 30}));
    EXPECT_TRUE(xsAt(sq.get(), 9.99).empty());
    EXPECT_TRUE(xsAt(sq.get(), 20.01).empty());
    // A U shape: the bottom of the notch runs along y = 5 between inside
    // stretches, so the run joins its neighbours into one piece.
    std::unique_ptr<CKPath> u(polygon({{0, 0}, {4, 0}, {4, 5}, {6, 5}, {6, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(xsAt(u.get(), 5), (std::vector<double>{0, 10}));
    EXPECT_EQ(xsAt(u.get(), 2), (std::vector<double>{0, 4, 6, 10}));
    // Points of two paths of a compound interleave by x.
    CKCompound both;
    both.addChildElement(square(0, 0, 10, 10));
    both.addChildElement(square(5, 2, 20, 8));
    EXPECT_EQ(xsAt(&both, 5), (std::vector<double>{0, 5, 10, 20}));
    // The transformer moves the points; a vertex touch adds none.
    CKTransformer shift;
    shift.move(100, 0);
    EXPECT_EQ(xsAt(sq.get(), 15, &shift), (std::vector<double>{110, 130}));
    std::unique_ptr<CKPath> diamond(polygon({{5, 0}, {10, 5}, {5, 10}, {0, 5}}));
    EXPECT_EQ(xsAt(diamond.get(), 0), (std::vector<double>{}));
    EXPECT_EQ(xsAt(diamond.get(), 5), (std::vector<double>{0, 10}));
}

TEST_F(ShapeCompareTest, PathPairs)
{
    const auto same = [](CKElement* a, CKElement* b, double tol = 0.01) {
        std::unique_ptr<CKElement> ha(a), hb(b);
        return isSameShape(a, b, tol, nullptr, nullptr);
    };
    // Equal rectangles shifted horizontally.
    EXPECT_TRUE(same(square(0, 10, 20, 30), square(50, 10, 70, 30)));
    // Shifted vertically beyond the tolerance: tops differ.
    EXPECT_FALSE(same(square(0, 10, 20, 30), square(0, 10.5, 20, 30.5)));
    EXPECT_TRUE(same(square(0, 10, 20, 30), square(0, 10.005, 20, 30.005)));
    // A triangle and its mirror image: same box, other crossing offsets.
    EXPECT_FALSE(same(polygon({{0, 0}, {10, 20}, {0, 20}}), polygon({{10, 0}, {10, 20}, {0, 20}})));
    // Same box, one with a notch.
    EXPECT_FALSE(same(square(0, 0, 10, 10),
                      polygon({{0, 0}, {4, 0}, {4, 5}, {6, 5}, {6, 0}, {10, 0}, {10, 10}, {0, 10}})));
    // Flat paths compare by length: an open three-segment zigzag and a
    // straight line of the same box.
    EXPECT_TRUE(same(polygon({{0, 0}, {10, 1}}, false), polygon({{20, 0}, {30, 1}}, false)));
    EXPECT_FALSE(same(polygon({{0, 0}, {5, 1}, {10, 0}}, false), polygon({{20, 0}, {30, 1}}, false)));
    // Different kinds never match.
    EXPECT_FALSE(same(square(0, 0, 10, 10), new CKCompound()));
}

TEST_F(ShapeCompareTest, TransformersAndCompounds)
{
    std::unique_ptr<CKPath> a(square(0, 0, 10, 10));
    std::unique_ptr<CKPath> b(square(0, 0, 10, 10));
    CKTransformer right, down;
    right.move(40, 0);
    down.move(0, 40);
    EXPECT_TRUE(isSameShape(a.get(), b.get(), 0.01, nullptr, &right));
    EXPECT_FALSE(comparePathShapes(a.get(), b.get(), 0.01, nullptr, &down));

    const auto compound = [](std::initializer_list<CKElement*> children, double dx) {
        auto* c = new CKCompound();
        for (CKElement* child : children) {
            CKTransformer t;
            t.move(dx, 0);
            child->transform(&t);
            c->addChildElement(child);
        }
        return std::unique_ptr<CKCompound>(c);
    };
    auto c1 = compound({square(0, 0, 10, 10), square(20, 0, 25, 10)}, 0);
    auto c2 = compound({square(0, 0, 10, 10), square(20, 0, 25, 10)}, 100);
    auto swapped = compound({square(20, 0, 25, 10), square(0, 0, 10, 10)}, 100);
    auto fewer = compound({square(0, 0, 25, 10)}, 100);
    // Same box and child shapes, the middle child elsewhere.
    auto three = compound({square(0, 0, 10, 10), square(20, 0, 25, 10), square(30, 0, 40, 10)}, 0);
    auto moved = compound({square(0, 0, 10, 10), square(12, 0, 17, 10), square(30, 0, 40, 10)}, 0);
    EXPECT_TRUE(isSameShape(c1.get(), c2.get(), 0.01, nullptr, nullptr));
    EXPECT_FALSE(isSameShape(c1.get(), swapped.get(), 0.01, nullptr, nullptr));
    EXPECT_FALSE(compareCompoundShapes(c1.get(), fewer.get(), 0.01, nullptr, nullptr));
    EXPECT_FALSE(isSameShape(three.get(), moved.get(), 0.01, nullptr, nullptr));
    EXPECT_TRUE(isSameShape(three.get(), three.get(), 0.01, nullptr, nullptr));
}

} // namespace
