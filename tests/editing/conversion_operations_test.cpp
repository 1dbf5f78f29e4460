// Outline, inset filter, marker conversion, line merge and bitmap tracing:
// contours in their paths' places, insets with the bitmap's inverse and
// their own transformers back on undo, marker thresholds, merge order,
// traced compounds kept across undo and redo, exact undo and redo of the
// document text, and deletion in every state.
#include <gtest/gtest.h>

#include "document/bitmap_test_support.h"
#include "editing/edit_fixture.h"
#include "orvex/document/bitmap.h"
#include "orvex/editing/arrange_operations.h"
#include "orvex/editing/conversion_operations.h"
#include "platform/dc.h"
#include "platform/message_box.h"
#include "shapecore/model/transformer.h"

using namespace edittest;

namespace {

// An 8 x 8 one-bit picture, 8 x 8 mm, black in the given block (or nowhere).
CKBitmap* picture(int colour, bool withBlock)
{
    bmp_test::DibShape shape;
    shape.width = 8;
    shape.height = 8;
    // With the block, columns and rows 2 to 5 have the value 0, a 4 x 4 square, and the rest 1.
    // Without it every pixel is 1 and tracing finds no contour.
    shape.pixel = [withBlock](int x, int y) { return static_cast<uint32_t>(!(withBlock && x >= 2 && x < 6 && y >= 2 && y < 6)); };
    CKBitmap* bitmap = bmp_test::element(shape, 8, 8);
    bitmap->setColorIndex(colour);
    return bitmap;
}

} // namespace

class ConversionOperations : public EditTest {};

TEST_F(ConversionOperations, InnerOutlineReplacesClosedPathsInPlaceAndDropsFailures)
{
    root->addChildElement(new CKPath(CKRect(0, 0, 10, 10)));
    root->addChildElement(labelled(2));  // open: an inward offset fails
    root->addChildElement(new CKPath(CKRect(20, 0, 30, 10)));
    root->syncParent(nullptr);
    // This list is handed over to the operation, unlike the Pointers lists elsewhere, which stay
    // with the test.
    auto* sources = ownedList({childAt(root, 0), childAt(root, 1), childAt(root, 2)});
    CKOpInnerOutline op(sources, -1.0, 2, &doc, &view);
    checkRoundTrip(&op);
    // Three sources went in and the open path's offset failed, so two remain. That path keeps its
    // place and colour between the two replaced squares.
    EXPECT_EQ(op.getSourceCount(), 2);
    ASSERT_EQ(root->getChildElementList()->GetCount(), 3);
    // An offset of -1 draws each side in by 1: the square from 0 to 10 becomes 1 to 9, and the
    // left side at 20 moves to 21.
    const CKRect inner = childAt(root, 0)->getBBox();
    EXPECT_NEAR(inner.left, 1.0, 1e-6);
    EXPECT_NEAR(inner.right, 9.0, 1e-6);
    EXPECT_EQ(childAt(root, 1)->getColorIndex(), 2);
    EXPECT_NEAR(childAt(root, 2)->getBBox().left, 21.0, 1e-6);
    EXPECT_EQ(view.calls.back(), "invalidate(erase)");
}

TEST_F(ConversionOperations, InsetFilterTakesPathsFromTheirPlacesAndGivesThemBackExactly)
{
    fill(8);
    CKBitmap* bitmap = picture(9, true);
    // A quarter turn has only 0, 1 and -1 as factors, so its inverse is exact and can be compared
    // with EXPECT_EQ below.
    const CKTransformer turn(0, -1, 0, 1, 0, 0);
    bitmap->setTransformer(turn);
    root->addChildElement(bitmap);
    // Path 6 carries a transformer of its own.
    label(6)->setTransformer(CKTransformer(1, 0, 5, 0, 1, 5));
    root->syncParent(nullptr);
    Pointers paths{label(3), label(6), label(8)};  // root places 2, 5 and 7
    CKOpInsetBmpPath op(&doc, &view, root, &paths.list, bitmap, 1);
    ASSERT_FALSE(op.isRefused());
    checkRoundTrip(&op);
    // The three places were counted in the full list. Putting 3 back at 2, then 6 at 5, then 8 at
    // 7 rebuilds the order; starting with 8 would fail, as only six elements are left and place 7
    // does not exist yet.
    EXPECT_EQ(children(), "1,2,4,5,7,9");
    ASSERT_EQ(bitmap->getInsertList()->GetCount(), 3);
    EXPECT_EQ(labels(bitmap->getInsertList()), "3,6,8");
    EXPECT_EQ(bitmap->getOutSet(), 1);
    // In the bitmap's coordinates: the inverse of its turn appended.
    const CKTransformer inverse = turn.getCounterTransformer();
    // Path 3 had no transformer, so the inverse alone is what it carries inside the bitmap. Undo
    // must take it off again and leave a null pointer.
    EXPECT_EQ(*label(3)->getTransformer(), inverse);
    op.undo();
    EXPECT_EQ(children(), "1,2,3,4,5,6,7,8,9");
    EXPECT_EQ(label(3)->getTransformer(), nullptr);
    EXPECT_EQ(*label(6)->getTransformer(), CKTransformer(1, 0, 5, 0, 1, 5));
    EXPECT_EQ(bitmap->getOutSet(), 0);
}

