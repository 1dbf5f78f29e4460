// Metal leads: outer and inner rules on rectangles, holes and circles, the
// retries along a hole's sides, zero-length first segments, the work-area
// margins, crossing counts, joining at visit, and the absolute copy.
#include <gtest/gtest.h>

#include "orvex/document/spline_to.h"
#include "orvex/jobs/meta_path.h"
#include "orvex/settings/cut_setting.h"
#include "scan_shapes.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using scanshapes::circle;
using scanshapes::polygon;
using scanshapes::square;

// The shared set-up of CKKelmBase must be in place before any path is created, so each test runs
// between initialize() and cleanUp().
class MetaPathTest : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }

    // Builds a node with lead cutting on and the given lead length. Both the path and the setting
    // are gone when this returns, so the node has to take what it needs from them in its
    // constructor.
    static std::unique_ptr<CKMetaPath> node(CKPath* path, double length)
    {
        std::unique_ptr<CKPath> owned(path);
        CKCutSetting setting;
        setting.m_bLeadCutting = 1;
        setting.m_dLeadLength = length;
        return std::make_unique<CKMetaPath>(path, 0, &setting, nullptr);
    }
    static CKPoint leadStart(const CKMetaPath& n) { return n.getLead()->getStartPt(); }
    // The lead starts away from the outline and its first segment ends on it. Call this only on a
    // node that has a lead.
    static CKPoint leadEnd(const CKMetaPath& n)
    {
        return static_cast<CKSegment*>(n.getLead()->getSegmentList()->GetHead())->getEndPt();
    }
};

