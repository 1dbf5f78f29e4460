// Nearest-next ordering, colour order and mouse-guided order.
#include "layers/order_fixture.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/palettes.h"
#include "orvex/layers/color_order.h"
#include "orvex/layers/mouse_order.h"
#include "orvex/layers/near_order.h"
#include "orvex/settings/index_color.h"

#include <memory>
#include <random>
#include <set>

namespace {

using namespace ordertest;
using edittest::deleteInEveryState;

// -------------------------------------------------------------- nearest-next

class NearOrderTest : public OrderTest {
protected:
    // A test that passes the operation to the document leaves it there; one that runs it directly
    // has to delete it.
    CKOpCompoundNearOrder* make()
    {
        auto* op = new CKOpCompoundNearOrder(&doc, &view, root, &setting, nullptr);
        op->setStart(start);
        return op;
    }
};

TEST_F(NearOrderTest, CirclesComeNearestFirstEachRestartedNearTheHead)
{
    add(circle(3, 100, 0, 5));
    add(circle(1, 20, 0, 5));
    add(circle(2, 60, 0, 5));
    // The radius does not bound the reach: the first step is 15 long and the later ones 40, all
    // beyond 10, and the circles are still found.
    para().m_dRadius = 10;
    doc.executeOperation(make());
    EXPECT_EQ(children(), "1,2,3");
    // Circle 1 from (0, 0): its node (15, 0); the head leaves it there, so
    // circle 2 starts at (55, 0), circle 3 at (95, 0).
    EXPECT_EQ(startOf(child(0)), "15.000,0.000");
    EXPECT_EQ(startOf(child(1)), "55.000,0.000");
    EXPECT_EQ(startOf(child(2)), "95.000,0.000");
}

TEST_F(NearOrderTest, OpenPathsReverseOnlyWhenTheEndIsStrictlyNearer)
{
    // Starting at (0, 0), the end (2, 0) is 2 away and the beginning (10, 0) is 10 away, so the
    // line is reversed and leaves the head at (10, 0).
    add(line(1, 10, 0, 2, 0));
    add(line(2, 10, 5, 10, -5));  // from (10, 0), where line 1 ends: both ends equally far
    doc.executeOperation(make());
    EXPECT_EQ(startOf(child(0)), "2.000,0.000");
    EXPECT_EQ(startOf(child(1)), "10.000,5.000");
}

TEST_F(NearOrderTest, ContainedFirstNestedCompoundsWholeBitmapsByCorner)
{
    // Square 1 has a corner right at the start, yet square 2 lies inside it and therefore comes
    // first.
    add(square(1, 0, 0, 50));
    add(square(2, 10, 10, 5));
    auto* nested = new CKCompound();
    nested->setColorIndex(4);
    // The farther line is added first, so sorting inside the group would show up as "40,41".
    nested->addChildElement(line(41, 200, 0, 200, 5));
    nested->addChildElement(line(40, 190, 0, 190, 5));
    add(nested);
    // Its corner at x 60 is nearer than the group at x 190, which puts the bitmap before the group
    // although it was added later.
    add(new CKBitmap(5, L"b", 0, nullptr, 10, 10, CKPoint(60, 0)));
    para().m_dRadius = 100;
    doc.executeOperation(make());
    EXPECT_EQ(children(), "2,1,5,4");
    // The drawing now holds copies, so the group is looked up again instead of using the pointer
    // from above.
    auto* copy = dynamic_cast<CKCompound*>(child(3));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(labels(copy), "41,40") << "a nested compound keeps its order";
}

TEST_F(NearOrderTest, UnreachableElementsFollowInTheirPreviousOrder)
{
    // 5000 mm away: beyond the seed limit (about 3162 mm).
    add(line(1, 5000, 0, 5001, 0));
    add(line(2, 1, 0, 2, 0));
    add(new CKMark(3000, 3000, 1));  // no candidate point at all
    // The labels are colour indices; this gives the mark the label 3.
    child(2)->setColorIndex(3);
    doc.executeOperation(make());
    EXPECT_EQ(children(), "2,1,3");
}

TEST_F(NearOrderTest, UndoPutsTheOldElementsBackRedoTheCopies)
{
    add(line(1, 10, 0, 2, 0));
    add(line(2, 1, 0, 0, 0));
    // The pointers are kept because undo must restore these very objects; equal copies would not
    // do.
    CKElement* a = child(0);
    CKElement* b = child(1);
    auto* op = make();
    checkRoundTrip(op);
    // The round trip ends with the operation done, so one more undo is needed to see the original
    // elements.
    op->undo();
    EXPECT_EQ(child(0), a);
    EXPECT_EQ(child(1), b);
    delete op;
    // The helper supplies its own document, root and view, so both callbacks work on their
    // parameters and take just the settings and the start point from the fixture.
    deleteInEveryState(
        [](CKDoc&, CKRootCompound* r) {
            r->addChildElement(circle(1, 40, 0, 5));
            r->addChildElement(line(2, 10, 0, 2, 0));
        },
        [this](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            auto* near = new CKOpCompoundNearOrder(&d, v, r, &setting, nullptr);
            near->setStart(start);
            return near;
        });
}

TEST_F(NearOrderTest, TheGridFindsWhatTheScanOfTheWholeLevelFinds)
{
    // Shapes on a coarse lattice, so that ties and touching boxes abound;
    // some inside others, some far away.
    std::mt19937 random(5);
    // Positions are multiples of 5 from 0 to 150. With 400 shapes on 31 x 31 points, equal
    // distances are common, and both searches must settle them alike.
    std::uniform_int_distribution<int> cell(0, 30);
    for (int i = 0; i < 400; ++i) {
        const double x = cell(random) * 5.0, y = cell(random) * 5.0;
        if (i % 7 == 0)
            add(circle(i, x + 2.5, y + 2.5, 2.5));
        else if (i % 5 == 0)
            add(line(i, x, y, x + 5, y));
        else
            add(square(i, x, y, i % 3 == 0 ? 1.0 : 5.0));
    }
    add(line(900, 3000, 0, 3001, 0));
    // Walks a copy of the drawing and answers the order as text. The root stays untouched, so each
    // call starts from the same elements.
    auto orderWith = [&](bool linear, double radius, bool pathsOnly) {
        std::unique_ptr<CKCompound> copy(root->duplicate());
        CKObList replaced;
        std::vector<CKElement*> out;
        CKPoint p(0, 0);
        CKNearWalk::Options options;
        options.radius = radius;
        options.pathsOnly = pathsOnly;
        options.linearSearch = linear;
        CKNearWalk(options, replaced).walk(copy.get(), out, p, nullptr);
        std::string text;
        // Label and start point together, so a path reversed or restarted differently counts as a
        // difference even where the order agrees.
        for (CKElement* e : out)
            text += std::to_string(e->getColorIndex()) + "@" + startOf(e) + " ";
        // The copy's list holds the walked children or the replaced ones.
        if (CKObList* left = copy->removeAllChildElements()) {
            // Empties the list without freeing its elements. Those are freed below, through the
            // walk's result and the replaced list; freeing them here too would delete them twice.
            left->RemoveAll();
            delete left;
        }
        for (CKElement* e : out)
            delete e;
        replaced.DeleteAll();
        return text;
    };
    // One radius below the lattice step of 5, one between one and two steps, and one spanning
    // many.
    for (double radius : {1.0, 7.5, 40.0}) {
        SCOPED_TRACE(radius);
        const std::string scanned = orderWith(true, radius, false);
        EXPECT_EQ(orderWith(false, radius, false), scanned);
        EXPECT_EQ(orderWith(false, radius, true), orderWith(true, radius, true));
    }
}

// -------------------------------------------------------------- colour order

class ColorOrderTest : public OrderTest {
protected:
    // Gives the tests three layers: 0 red, 1 green, 2 blue.
    void SetUp() override
    {
        OrderTest::SetUp();
        CKColorPalette* palette = doc.getColorPalette();
        palette->setColor(0, RGB(255, 0, 0));
        palette->findOrAddColor(RGB(0, 255, 0));
        palette->findOrAddColor(RGB(0, 0, 255));
    }
    CKIndexColor* layer(int i) { return doc.getColorPalette()->getIndexColor(i); }
    // Builds the operation for the layers listed, in that order; an empty list names none.
    CKOPOrderColor* make(std::initializer_list<int> layers)
    {
        CKObList colours;
        for (int i : layers)
            colours.AddTail(layer(i));
        auto* op = new CKOPOrderColor(&doc, &view, root, &colours, &setting);
        // The layers belong to the palette, so the list is emptied without freeing them. It is
        // also gone when this method returns, so the operation cannot go back to it when it runs.
        colours.RemoveAll();
        op->setStart(start);
        return op;
    }
    // A path of layer `index` labelled by its position, x at 10 * n.
    void path(int index, int n)
    {
        add(line(0, 10 * n, 0, 10 * n, 5));
        // The new element is the last child; its colour index is set to the layer here.
        child(static_cast<int>(root->getChildElementList()->GetCount()) - 1)->setColorIndex(index);
    }
    // Names the elements by position, since the colour index stands for the layer in these tests:
    // a left edge at 30 gives "3". A vertical path keeps its name when reversed.
    std::string xs()
    {
        std::string text;
        for (CKElement* e : childrenOf(root)) {
            if (!text.empty())
                text += ',';
            text += e->isElementType(0x02) ? std::string("bmp") : std::to_string(static_cast<int>(e->getBBox().left / 10));
        }
        return text;
    }
};

TEST_F(ColorOrderTest, LayersInTheGivenOrderThenUnlistedThenBitmaps)
{
    para().m_bAutoOrder = false;
    path(1, 5);
    add(new CKBitmap(0, L"b", 0, nullptr, 1, 1, CKPoint(0, 90)));
    path(0, 3);
    path(2, 4);
    path(1, 1);
    path(7, 2);  // a colour index past the palette: white, which no layer has
    path(0, 6);
    // Layer 2 is listed, so 4 leads. Then come the unlisted layers: layer 0 with 3 and 6, layer 1
    // with 5 and 1, and the path without a layer, 2. Automatic order is off, so 5 stays before 1
    // as drawn.
    auto* op = make({2});
    doc.executeOperation(op);
    EXPECT_EQ(op->getState(), CKOperation::STATE_DONE);
    EXPECT_EQ(xs(), "4,3,6,5,1,2,bmp");
    doc.undo();
    EXPECT_EQ(xs(), "5,bmp,3,4,1,2,6");
}

TEST_F(ColorOrderTest, AutoOrderSortsEachLayerAndTwoLayersOfOneColourGatherOnce)
{
    layer(2)->setColor(RGB(255, 0, 0));  // layers 0 and 2 share a colour
    path(2, 5);
    path(0, 2);
    path(1, 4);
    path(0, 1);
    // Both red layers are listed, but their paths form one group sorted from the start point: 1,
    // 2, 5. The second red entry must not take them again, hence the count of 4.
    auto* op = make({0, 2});
    doc.executeOperation(op);
    EXPECT_EQ(xs(), "1,2,5,4");
    EXPECT_EQ(root->getChildElementList()->GetCount(), 4);
}

TEST_F(ColorOrderTest, NothingToOrderLeavesTheDrawing)
{
    auto* op = make({0});
    doc.executeOperation(op);
    // With no element to order the operation is never done, so its state stays as it was created.
    EXPECT_EQ(op->getState(), CKOperation::STATE_NEW);
    EXPECT_TRUE(root->isEmpty());
}

TEST_F(ColorOrderTest, ClosestFirstAndPathStartsRoundTripInEveryState)
{
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        para().m_iOrderType = type;
        para().m_bOptimizePathStart = true;
        deleteInEveryState(
            [](CKDoc& d, CKRootCompound* r) {
                // The elements below use colour index 1, which this document's palette needs to
                // have.
                d.getColorPalette()->findOrAddColor(RGB(0, 255, 0));
                r->addChildElement(line(1, 30, 0, 20, 0));
                r->addChildElement(line(0, 10, 0, 0, 0));
                r->addChildElement(new CKBitmap(0, L"b", 0, nullptr, 1, 1, CKPoint(0, 90)));
                r->addChildElement(square(1, 40, 0, 5));
            },
            [this](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
                // A null list is accepted in place of the layers, as well as the empty one used
                // further down.
                auto* op = new CKOPOrderColor(&d, v, r, nullptr, &setting);
                op->setStart(start);
                return op;
            });
        // The root is shared by both rounds of the loop, so what the previous round drew is freed
        // first. In the first round there may be no list yet.
        if (CKObList* old = root->getChildElementList())
            old->DeleteAll();
        path(0, 3);
        path(0, 1);
        // The left edge is 20 whichever way the path runs, so it reads as "2" whether or not its
        // start is moved.
        add(line(0, 25, 0, 20, 0));
        const std::string before = text();
        auto* op = make({});
        // Answers the drawing's text in the done state, to be compared with the text before.
        const std::string done = checkRoundTrip(op);
        EXPECT_NE(done, before);
        EXPECT_EQ(xs(), "1,2,3");
        delete op;
    }
}

