// Bitmap and engraving-area operations: replacement in place, release of
// insets and areas with exact transformers, wrap-up contours that go to the
// innermost contour, exact undo of the document text and deletion in every
// state.
#include <gtest/gtest.h>

#include "document/bitmap_test_support.h"
#include "editing/edit_fixture.h"
#include "orvex/document/engrave_area.h"
#include "orvex/editing/bitmap_operations.h"
#include "orvex/editing/engrave_area_operations.h"
#include "shapecore/model/transformer.h"

using namespace edittest;

namespace {

// One pixel, at (0, 0), has a value of its own, so a mirror moves it and the colour list changes;
// an even picture would look the same after the mirror. The colour index serves as the label that
// labels() prints.
CKBitmap* picture(int colour)
{
    bmp_test::DibShape shape;
    shape.pixel = [](int x, int y) { return static_cast<uint32_t>(x == 0 && y == 0); };
    CKBitmap* bitmap = bmp_test::element(shape);
    bitmap->setColorIndex(colour);
    return bitmap;
}

// A closed square path about (cx, cy) with half side h.
CKPath* squareAround(double cx, double cy, double h, int colour)
{
    auto* path = new CKPath(CKRect(cx - h, cy - h, cx + h, cy + h));
    path->setColorIndex(colour);
    return path;
}

} // namespace

class BitmapOperations : public EditTest {};

TEST_F(BitmapOperations, ChangeReplacesInPlaceAndMirrorTwiceGivesThePictureBack)
{
    fill(2);
    CKBitmap* bitmap = picture(7);
    // Place 1 lies between paths 1 and 2, so a replacement appended at the end would show as
    // "1,2,7" instead of "1,7,2".
    root->insertChildElementAt(bitmap, 1);
    root->syncParent(nullptr);
    const auto original = bmp_test::colours(*bitmap);
    Pointers list{bitmap};
    CKOpChangeBMP first(&doc, &view, &list.list, CKOpChangeBMP::MIRROR_VERTICAL);
    // The round trip ends with a redo, so the checks below see the operation in its done state and
    // the undo() further down is a legal next call.
    checkRoundTrip(&first);
    auto* copy = static_cast<CKBitmap*>(childAt(root, 1));
    EXPECT_NE(copy, bitmap);
    EXPECT_EQ(children(), "1,7,2");
    EXPECT_EQ(labels(doc.getSelectList()), "7");
    EXPECT_NE(bmp_test::colours(*copy), original);
    first.undo();
    EXPECT_EQ(doc.getSelectCount(), 0);
    first.redo();

    // The second operation works on the copy the first one put into the root, so the first has to
    // stay done here. Locals are destroyed in reverse order, which removes the second operation
    // before the first.
    Pointers again{copy};
    CKOpChangeBMP second(&doc, &view, &again.list, CKOpChangeBMP::MIRROR_VERTICAL);
    second.execute();
    EXPECT_EQ(bmp_test::colours(*static_cast<CKBitmap*>(childAt(root, 1))), original);
}

TEST_F(BitmapOperations, ANestedBitmapIsReplacedInsideItsOwnParent)
{
    fill(1);
    CKBitmap* bitmap = picture(7);
    auto* holder = new CKCompound;
    holder->setColorIndex(9);
    holder->addChildElement(labelled(3));
    holder->addChildElement(bitmap);
    root->addChildElement(holder);
    root->syncParent(nullptr);
    // The loop counts through the enumerators, so it covers just the kinds whose values lie from
    // MIRROR_VERTICAL to INVERT.
    for (int kind = CKOpChangeBMP::MIRROR_VERTICAL; kind <= CKOpChangeBMP::INVERT; ++kind) {
        SCOPED_TRACE(kind);
        CKBitmap* current = static_cast<CKBitmap*>(childAt(holder, 1));
        Pointers list{current};
        CKOpChangeBMP op(&doc, &view, &list.list, kind);
        checkRoundTrip(&op);
        EXPECT_EQ(children(), "1,9");
        EXPECT_EQ(labels(holder->getChildElementList()), "3,7");
        EXPECT_EQ(childAt(holder, 1)->getParent(), holder);
        // Undoing before the operation is destroyed leaves the holder with the bitmap it started
        // with, so each kind begins from the same picture. The pointer comparison asks for the
        // same object back, not an equal one.
        op.undo();
        EXPECT_EQ(childAt(holder, 1), current);
    }
}