TEST_F(ConversionOperations, InsetFilterRefusesASingularBitmapTransformer)
{
    fill(2);
    CKBitmap* bitmap = picture(9, true);
    // All factors are zero, so the determinant is 0 and no inverse exists.
    bitmap->setTransformer(CKTransformer(0, 0, 0, 0, 0, 0));
    root->addChildElement(bitmap);
    root->syncParent(nullptr);
    Pointers paths{label(1)};
    CKOpInsetBmpPath op(&doc, &view, root, &paths.list, bitmap, 0);
    // The refusal is known as soon as the operation is constructed. Running execute() anyway must
    // change nothing and leave the state at new.
    EXPECT_TRUE(op.isRefused());
    const std::string before = text();
    op.execute();
    EXPECT_EQ(text(), before);
    EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
}

// Operations that refuse their work (a batch copy past 100,000 copies, an
// inset into a bitmap whose transformer cannot be inverted) pass through the
// history as no step: the refusal told once, and the drawing, the history
// and the modified mark as they were.
TEST_F(ConversionOperations, RefusedOperationsLeaveNoStepInTheHistory)
{
    fill(2);
    CKBitmap* bitmap = picture(9, true);
    bitmap->setTransformer(CKTransformer(0, 0, 0, 0, 0, 0));
    root->addChildElement(bitmap);
    root->syncParent(nullptr);
    doc.addToSelection(label(1));
    const std::string before = text();
    // Each case holds a function rather than a finished operation, so the operation is built
    // inside the loop, after the message record has been cleared for that case.
    const std::pair<const char*, std::function<CKOperation*()>> cases[] = {
        {"Batch replicate would make more than 100000 copies; nothing was copied.",
         [&] {
             // 400 x 300 is 120,000 copies, above the limit of 100,000.
             return new CKOpBatchReproduce(&doc, &view, doc.getSelectList(), 400, 300, 11, 11, CKRect(0, 0, 10, 10),
                                           0, 0, 0, 0, 0);
         }},
        {"The bitmap's transformer cannot be inverted; nothing was put into it.",
         [&] {
             Pointers paths{label(2)};
             return new CKOpInsetBmpPath(&doc, &view, root, &paths.list, bitmap, 0);
         }},
    };
    for (const auto& [message, make] : cases) {
        SCOPED_TRACE(message);
        // The record of shown boxes outlives a round of the loop, so without this the second case
        // would count the first one's message too.
        platform::clearShownMessageBoxes();
        // The document takes over the new operation here, and the test keeps no pointer to it,
        // since a refused one does not stay in the history.
        doc.executeOperation(make());
        const auto shown = platform::shownMessageBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, CString(message));
        EXPECT_EQ(text(), before);
        EXPECT_FALSE(doc.canUndo());
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(ConversionOperations, MarkersBecomeDiamondsOnlyWhenSmallAndAxisAligned)
{
    // A 4 mm cross, a 6 mm cross and a diagonal cross.
    root->addChildElement(polyline({{8, 10}, {12, 10}}, 3));
    root->addChildElement(polyline({{10, 8}, {10, 12}}, 4));
    root->addChildElement(polyline({{27, 30}, {33, 30}}, 5));
    root->addChildElement(polyline({{30, 27}, {30, 33}}, 6));
    root->addChildElement(polyline({{49, 49}, {51, 51}}, 7));
    root->addChildElement(polyline({{49, 51}, {51, 49}}, 8));
    root->syncParent(nullptr);
    Pointers candidates{childAt(root, 0), childAt(root, 1), childAt(root, 2), childAt(root, 3), childAt(root, 4),
                        childAt(root, 5)};
    // The selected path is one of those about to be replaced, so a selection left uncleared would
    // still name an element no longer in the drawing.
    doc.addToSelection(childAt(root, 0));
    // 5.0 is the size limit and 3.0 the size of the diamond. The 4 mm cross passes and the 6 mm
    // one does not; the diagonal cross spans only 2 mm but is not axis-aligned.
    CKOpMarkerConvert op(&doc, &view, &candidates.list, nullptr, 5.0, 3.0);
    checkRoundTrip(&op);
    EXPECT_EQ(children(), "5,6,7,8,3");
    // The cross is centred on (10, 10) and half of 3 is 1.5, so the corners lie at 8.5 and 11.5,
    // and the last node closes the diamond at its first. It takes colour 3 from the cross's first
    // line and goes to the end of the root.
    EXPECT_EQ(nodes(childAt(root, 4)), "8.5,10 10,8.5 11.5,10 10,11.5 8.5,10");
    EXPECT_EQ(doc.getSelectCount(), 0);

    // Nothing found: an empty operation that only clears the selection.
    Pointers none{childAt(root, 0), childAt(root, 2)};
    // After the conversion the root reads 5,6,7,8,3, so places 0 and 2 are halves of two different
    // crosses. Without a partner neither makes a marker, and there is no add operation from
    // construction on.
    CKOpMarkerConvert empty(&doc, &view, &none.list, nullptr, 5.0, 3.0);
    EXPECT_EQ(empty.getAddOperation(), nullptr);
}

TEST_F(ConversionOperations, MergeJoinsTouchingEndsInScanOrder)
{
    // B starts 0.2 from A's end, C ends 0.3 from B's end; D touches nothing.
    root->addChildElement(polyline({{0, 0}, {10, 0}}, 1));
    root->addChildElement(polyline({{10.2, 0}, {20, 0}}, 2));
    root->addChildElement(polyline({{25, 5}, {20, 0.3}}, 3));
    root->addChildElement(polyline({{50, 50}, {60, 50}}, 4));
    root->syncParent(nullptr);
    for (int i = 0; i < 4; ++i)
        doc.addToSelection(childAt(root, i));
    CKElement* lone = childAt(root, 3);
    CKOpMergerLine op(&doc, &view, root);
    const std::string before = text();
    // The steps are written out instead of using checkRoundTrip because the selection has to be
    // read between execute and undo.
    op.execute();
    EXPECT_EQ(selection(), "1,4");  // the results
    op.undo();
    EXPECT_EQ(text(), before);
    op.redo();
    ASSERT_EQ(root->getChildElementList()->GetCount(), 2);
    // Each joined line is shifted to close its gap. B moves by -0.2, so its end goes from 20 to
    // 19.8. C is attached by its end and so runs backwards: (20, 0.3) moves to (19.8, 0), and the
    // same shift takes its start from (25, 5) to (24.8, 4.7).
    EXPECT_EQ(nodes(childAt(root, 0)), "0,0 10,0 19.8,0 24.8,4.7");
    EXPECT_EQ(childAt(root, 0)->getColorIndex(), 1);
    EXPECT_NE(childAt(root, 1), lone);  // replaced by its copy
    EXPECT_EQ(nodes(childAt(root, 1)), "50,50 60,50");
}

TEST_F(ConversionOperations, MergeWorksInDocumentCoordinates)
{
    // B is moved by its own transformer so that it starts where A ends.
    root->addChildElement(polyline({{0, 0}, {10, 0}}, 1));
    auto* b = polyline({{0, 0}, {5, 5}}, 2);
    // Drawn, B runs from (10, 0) to (15, 5). By its raw points it would start at (0, 0), on A's
    // start instead of A's end.
    b->setTransformer(CKTransformer(1, 0, 10, 0, 1, 0));
    root->addChildElement(b);
    root->syncParent(nullptr);
    doc.addToSelection(childAt(root, 0));
    doc.addToSelection(b);
    CKOpMergerLine op(&doc, &view, root);
    op.execute();
    ASSERT_EQ(root->getChildElementList()->GetCount(), 1);
    // nodes() prints raw points without any transformer, so the shift of 10 must have been worked
    // into the merged path's own coordinates.
    EXPECT_EQ(nodes(childAt(root, 0)), "0,0 10,0 15,5");
}

TEST_F(ConversionOperations, TracingKeepsItsCompoundsAcrossUndoAndRedo)
{
    CKBitmap* bitmap = picture(1, true);
    root->addChildElement(bitmap);
    root->syncParent(nullptr);
    Pointers bitmaps{bitmap};
    CDC dc;
    CKTransformer toDevice(10, 0, 0, 0, 10, 0);
    auto op = std::make_unique<CKOPVectorGraph>(&doc, &dc, &view, &toDevice, &bitmaps.list, 1, 0);
    const std::string before = text();
    op->execute();
    ASSERT_EQ(op->getState(), CKOperation::STATE_DONE);
    ASSERT_EQ(root->getChildElementList()->GetCount(), 2);
    CKElement* traced = childAt(root, 1);
    // Execute draws on the device context. The record is cleared below so that a call made by undo
    // or redo would stand out.
    EXPECT_FALSE(dc.getCalls().empty());
    const std::string done = text();
    dc.clearCalls();
    op->undo();
    EXPECT_EQ(text(), before);
    op->redo();
    EXPECT_EQ(text(), done);
    // Keeping the compound means it belongs to the operation while undone and to the root while
    // done.
    EXPECT_EQ(childAt(root, 1), traced);  // the same compound, not traced again
    EXPECT_TRUE(dc.getCalls().empty());   // redo only repaints the view
    EXPECT_EQ(view.calls.back(), "invalidate(erase)");
}

TEST_F(ConversionOperations, TracingStopsAtABitmapThatGivesNothing)
{
    CKBitmap* first = picture(1, true);
    CKBitmap* blank = picture(2, false);
    root->addChildElement(first);
    root->addChildElement(blank);
    root->syncParent(nullptr);
    Pointers bitmaps{first, blank};
    // Tracing also runs with no device context and no device transformer.
    CKOPVectorGraph op(&doc, nullptr, &view, nullptr, &bitmaps.list, 1, 0);
    op.execute();
    EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
    // The three children are the two bitmaps and the compound traced from the first. That compound
    // stays in the root although the operation ends in the new state.
    EXPECT_EQ(root->getChildElementList()->GetCount(), 3);
}

TEST_F(ConversionOperations, DeletedInEveryStateFreesWhatItOwns)
{
    // The places matter to the cases below: 0 is a closed square, 1 an open line, 2 and 3 the two
    // lines of a 4 mm cross, and 4 the bitmap. Places 1 to 3 are selected for the merge, which is
    // given no element list.
    auto fillTree = [](CKDoc& doc, CKRootCompound* root) {
        root->addChildElement(new CKPath(CKRect(0, 0, 10, 10)));
        root->addChildElement(polyline({{10.1, 10}, {20, 10}}, 2));
        root->addChildElement(polyline({{8, 10}, {12, 10}}, 3));
        root->addChildElement(polyline({{10, 8}, {10, 12}}, 4));
        root->addChildElement(picture(5, true));
        root->syncParent(nullptr);
        for (int i = 1; i < 4; ++i)
            doc.addToSelection(childAt(root, i));
    };
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        return new CKOpInnerOutline(ownedList({childAt(root, 0), childAt(root, 1)}), 1.0, 2, &doc, view);
    });
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        Pointers paths{childAt(root, 0), childAt(root, 2)};
        return new CKOpInsetBmpPath(&doc, view, root, &paths.list, childAt(root, 4), 0);
    });
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        // These two lines form a cross under the limit of 5, so the operation has a diamond to own
        // and two removed paths to look after.
        Pointers candidates{childAt(root, 2), childAt(root, 3)};
        return new CKOpMarkerConvert(&doc, view, &candidates.list, nullptr, 5, 3);
    });
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        return new CKOpMergerLine(&doc, view, root);
    });
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        // The bitmap has the black block, so there is a traced compound to free. Ending on "eu" or
        // "euru" deletes the operation while that compound is out of the document.
        Pointers bitmaps{childAt(root, 4)};
        return new CKOPVectorGraph(&doc, nullptr, view, nullptr, &bitmaps.list, 1, 0);
    });
}