// ---------------------------------------------------------- mouse-guided order

class MouseOrderTest : public OrderTest {};

TEST_F(MouseOrderTest, AContainerOpensPlacesItsContentsAndClosesWhenLeft)
{
    add(line(9, 200, 0, 200, 10));
    add(square(1, 0, 0, 40));
    add(circle(2, 20, 20, 5));
    CKCompound* slot = nullptr;
    // With the identity transformer the mouse points are the drawing's own coordinates.
    CKMouseOrder order(CKTransformer(), root, &slot, &view);
    order.begin();
    // The caller's pointer is set to the picked elements while the ordering runs; it is null again
    // once everything is placed.
    EXPECT_EQ(slot, order.getPicked());
    // Over the square's left edge: opened, nothing placed.
    EXPECT_FALSE(order.onMouseMove(MK_LBUTTON, CKPoint(-5, 10)));
    EXPECT_FALSE(order.onMouseMove(MK_LBUTTON, CKPoint(5, 10)));
    EXPECT_EQ(order.getPlacedCount(), 0);
    // Across the circle: placed first.
    EXPECT_FALSE(order.onMouseMove(MK_LBUTTON, CKPoint(30, 20)));
    EXPECT_EQ(children(), "2,9,1");
    // A move with Shift held, or with no button, does nothing.
    EXPECT_FALSE(order.onMouseMove(MK_LBUTTON | MK_SHIFT, CKPoint(300, 5)));
    // Neither ignored move may become the start of the next stroke: from (190, 5) to (50, 20) the
    // square's edge at x 40 would not be crossed.
    EXPECT_FALSE(order.onMouseMove(0, CKPoint(190, 5)));
    // The circle was the square's last content: the square is no longer
    // open. Leaving it across its edge places it; then the line.
    EXPECT_FALSE(order.onMouseMove(MK_LBUTTON, CKPoint(50, 20)));
    EXPECT_EQ(children(), "2,1,9");
    // Crosses x 200 at a height of about 5.9, on the line. Nothing remains after it, which is what
    // the true answer reports.
    EXPECT_TRUE(order.onMouseMove(MK_LBUTTON, CKPoint(210, 5)));
    EXPECT_EQ(children(), "2,1,9");
    EXPECT_EQ(slot, nullptr);
}