void expectPoint(const CKPoint& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

TEST_F(MetaPathTest, OuterAndInnerLeadsOfRectangles)
{
    auto outer = node(square(0, 0, 10, 10), 2);
    outer->generateLeads(false);
    ASSERT_TRUE(outer->hasLead());
    expectPoint(leadStart(*outer), 5, -2);
    expectPoint(leadEnd(*outer), 5, 0);
    // The outline now starts where the lead arrives, in the middle of the first side. That splits
    // the side in two, so the four sides become five segments.
    expectPoint(outer->getPath()->getStartPt(), 5, 0);
    EXPECT_EQ(outer->getPath()->getSegmentCount(), 5);
    EXPECT_TRUE(outer->getPath()->isClosed());
    EXPECT_FALSE(outer->checkLeadPlacement(true, nullptr));

    auto hole = node(square(2, 2, 8, 8), 2);
    // With true the lead lies inside the outline: it starts at (5, 4) and runs down to (5, 2), in
    // the waste of the hole.
    hole->generateLeads(true);
    expectPoint(leadStart(*hole), 5, 4);
    expectPoint(leadEnd(*hole), 5, 2);
    EXPECT_EQ(hole->getRotations(), 0);
    EXPECT_FALSE(hole->checkLeadPlacement(true, nullptr));
    // False means that no conflict was found. The calls with true and no other node test a lead
    // against its own outline, these against the outline of the other node.
    EXPECT_FALSE(hole->checkLeadPlacement(false, outer.get()));
    EXPECT_FALSE(outer->checkLeadPlacement(false, hole.get()));
}

TEST_F(MetaPathTest, InnerLeadsRetryAlongTheSides)
{
    // A flat hole: the lead from the first side reaches the opposite side,
    // the one from the second (short) side fits.
    auto flat = node(square(2, 2, 8, 4), 3);
    // From (5, 2) a lead of 3 mm would start at y = 5, beyond the far side at y = 4. After one
    // rotation it starts at (5, 3) and ends on the side x = 8, with 6 mm of room.
    flat->generateLeads(true);
    EXPECT_EQ(flat->getRotations(), 1);
    expectPoint(leadEnd(*flat), 8, 3);
    expectPoint(leadStart(*flat), 5, 3);
    EXPECT_FALSE(flat->checkLeadPlacement(true, nullptr));

    // Too small everywhere: after a turn the last attempt stays and the
    // placement check refuses it.
    auto small = node(square(2, 2, 4, 4), 3);
    small->generateLeads(true);
    EXPECT_TRUE(small->hasLead());
    // The hole is 2 mm wide both ways, so 3 mm fit from none of its sides; four rotations mean
    // that each side had its turn.
    EXPECT_EQ(small->getRotations(), 4);
    EXPECT_TRUE(small->checkLeadPlacement(true, nullptr));
}

TEST_F(MetaPathTest, ZeroLengthFirstSegmentAndCircles)
{
    auto zero = node(polygon({{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}), 1);
    zero->generateLeads(false);
    // A first segment from (0, 0) to (0, 0) has no direction to place a lead by, so one rotation
    // moves on to the side from (0, 0) to (10, 0).
    EXPECT_EQ(zero->getRotations(), 1);
    expectPoint(leadEnd(*zero), 5, 0);
    expectPoint(leadStart(*zero), 5, -1);

    auto round = node(circle(50, 50, 10), 3);
    round->generateLeads(false);
    expectPoint(leadEnd(*round), 60, 50);
    // The start tangent is the chord to t = 0.005, so nearly horizontal.
    EXPECT_NEAR(leadStart(*round).x, 63, 1e-4);
    EXPECT_NEAR(leadStart(*round).y, 50, 0.05);
    // Inside a hole that is a circle, the lead points to the centre.
    auto roundHole = node(circle(50, 50, 10), 3);
    roundHole->generateLeads(true);
    const CKPoint m = leadEnd(*roundHole), q = leadStart(*roundHole);
    EXPECT_LT(std::hypot(q.x - 50, q.y - 50), std::hypot(m.x - 50, m.y - 50));
}

TEST_F(MetaPathTest, WorkAreaMargins)
{
    const CKPoint area(100, 100);
    // The first side is vertical, so the lead runs sideways from its middle: 1 - 5 = -4 and 95 +
    // 5.5 = 100.5. The limits are not alike: 4 mm beyond the left edge still pass, while half a
    // millimetre beyond the right one does not.
    struct Case {
        std::vector<CKPoint> points;
        double length;
        bool outside;
    } cases[] = {
        {{{1, 10}, {1, 0}, {11, 0}, {11, 10}}, 5, false},   // lead starts at x = -4
        {{{1, 10}, {1, 0}, {11, 0}, {11, 10}}, 6.1, true},  // x = -5.1
        {{{95, 0}, {95, 10}, {85, 10}, {85, 0}}, 5, false}, // x = 100, the edge
        {{{95, 0}, {95, 10}, {85, 10}, {85, 0}}, 5.5, true},
    };
    for (const Case& c : cases) {
        auto n = node(polygon(c.points), c.length);
        n->generateLeads(false);
        EXPECT_EQ(n->isLeadOutsideWorkArea(area), c.outside) << leadStart(*n).x;
    }
}

TEST_F(MetaPathTest, CrossingCounts)
{
    std::unique_ptr<CKPath> sq(square(0, 0, 10, 10));
    // Through two opposite sides; through a corner, seen once or from both
    // of its sides.
    EXPECT_EQ(CKMetaPath::countLeadCrossings({5, -5}, {5, 15}, sq.get(), false), 2);
    // The line passes through the corner (0, 0), which belongs to two sides. The last argument
    // decides whether that counts as one crossing or as one for each side.
    EXPECT_EQ(CKMetaPath::countLeadCrossings({-5, -5}, {5, 5}, sq.get(), false), 1);
    EXPECT_EQ(CKMetaPath::countLeadCrossings({-5, -5}, {5, 5}, sq.get(), true), 2);
    // This line lies on the extension of the bottom side but begins beyond its end at x = 10, so
    // it does not count.
    EXPECT_EQ(CKMetaPath::countLeadCrossings({20, 0}, {30, 0}, sq.get(), true), 0);
    std::unique_ptr<CKPath> c(circle(0, 0, 10));
    EXPECT_EQ(CKMetaPath::countLeadCrossings({-20, 1}, {20, 1}, c.get(), false), 2);
}

// Keeps only where each move starts and where each segment ends, which is enough to check the
// order of cutting.
struct Recorder : CKElementVisitor {
    std::vector<CKPoint> moves, ends;
    void moveTo(const CKPoint& p) override { moves.push_back(p); }
    void lineTo(const CKPoint& p) override { ends.push_back(p); }
    void curveTo(const CKPoint&, const CKPoint&, const CKPoint& e) override { ends.push_back(e); }
    void arcTo(const CKPoint&, const CKPoint& b, const CKPoint&, double, bool) override { ends.push_back(b); }
    int beginElement(CKElement*, CKTransformer*) override { return 1; }
    void endElement(CKElement*) override {}
};

TEST_F(MetaPathTest, VisitJoinsTheLeadAfterTheEnclosedNodes)
{
    auto outer = node(square(0, 0, 10, 10), 2);
    auto hole = node(square(2, 2, 8, 8), 1);
    ASSERT_EQ(hole->checkEnclosed(outer.get()), CKMetaPath::INSIDE_OTHER);
    ASSERT_EQ(outer->checkEnclosed(hole.get()), CKMetaPath::CONTAINS_OTHER);
    outer->getEnclosed()->AddTail(hole.get());
    // The outer node gets its lead by a direct call; the recursive call then provides the leads of
    // the nodes in its enclosed list, so the hole must be added before it.
    outer->generateLeads(false);
    outer->generateLeadsRecursive();
    ASSERT_TRUE(hole->hasLead());
    Recorder r;
    outer->visit(&r, nullptr);
    ASSERT_GE(r.moves.size(), 2u);
    expectPoint(r.moves[0], 5, 3);  // the hole first, from its lead
    // That the second move already belongs to the part shows that the hole's lead and outline were
    // drawn as one run, without a move between them.
    expectPoint(r.moves[1], 5, -2); // then the part, from its lead
    expectPoint(r.ends.front(), 5, 2);
    expectPoint(r.ends.back(), 5, 0);
}

TEST_F(MetaPathTest, AbsoluteCopyTurnsArcsAndSplinesIntoCurves)
{
    auto* path = new CKPath(CKPoint(0, 0));
    path->addSegment(new CKLineTo(10, 0));
    path->addSegment(new CKSplineTo(std::vector<CKPoint>{{10, 0}, {15, 5}, {10, 10}}));
    path->addSegment(new CKLineTo(0, 0));
    CKTransformer t;
    t.move(100, 0);
    std::unique_ptr<CKPath> owned(path);
    // Without a setting there is no lead cutting. The transformer is applied to the node's own
    // copy; the source path stays with owned, which deletes it.
    CKMetaPath n(path, 7, nullptr, &t);
    EXPECT_EQ(n.getIndex(), 7);
    EXPECT_FALSE(n.isLeadCutting());
    expectPoint(n.getPath()->getStartPt(), 100, 0);
    int curves = 0;
    CKObList* segments = n.getPath()->getSegmentList();
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* s = static_cast<CKSegment*>(segments->GetNext(pos));
        EXPECT_TRUE(s->isLine() || s->isCurveTo());
        curves += s->isCurveTo() ? 1 : 0;
    }
    EXPECT_GT(curves, 0);
    const CKRect box = n.getPath()->getBBox();
    EXPECT_NEAR(box.left, 100, 1e-9);
    // A straight line in place of the spline would end the box at 110. Reaching past 111 shows
    // that the bulge towards (15, 5) is kept.
    EXPECT_GT(box.right, 111);
}

} // namespace
