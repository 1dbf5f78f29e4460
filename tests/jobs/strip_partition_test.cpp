// The partitions of the feeding machines' jobs: grid cells over the work
// area, strips whose borders never cut a path, the rows inside a strip and
// the serpentine order, with figures worked out by hand.
#include <gtest/gtest.h>

#include "orvex/jobs/strip_partition.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <string>
#include <vector>

namespace {

CKPath* rect(double l, double t, double r, double b)
{
    auto* p = new CKPath(CKPoint(l, t));
    p->addSegment(new CKLineTo(CKPoint(r, t)));
    p->addSegment(new CKLineTo(CKPoint(r, b)));
    p->addSegment(new CKLineTo(CKPoint(l, b)));
    p->addSegment(new CKLineTo(CKPoint(l, t)));
    return p;
}

std::string boxText(CKElement* e)
{
    const CKRect b = CKStripPartition::boxOf(e);
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", b.left, b.top, b.right, b.bottom);
    return text;
}

std::vector<std::string> boxesOf(CObList* list)
{
    std::vector<std::string> out;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
        out.push_back(boxText(static_cast<CKElement*>(list->GetNext(pos))));
    return out;
}

// The boxes of a strip's children, in order.
std::vector<std::string> stripBoxes(CObject* strip)
{
    return boxesOf(static_cast<CKCompound*>(strip)->getChildElementList());
}

CObject* at(CObList& list, int i)
{
    POSITION pos = list.FindIndex(i);
    return pos != nullptr ? list.GetAt(pos) : nullptr;
}

} // namespace

TEST(StripCells, GridOfA1300By900AreaInOutputOrder)
{
    struct Case {
        int direction;
        std::vector<std::pair<int, int>> order; // (column, row) in output order
        CKRect first;
    };
    const Case cases[] = {
        // Columns 0, 1 outside, rows 0 upward inside, reversed by the output.
        {0, {{1, 1}, {1, 0}, {0, 1}, {0, 0}}, CKRect(1199.99, 599.99, 2400.01, 1200.01)},
        // Anchored at the bottom: the base cell's top is 900 - 2 x 600.
        {1, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}, CKRect(1199.99, -300.01, 2400.01, 300.01)},
    };
    for (const Case& c : cases) {
        CKCellGrid grid;
        grid.workArea = CKRect(0, 0, 1300, 900);
        grid.direction = c.direction;
        std::vector<int> columns;
        std::vector<int> rows;
        const std::vector<CKRect> cells = CKStripPartition::gridCells(grid, &columns, &rows);
        ASSERT_EQ(cells.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(columns[i], c.order[i].first) << c.direction << " " << i;
            EXPECT_EQ(rows[i], c.order[i].second) << c.direction << " " << i;
        }
        EXPECT_NEAR(cells[0].left, c.first.left, 1e-9);
        EXPECT_NEAR(cells[0].top, c.first.top, 1e-9);
        EXPECT_NEAR(cells[0].right, c.first.right, 1e-9);
        EXPECT_NEAR(cells[0].bottom, c.first.bottom, 1e-9);
    }
}

TEST(StripCells, ElementsMoveIntoTheFirstCellThatHoldsThem)
{
    CKCellGrid grid;
    grid.workArea = CKRect(0, 0, 1300, 900);
    CKObList owned;
    CKPath* a = rect(10, 10, 100, 100);            // cell (0, 0)
    CKPath* b = rect(1250, 100, 1300, 150);        // cell (1, 0)
    CKPath* edge = rect(1150, 600.005, 1200.005, 650); // past cell (0, 1)'s edges by less than 0.01
    CKPath* across = rect(1100, 100, 1300, 150);   // no cell holds it
    for (CKPath* p : {a, b, edge, across})
        owned.AddTail(p);
    CObList source;
    for (POSITION pos = owned.GetHeadPosition(); pos != nullptr;)
        source.AddTail(owned.GetNext(pos));
    CObList cells;
    std::vector<std::pair<int, int>> indexes;
    CKStripPartition::divideIntoCells(grid, source, true, cells, &indexes);
    ASSERT_EQ(cells.GetCount(), 3);
    EXPECT_EQ(indexes, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {0, 0}}));
    // The cell's content lands at the origin, 0.01 mm inward.
    auto* first = static_cast<CKCompound*>(cells.GetHead());
    CKRect moved;
    first->updateBBox(moved, nullptr);
    EXPECT_NEAR(moved.left, 50.01, 1e-9);
    EXPECT_NEAR(moved.top, 100.01, 1e-9);
    // The element that fits no cell stays with the caller.
    ASSERT_EQ(source.GetCount(), 1);
    EXPECT_EQ(source.GetHead(), across);
    CKStripPartition::detachCells(cells);
    EXPECT_TRUE(cells.IsEmpty());
    EXPECT_EQ(owned.GetCount(), 4); // the drawing's elements are unharmed
    EXPECT_EQ(boxText(b), "1250 100 1300 150");
}