TEST_F(BitmapOperations, DivideReleasesInsetsWhereTheyWereDrawnAndUndoPutsThemBack)
{
    fill(1);
    CKBitmap* bitmap = picture(7);
    // A third cannot be held exactly in a double, nor can the seventh used below. An undo that
    // multiplied by an inverse would be likely to leave rounding in the document text; restoring
    // the saved transformer does not.
    bitmap->setTransformer(CKTransformer(0.5, 0.25, 3, -0.25, 0.5, 1.0 / 3.0));
    CKPath* a = labelled(4);
    a->setTransformer(CKTransformer(1, 0, 1.0 / 7.0, 0, 1, 0));
    bitmap->addInsertElement(a);
    bitmap->addInsertElement(labelled(5));
    bitmap->setOutSet(1);
    root->addChildElement(bitmap);
    root->syncParent(nullptr);
    // The point is followed before anything is released: first through the inset's own
    // transformer, (4, 10) to (4 + 1/7, 10), then through the bitmap's. After the release the
    // inset's transformer alone must give the same place.
    CKPoint drawn(4, 10);
    a->getTransformer()->transform(drawn);
    bitmap->getTransformer()->transform(drawn);

    CKOpDivideBmp op(&doc, &view, bitmap);
    const std::string done = checkRoundTrip(&op);
    // Further cycles: the insets' transformers do not grow.
    for (int cycle = 0; cycle < 3; ++cycle) {
        op.undo();
        op.redo();
        EXPECT_EQ(text(), done);
    }
    // The insets land in the root behind the bitmap in their list order, and the bitmap stays with
    // an empty insert list.
    EXPECT_EQ(children(), "1,7,4,5");
    EXPECT_EQ(bitmap->getInsertList()->GetCount(), 0);
    CKPoint released(4, 10);
    a->getTransformer()->transform(released);
    EXPECT_NEAR(released.x, drawn.x, 1e-9);
    EXPECT_NEAR(released.y, drawn.y, 1e-9);
    op.undo();
    EXPECT_EQ(labels(bitmap->getInsertList()), "4,5");
    // Compared without a tolerance, unlike the released point above, because undo must give back
    // the very same number.
    EXPECT_EQ(a->getTransformer()->x0, 1.0 / 7.0);
    EXPECT_EQ(bitmap->getOutSet(), 1);
}

TEST_F(BitmapOperations, DeletedInEveryStateFreesWhatItOwns)
{
    auto fillBitmap = [](CKDoc&, CKRootCompound* r) {
        CKBitmap* bitmap = picture(7);
        bitmap->addInsertElement(labelled(3));
        r->addChildElement(bitmap);
    };
    deleteInEveryState(fillBitmap, [](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        // The pointer list dies when this lambda returns, while execute runs later, so the
        // operation has to take what it needs from the list in its constructor.
        Pointers list{static_cast<CKElement*>(r->getChildElementList()->GetHead())};
        return new CKOpChangeBMP(&d, v, &list.list, CKOpChangeBMP::ROTATE_90);
    });
    deleteInEveryState(fillBitmap, [](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        return new CKOpDivideBmp(&d, v, static_cast<CKElement*>(r->getChildElementList()->GetHead()));
    });
}

class AreaOperations : public EditTest {};

TEST_F(AreaOperations, DefineTakesGraphicRootChildrenAndUndoPutsThemBack)
{
    fill(4);
    CKBitmap* bitmap = picture(7);
    root->insertChildElementAt(bitmap, 1);
    auto* holder = new CKCompound;
    holder->setColorIndex(9);
    CKPath* inner = labelled(8);
    holder->addChildElement(inner);
    root->addChildElement(holder);
    root->syncParent(nullptr);
    CKEngraveSetting setting;
    // The elements are given out of drawing order and mixed with two that do not qualify. The area
    // keeps the order of this list, 3, 9, 1, rather than the order in the root. The contour and
    // the list are handed over; the test does not free them.
    CKOpMakeEngraveArea op(&doc, &view, setting, squareAround(0, 0, 50, 0),
                           ownedList({label(3), bitmap, holder, inner, label(1)}), 0);
    checkRoundTrip(&op);
    // The bitmap (not graphic) and the nested path (not a root child) stay.
    EXPECT_EQ(children(), "7,2,4,0");
    EXPECT_EQ(labels(op.getArea()->getChildElementList()), "3,9,1");
    // The compound moves into the area as a whole, so the nested path keeps its parent.
    EXPECT_EQ(inner->getParent(), holder);
    EXPECT_EQ(op.getArea()->getEngraveType(), 0);
    EXPECT_EQ(doc.getSelectList()->GetHead(), op.getArea());
    op.undo();
    EXPECT_EQ(children(), "1,7,2,3,4,9");
    EXPECT_EQ(doc.getSelectCount(), 0);
}

