// Pairs of identical elements for the two-head machines: the crossings of a
// shape with a horizontal test line, shape equality and the two pairing
// rules, with figures worked out by hand.
#include <gtest/gtest.h>

#include "orvex/armctl/two_head_pairing.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <string>
#include <vector>

namespace {

// The geometry kernel the curve intersections use, started as the program
// starts it.
struct KernelScope {
    KernelScope() { CKKelmBase::initialize(); }
    ~KernelScope() { CKKelmBase::cleanUp(); }
    KernelScope(const KernelScope&) = delete;
    KernelScope& operator=(const KernelScope&) = delete;
};

CKPath* poly(std::initializer_list<CKPoint> points)
{
    auto it = points.begin();
    auto* p = new CKPath(*it);
    for (++it; it != points.end(); ++it)
        p->addSegment(new CKLineTo(*it));
    return p;
}

CKPath* rect(double l, double t, double r, double b)
{
    return poly({CKPoint(l, t), CKPoint(r, t), CKPoint(r, b), CKPoint(l, b), CKPoint(l, t)});
}

std::string pointsText(const std::vector<CKPoint>& points)
{
    std::string out;
    for (const CKPoint& p : points) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%g", out.empty() ? "" : " ", p.x);
        out += text;
    }
    return out;
}

std::string itemsText(const std::vector<CKPairItem>& items, CObList& elements)
{
    auto index = [&](CKElement* e) {
        int i = 0;
        for (POSITION pos = elements.GetHeadPosition(); pos != nullptr; ++i) {
            if (elements.GetNext(pos) == e)
                return i;
        }
        return -1;
    };
    std::string out;
    for (const CKPairItem& item : items) {
        char text[64];
        if (item.kind == CKPairItem::PAIR)
            std::snprintf(text, sizeof text, "pair %d %d %g;", index(item.element), index(item.partner), item.distance);
        else
            std::snprintf(text, sizeof text, "single %d;", index(item.element));
        out += text;
    }
    return out;
}

} // namespace

TEST(LineCrossings, TouchesCrossingsAndOverlaps)
{
    KernelScope kernel;
    struct Case {
        const char* what;
        CKPath* path;
        double y;
        std::string points;
        int plain;
    };
    std::vector<Case> cases = {
        // Two plain crossings of a square's sides.
        {"square across", rect(0, 0, 10, 10), 5, "0 10", 2},
        // Its bottom edge on the line: the overlap's two ends.
        {"square on the line", rect(0, 0, 10, 10), 10, "0 10", 0},
        // A triangle whose apex touches the line from below: nothing.
        {"vertex touch", poly({CKPoint(0, 10), CKPoint(5, 5), CKPoint(10, 10), CKPoint(0, 10)}), 5, "", 0},
        // Through a vertex: one crossing, not two.
        {"through a vertex", poly({CKPoint(0, 0), CKPoint(5, 5), CKPoint(0, 10), CKPoint(10, 10), CKPoint(10, 0),
                                   CKPoint(0, 0)}),
         5, "5 10", 2},
        // A U shape whose floor lies on the line: the floor joins the sides'
        // crossings into one stretch when the gaps lie inside.
        {"step on the line", poly({CKPoint(0, 0), CKPoint(10, 0), CKPoint(10, 5), CKPoint(20, 5), CKPoint(20, 10),
                                   CKPoint(0, 10), CKPoint(0, 0)}),
         5, "0 20", 0},
    };
    CKTwoHeadPairing pairing(CKTwoHeadPairing::RULE_GU_TORQ);
    for (Case& c : cases) {
        std::vector<CKPoint> points;
        const int plain = pairing.collectLineCrossings(c.path, c.y, points, nullptr);
        EXPECT_EQ(pointsText(points), c.points) << c.what;
        EXPECT_EQ(plain, c.plain) << c.what;
        delete c.path;
    }
}