TEST(Strips, CutLineMovedByPathsAndEmptyWindows)
{
    // Work area 1200 x 400. Union box 0..900 (the origin included).
    const CKRect area(0, 0, 1200, 400);
    CKObList drawing;
    drawing.AddTail(rect(10, 850, 60, 900));   // R
    drawing.AddTail(rect(100, 600, 150, 700)); // Q
    drawing.AddTail(rect(200, 450, 250, 550)); // P: across the first window's top (500)
    drawing.AddTail(rect(300, 0, 350, 100));   // T: across the third window's top
    CKObList strips;
    std::vector<double> feeds;
    CKStripPartition::divideIntoStrips(&drawing, area, strips, feeds);
    // Window 500..900 takes R and Q; P moves the cut line to 550, Q's top
    // to 600: feed 300. Window 200..600 takes P: feed 600 - 450 = 150.
    // Window 50..450 holds nothing whole, but T crosses its top: the
    // material goes on by 450 - 100 = 350 (added to the previous feed), so
    // window -300..100 takes T: feed 100.
    ASSERT_EQ(strips.GetCount(), 3);
    EXPECT_EQ(feeds, (std::vector<double>{300, 500, 100}));
    EXPECT_EQ(stripBoxes(at(strips, 0)), (std::vector<std::string>{"10 850 60 900", "100 600 150 700"}));
    EXPECT_EQ(stripBoxes(at(strips, 1)), (std::vector<std::string>{"200 450 250 550"}));
    EXPECT_EQ(stripBoxes(at(strips, 2)), (std::vector<std::string>{"300 0 350 100"}));
    // The drawing is not changed.
    EXPECT_EQ(drawing.GetCount(), 4);
}

TEST(Strips, EmptyWindowsAddToThePreviousFeedAndTallElementsAreLeftOut)
{
    const CKRect area(0, 0, 1200, 400);
    {
        // A at the top, B at the bottom: two empty windows between them.
        CKObList drawing;
        drawing.AddTail(rect(0, 0, 50, 100));
        drawing.AddTail(rect(0, 900, 50, 1000));
        CKObList strips;
        std::vector<double> feeds;
        CKStripPartition::divideIntoStrips(&drawing, area, strips, feeds);
        // Window 600..1000 takes B: feed 1000 - 900 = 100; windows 500..900
        // and 100..500 are empty: +400 each; window -300..100 takes A.
        ASSERT_EQ(strips.GetCount(), 2);
        EXPECT_EQ(feeds, (std::vector<double>{900, 100}));
    }
    {
        // A path taller than the work area never fits; an empty window
        // before the first strip adds nothing.
        CKObList drawing;
        drawing.AddTail(rect(0, 0, 50, 1000));
        drawing.AddTail(rect(100, 0, 150, 100));
        CKObList strips;
        CKObList leftOut;
        std::vector<double> feeds;
        CKStripPartition::divideIntoStrips(&drawing, area, strips, feeds, &leftOut);
        // Windows 600..1000 and 200..600 take nothing (the first adds no
        // feed); window -200..200 takes the small one: feed 200 - 0.
        ASSERT_EQ(strips.GetCount(), 1);
        EXPECT_EQ(feeds, (std::vector<double>{200}));
        EXPECT_EQ(stripBoxes(strips.GetHead()), (std::vector<std::string>{"100 0 150 100"}));
        EXPECT_EQ(boxesOf(&leftOut), (std::vector<std::string>{"0 0 50 1000"}));
        EXPECT_EQ(CKStripPartition::countUnfitForStrips(&drawing, area), 1);
    }
    {
        // A drawing exactly as tall as the work area goes whole into the
        // first strip.
        CKObList drawing;
        drawing.AddTail(rect(0, 0, 50, 400));
        CKObList strips;
        std::vector<double> feeds;
        CKStripPartition::divideIntoStrips(&drawing, area, strips, feeds);
        ASSERT_EQ(strips.GetCount(), 1);
        EXPECT_EQ(feeds, (std::vector<double>{400}));
    }
}