TEST_F(AreaOperations, WrapUpContoursTakeTheElementsTheyEncloseInnermostFirst)
{
    for (int label : {1, 20, 30, 60}) {
        root->addChildElement(labelled(label));
        // These labels are not 1..n, so label(i) would find by position: label(2) is path 20. The
        // test therefore indexes byLabel directly.
        byLabel.push_back(static_cast<CKElement*>(root->getChildElementList()->GetTail()));
    }
    root->syncParent(nullptr);
    CKEngraveSetting setting;
    CKObList* contours = ownedList({squareAround(0, 0, 50, 101), squareAround(500, 500, 5, 102),
                                    squareAround(0, 0, 10, 103)});
    CKOpMakeWULEngraveArea op(&doc, &view, setting, contours, ownedList({byLabel[0], byLabel[1], byLabel[2],
                                                                         byLabel[3]}));
    // Sorted from small to large by half side: 5, 10, 50. Path 1 lies within both 103 and 101 and
    // goes to 103 because that contour comes first; paths 20 and 30 fit only 101, and 60 fits
    // none.
    EXPECT_EQ(labels(&op.getContours()), "102,103,101");
    checkRoundTrip(&op);
    EXPECT_EQ(children(), "60,0,0,0");
    EXPECT_EQ(doc.getSelectList()->GetCount(), 1);  // the largest contour's area, after redo
    auto area = [&](int index) { return static_cast<CKEngraveArea*>(childAt(root, index)); };
    EXPECT_EQ(area(1)->getClipPath()->getColorIndex(), 102);
    // A contour that encloses nothing still gets its area.
    EXPECT_TRUE(area(1)->isEmpty());
    EXPECT_EQ(labels(area(2)->getChildElementList()), "1");
    EXPECT_EQ(labels(area(3)->getChildElementList()), "20,30");
    op.undo();
    EXPECT_EQ(children(), "1,20,30,60");
    EXPECT_EQ(doc.getSelectCount(), 0);
}

TEST_F(AreaOperations, ReleaseKeepsChildrenOnTheSheetAndUndoRestoresPlacesAndTransformers)
{
    fill(5);
    auto makeArea = [&](std::initializer_list<int> members, int index, double dx) {
        auto* area = new CKEngraveArea;
        area->setColorIndex(10 + index);
        for (int m : members) {
            // Each path leaves the root before it joins the area, so the index passed in counts
            // places after the removal. Taking out 2 and 3 leaves 1,4,5, and inserting at 1 gives
            // 1,11,4,5; taking out 5 and inserting at 3 gives 1,11,4,13.
            root->removeChildElement(label(m));
            area->addChildElement(label(m));
        }
        area->setTransformer(CKTransformer(1, 0, dx, 0, 1, 0));
        root->insertChildElementAt(area, index);
        return area;
    };
    label(2)->setTransformer(CKTransformer(0.5, 0, 1.0 / 3.0, 0, 0.5, 0));
    CKEngraveArea* a = makeArea({2, 3}, 1, 7.0);
    CKEngraveArea* b = makeArea({5}, 3, -2.0);
    root->syncParent(nullptr);
    EXPECT_EQ(children(), "1,11,4,13");
    // Path 2's transformer takes x from 2 to 0.5 * 2 + 1/3 = 1.333, and the area's shift of 7
    // makes it 8.333. The released path must reach that x by its own transformer.
    CKPoint before(2, 10);
    label(2)->getTransformer()->transform(before);
    a->getTransformer()->transform(before);

    Pointers list{a, b};
    CKOpReleaseEngraveAreas op(&doc, &view, &list.list);
    checkRoundTrip(&op);
    // The released children go to the end of the root, area by area, rather than into the places
    // the areas held.
    EXPECT_EQ(children(), "1,4,2,3,5");
    CKPoint after(2, 10);
    label(2)->getTransformer()->transform(after);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    op.undo();
    EXPECT_EQ(children(), "1,11,4,13");
    EXPECT_EQ(label(2)->getTransformer()->x0, 1.0 / 3.0);
    // Path 3 had no transformer, and undo has to bring back that absence, not an identity matrix.
    EXPECT_EQ(label(3)->getTransformer(), nullptr);
    EXPECT_EQ(labels(a->getChildElementList()), "2,3");
    EXPECT_EQ(selection(), "13");
}

TEST_F(AreaOperations, DeletedInEveryStateFreesWhatItOwns)
{
    auto fillArea = [](CKDoc&, CKRootCompound* r) {
        r->addChildElement(labelled(1));
        // The area holds a contour and a child of its own, so releasing it in each state also
        // tests who frees these two.
        auto* area = new CKEngraveArea(squareAround(0, 0, 50, 0), 0);
        area->addChildElement(labelled(2));
        r->addChildElement(area);
    };
    CKEngraveSetting setting;
    deleteInEveryState(fillArea, [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        return new CKOpMakeEngraveArea(&d, v, setting, squareAround(0, 0, 9, 0),
                                       ownedList({static_cast<CKElement*>(r->getChildElementList()->GetHead())}), 0);
    });
    deleteInEveryState(fillArea, [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        // The first contour encloses path 1 and the second nothing, so deletion is tried with a
        // filled and an empty area together.
        return new CKOpMakeWULEngraveArea(
            &d, v, setting, ownedList({squareAround(0, 0, 20, 0), squareAround(90, 90, 1, 0)}),
            ownedList({static_cast<CKElement*>(r->getChildElementList()->GetHead())}));
    });
    deleteInEveryState(fillArea, [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        Pointers list{static_cast<CKElement*>(r->getChildElementList()->GetTail())};
        return new CKOpReleaseEngraveAreas(&d, v, &list.list);
    });
}