TEST_F(MouseOrderTest, OneHitPerMoveTheFirstOfTheRemainingList)
{
    add(line(1, 20, 0, 20, 10));
    add(line(2, 10, 0, 10, 10));
    add(line(3, 50, 0, 50, 10));
    // No pointer to the picked elements is wanted here, so null is passed for it.
    CKMouseOrder order(CKTransformer(), root, nullptr, &view);
    order.begin();
    EXPECT_FALSE(order.onMouseMove(MK_LBUTTON, CKPoint(0, 5)));
    EXPECT_FALSE(order.onMouseMove(MK_LBUTTON, CKPoint(30, 5)));
    EXPECT_EQ(children(), "1,2,3");
    EXPECT_EQ(order.getPlacedCount(), 1);
    EXPECT_FALSE(order.onMouseMove(MK_LBUTTON, CKPoint(0, 6)));
    EXPECT_EQ(order.getPlacedCount(), 2);
    EXPECT_EQ(children(), "1,2,3");
}

TEST_F(MouseOrderTest, TheCellsFindWhatTheScanOfTheWholeListFinds)
{
    // Shapes on a coarse lattice (touching and identical boxes, paths inside
    // others, groups and bitmaps hit by their box, one element listed
    // twice), stroked by short and long pieces under a turned root.
    auto fill = [this](CKCompound* into) {
        // Seeded anew on each call, so the scan and the cells get identical drawings.
        std::mt19937 random(9);
        std::uniform_int_distribution<int> cell(0, 40);
        for (int i = 0; i < 600; ++i) {
            const double x = cell(random) * 2.5, y = cell(random) * 2.5;
            CKElement* e = nullptr;
            // The tests run from rare to common, and the first match decides: 0 is a group
            // although it is divisible by all the other numbers too.
            if (i % 11 == 0) {
                auto* group = new CKCompound();
                group->addChildElement(line(1000 + i, x, y, x + 2.5, y + 2.5));
                group->setColorIndex(i);
                e = group;
            } else if (i % 13 == 0) {
                e = new CKBitmap(i, L"b", 0, nullptr, 2.5, 2.5, CKPoint(x, y));
            } else if (i % 7 == 0) {
                e = circle(i, x + 2.5, y + 2.5, 2.5);
            } else if (i % 5 == 0) {
                e = line(i, x, y, x + 5, y + (i % 2 == 0 ? 0.0 : 5.0));
            } else {
                e = square(i, x, y, i % 3 == 0 ? 2.5 : 10.0);
            }
            into->addChildElement(e);
        }
        into->addChildElement(edittest::childAt(into, 5));  // listed twice
    };
    // The element listed twice is freed once.
    auto dropRepeats = [this] {
        // Removes the second and later entries of an element and keeps the first. Without this,
        // freeing the whole list would delete the repeated element twice.
        CKObList* list = root->getChildElementList();
        std::set<CObject*> seen;
        for (POSITION pos = list != nullptr ? list->GetHeadPosition() : nullptr; pos != nullptr;) {
            // GetNext moves the position on, so the entry just read is remembered; it can then be
            // removed without disturbing the loop.
            const POSITION here = pos;
            if (!seen.insert(list->GetNext(pos)).second)
                list->RemoveAt(here);
        }
    };
    struct Result {
        std::string placed;
        std::string order;
        int count = 0;
    };
    // Draws everything afresh, sweeps the mouse over it and records the progress. The repeats left
    // by the previous call go first, because the old elements are freed next.
    auto stroke = [&](bool linear, double scale, int step) {
        dropRepeats();
        if (CKObList* old = root->getChildElementList())
            old->DeleteAll();
        fill(root);
        // Scale and offset of the root, and another pair for the view below, so hits come out
        // right if both are applied to the elements.
        root->setTransformer(CKTransformer(scale, 0.0, 3.0, 0.0, scale, -2.0));
        root->syncParent(nullptr);
        CKMouseOrder order(CKTransformer(3.0, 0.0, 5.0, 0.0, 3.0, 5.0), root, nullptr, &view);
        order.setLinearScan(linear);
        order.begin();
        Result r;
        bool done = false;
        for (int row = 0; row < 60 && !done; ++row) {
            for (int k = 0; k <= 700 && !done; k += step) {
                // Even rows run to the right and odd rows back to the left, so the stroke is one
                // continuous zigzag.
                const double x = row % 2 == 0 ? k : 700 - k;
                done = order.onMouseMove(MK_LBUTTON, CKPoint(x, 5.0 + row * 5.2 + (k % 3)));
            }
            // Placed and remaining counts after each row show the row in which the two searches
            // first differ, not just a different end.
            r.placed += std::to_string(order.getPlacedCount()) + "/" + std::to_string(order.getRemainingCount()) + " ";
        }
        r.order = labels(root);
        r.count = order.getPlacedCount();
        return r;
    };
    for (double scale : {1.0, 2.5}) {
        // Moves of 3 make short pieces and moves of 90 long ones that pass many elements at once,
        // of which one is placed per move.
        for (int step : {3, 90}) {
            SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(step));
            const Result scanned = stroke(true, scale, step);
            const Result cells = stroke(false, scale, step);
            EXPECT_EQ(cells.placed, scanned.placed);
            EXPECT_EQ(cells.order, scanned.order);
            // Guards against two searches that agree because both hit next to nothing.
            EXPECT_GT(scanned.count, 100) << "the strokes place much of the drawing";
        }
    }
    // The last drawing is still in the root with its repeated element, which must be listed once
    // before the fixture frees it.
    dropRepeats();
}

} // namespace