TEST(Strips, CompoundAcrossTheWindowIsSplitKeepingItsTransformation)
{
    const CKRect area(0, 0, 1200, 400);
    // A group holding a moved compound: its children are at x + 10.
    auto* inner = new CKCompound();
    inner->addChildElement(rect(0, 600, 50, 700)); // inside the first window
    inner->addChildElement(rect(0, 450, 50, 550)); // across its top
    CKTransformer move;
    move.move(10, 0);
    inner->setTransformer(move);
    auto* group = new CKCompound();
    group->addChildElement(inner);
    group->addChildElement(rect(100, 850, 150, 900));
    CKObList drawing;
    drawing.AddTail(group);
    CKObList strips;
    std::vector<double> feeds;
    CKStripPartition::divideIntoStrips(&drawing, area, strips, feeds);
    ASSERT_EQ(strips.GetCount(), 2);
    // The remainder's bottom (550) moves the cut line; the strip's top is
    // 600: feed 300. The remainder is cut in the next window (200..600).
    EXPECT_EQ(feeds, (std::vector<double>{300, 150}));
    EXPECT_EQ(stripBoxes(at(strips, 0)), (std::vector<std::string>{"100 850 150 900", "10 600 60 700"}));
    EXPECT_EQ(stripBoxes(at(strips, 1)), (std::vector<std::string>{"10 450 60 550"}));
    // The drawing keeps both children.
    EXPECT_EQ(inner->getChildElementList()->GetCount(), 2);
}

TEST(Strips, SplitByWindowKeepsNestedTransformations)
{
    // compound (moved by 0, 100) > sub (moved by 5, 0) > two paths.
    auto* sub = new CKCompound();
    sub->addChildElement(rect(0, 0, 10, 10));   // lands at 5..15, 100..110: inside
    sub->addChildElement(rect(0, 50, 10, 60));  // lands at 150..160: outside
    CKTransformer subMove;
    subMove.move(5, 0);
    sub->setTransformer(subMove);
    CKCompound outer;
    outer.addChildElement(sub);
    outer.addChildElement(rect(100, 0, 110, 10)); // lands at 100..110 x: outside the window's x
    CKTransformer outerMove;
    outerMove.move(0, 100);
    outer.setTransformer(outerMove);
    CKCompound remainder;
    CKStripPartition::splitCompoundByWindow(&outer, CKRect(0, 90, 50, 120), &remainder);
    // The sub-remainder (with the moved child) and the plain path.
    ASSERT_EQ(remainder.getChildElementList()->GetCount(), 2);
    CKRect rest;
    remainder.updateBBox(rest, nullptr);
    EXPECT_EQ(rest.left, 5);
    EXPECT_EQ(rest.top, 100);
    EXPECT_EQ(rest.right, 110);
    EXPECT_EQ(rest.bottom, 160);
    auto* subRest = static_cast<CKCompound*>(remainder.getChildElementList()->GetHead());
    EXPECT_EQ(boxText(subRest), "5 150 15 160");
    // What stays is drawn where it was, not moved twice.
    CKRect kept;
    outer.updateBBox(kept, nullptr);
    EXPECT_EQ(kept.left, 5);
    EXPECT_EQ(kept.top, 100);
    EXPECT_EQ(kept.right, 15);
    EXPECT_EQ(kept.bottom, 110);
}

TEST(Strips, RowsAndSerpentineOrder)
{
    CKObList owned;
    CKPath* a = rect(300, 80, 350, 100); // lower row
    CKPath* b = rect(0, 82, 50, 101);    // lower row (bottoms within a quarter)
    CKPath* c = rect(100, 0, 150, 20);   // upper row
    CKPath* d = rect(200, 0, 250, 21);   // upper row
    for (CKPath* p : {a, b, c, d})
        owned.AddTail(p);
    {
        // Rows by descending bottom, first left to right (half of the width
        // 350 is beyond the head at 0), then right to left.
        CObList list;
        for (CKPath* p : {a, b, c, d})
            list.AddTail(p);
        CKStripPartition::orderSerpentine(true, list, 0.0);
        std::vector<CObject*> order;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            order.push_back(list.GetNext(pos));
        EXPECT_EQ(order, (std::vector<CObject*>{b, a, d, c}));
    }
    {
        // Rows by ascending top, and the head beyond the middle: right to
        // left first.
        CObList list;
        for (CKPath* p : {a, b, c, d})
            list.AddTail(p);
        CKStripPartition::orderSerpentine(false, list, 300.0);
        std::vector<CObject*> order;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            order.push_back(list.GetNext(pos));
        EXPECT_EQ(order, (std::vector<CObject*>{d, c, b, a}));
    }
    {
        // Strip rows: bottoms within a fifth of the opener's height.
        auto* strip = new CKCompound();
        for (CKPath* p : {c, a, d, b})
            strip->addChildElement(p);
        CKStripPartition::orderStripRows(strip);
        std::vector<CObject*> order;
        for (POSITION pos = strip->getChildElementList()->GetHeadPosition(); pos != nullptr;)
            order.push_back(strip->getChildElementList()->GetNext(pos));
        EXPECT_EQ(order, (std::vector<CObject*>{b, a, c, d}));
        strip->getChildElementList()->RemoveAll();
        delete strip;
    }
    EXPECT_EQ(CKStripPartition::unionBoundingBox(&owned).right, 350);
    CObList none;
    const CKRect empty = CKStripPartition::unionBoundingBox(&none);
    EXPECT_EQ(empty.left, 0);
    EXPECT_EQ(empty.bottom, 0);
}