TEST(LineCrossings, CurvesTransformersAndOddCounts)
{
    KernelScope kernel;
    CKTwoHeadPairing gu(CKTwoHeadPairing::RULE_GU_TORQ);
    CKTwoHeadPairing u(CKTwoHeadPairing::RULE_U_TORQ);
    // A curve bulging up to y 2.5, crossed at its two sides.
    {
        CKPath path(CKPoint(0, 10));
        path.addSegment(new CKCurveTo(CKPoint(0, 0), CKPoint(10, 0), CKPoint(10, 10)));
        path.addSegment(new CKLineTo(CKPoint(0, 10)));
        std::vector<CKPoint> points;
        EXPECT_EQ(gu.collectLineCrossings(&path, 5, points, nullptr), 2);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_NEAR(points[0].x + points[1].x, 10.0, 1e-6);
    }
    // A compound's child with the compound moved by 100.
    {
        CKCompound compound;
        compound.addChildElement(rect(0, 0, 10, 10));
        CKTransformer move;
        move.move(100, 0);
        compound.setTransformer(move);
        std::vector<CKPoint> points;
        gu.collectLineCrossings(&compound, 5, points, nullptr);
        EXPECT_EQ(pointsText(points), "100 110");
    }
    // A single crossing gives no point.
    {
        CKPath* once = poly({CKPoint(0, 0), CKPoint(10, 10)});
        std::vector<CKPoint> points;
        EXPECT_EQ(u.collectLineCrossings(once, 5, points, nullptr), 0);
        EXPECT_TRUE(points.empty());
        delete once;
    }
    // An open zigzag crossing the line three times: only the U-TORQ rule
    // fails.
    {
        CKPath* open = poly({CKPoint(0, 0), CKPoint(10, 10), CKPoint(20, 0), CKPoint(30, 10)});
        std::vector<CKPoint> points;
        EXPECT_EQ(gu.collectLineCrossings(open, 5, points, nullptr), 3);
        EXPECT_EQ(pointsText(points), "5 15 25");
        try {
            u.collectLineCrossings(open, 5, points, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const CKException& e) {
            EXPECT_EQ(std::wstring(e.getMessage().GetString()), L"Wrong number of intersection points.");
        }
        delete open;
    }
}

TEST(ShapeEquality, CopiesSideBySide)
{
    KernelScope kernel;
    CKTwoHeadPairing pairing(CKTwoHeadPairing::RULE_GU_TORQ);
    // An L shape and its copy 300 mm to the right.
    CKPath* l1 = poly({CKPoint(0, 0), CKPoint(10, 0), CKPoint(10, 30), CKPoint(30, 30), CKPoint(30, 40),
                       CKPoint(0, 40), CKPoint(0, 0)});
    CKPath* l2 = poly({CKPoint(300, 0), CKPoint(310, 0), CKPoint(310, 30), CKPoint(330, 30), CKPoint(330, 40),
                       CKPoint(300, 40), CKPoint(300, 0)});
    // Mirrored: same box, other crossings below the middle.
    CKPath* l3 = poly({CKPoint(600, 0), CKPoint(630, 0), CKPoint(630, 10), CKPoint(610, 10), CKPoint(610, 40),
                       CKPoint(600, 40), CKPoint(600, 0)});
    EXPECT_TRUE(pairing.isSameShape(l1, l2, nullptr, nullptr));
    EXPECT_FALSE(pairing.isSameShape(l1, l3, nullptr, nullptr));
    // Turned by 90 degrees: width and height differ.
    CKPath* wide = rect(0, 0, 100, 50);
    CKPath* tall = rect(200, 0, 250, 100);
    EXPECT_FALSE(pairing.isSameShape(wide, tall, nullptr, nullptr));
    // 1.5 mm tall paths are compared by their lengths.
    CKPath* thin1 = rect(0, 0, 20, 1.5);
    CKPath* thin2 = rect(100, 0, 120, 1.5);
    CKPath* thin3 = poly({CKPoint(200, 0), CKPoint(220, 1.5), CKPoint(200, 1.5), CKPoint(220, 0), CKPoint(200, 0)});
    EXPECT_TRUE(pairing.isSameShape(thin1, thin2, nullptr, nullptr));
    EXPECT_FALSE(pairing.isSameShape(thin1, thin3, nullptr, nullptr));
    // Compounds match child by child.
    CKCompound c1;
    c1.addChildElement(rect(0, 0, 10, 10));
    c1.addChildElement(rect(20, 0, 30, 10));
    CKCompound c2;
    c2.addChildElement(rect(0, 0, 10, 10));
    c2.addChildElement(rect(20, 0, 30, 10));
    CKTransformer move;
    move.move(500, 0);
    c2.setTransformer(move);
    EXPECT_TRUE(pairing.isSameShape(&c1, &c2, nullptr, nullptr));
    for (CKPath* p : {l1, l2, l3, wide, tall, thin1, thin2, thin3})
        delete p;
}

TEST(Pairing, GuTorqRuleAtTheHeadDistance)
{
    KernelScope kernel;
    struct Case {
        const char* what;
        std::vector<double> lefts; // rectangles 50 tall at y 0
        double width;
        double minDistance;
        std::string items;
    };
    const Case cases[] = {
        {"300 apart", {0, 300}, 100, 100, "pair 0 1 300;"},
        {"50 apart", {0, 50}, 30, 100, "single 0;single 1;"},
        // Four in a row, the head distance 400: partners at 400 first.
        {"four in a row", {0, 200, 400, 600}, 100, 100, "pair 0 2 400;pair 1 3 400;"},
    };
    for (const Case& c : cases) {
        CKObList elements;
        for (double left : c.lefts)
            elements.AddTail(rect(left, 0, left + c.width, 50));
        CKTwoHeadPairing pairing(CKTwoHeadPairing::RULE_GU_TORQ);
        pairing.minDistance = c.minDistance;
        pairing.currentU = c.minDistance;
        pairing.headDistance = 400;
        std::vector<CKPairItem> items;
        pairing.pairIdenticalElements(elements, items, false);
        EXPECT_EQ(itemsText(items, elements), c.items) << c.what;
    }
}

TEST(Pairing, UTorqRuleByHalves)
{
    KernelScope kernel;
    // Four in a row: element 0 takes the first far enough of 1 to 3,
    // starting at the second of them; then 1 with 3.
    CKObList elements;
    for (double left : {0.0, 200.0, 400.0, 600.0})
        elements.AddTail(rect(left, 0, left + 100, 50));
    CKTwoHeadPairing pairing(CKTwoHeadPairing::RULE_U_TORQ);
    pairing.minDistance = 0;
    std::vector<CKPairItem> items;
    pairing.pairByHalves(elements, items);
    EXPECT_EQ(itemsText(items, elements), "pair 0 2 400;pair 1 3 400;");
    // With a smallest distance of 500 only the outer two pair.
    items.clear();
    pairing.minDistance = 500;
    pairing.pairByHalves(elements, items);
    EXPECT_EQ(itemsText(items, elements), "pair 0 3 600;single 1;single 2;");
    // A different shape in the row stays single.
    CKObList mixed;
    mixed.AddTail(rect(0, 0, 100, 50));
    mixed.AddTail(rect(300, 0, 350, 100));
    items.clear();
    pairing.minDistance = 0;
    pairing.pairByHalves(mixed, items);
    EXPECT_EQ(itemsText(items, mixed), "single 0;single 1;");
}
