// Element-replacing operations: replacements take the exact places of the
// old elements at any depth, the kinds reversal descends into and those it
// leaves alone, selection and repaint order after undo and redo, exact
// undo and redo of the document text, and deletion in every state.
#include <gtest/gtest.h>

#include <cmath>

#include "editing/edit_fixture.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/die_position.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "orvex/editing/replace_operations.h"
#include "shapecore/model/curve_to.h"

using namespace edittest;

namespace {

// "x,y x,y ..." of the start and every segment end.
std::string nodes(const CKElement* element)
{
    // The cast is unchecked: the element must be a path. Constness is dropped only to call the
    // accessors; nothing is changed.
    auto* path = const_cast<CKPath*>(static_cast<const CKPath*>(element));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g,%g", path->getStartPt().x, path->getStartPt().y);
    std::string text = buffer;
    // With a null list the text is just the start point.
    if (CKObList* list = path->getSegmentList()) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            const CKPoint p = static_cast<CKSegment*>(list->GetNext(pos))->getEndPt();
            std::snprintf(buffer, sizeof buffer, " %g,%g", p.x, p.y);
            text += buffer;
        }
    }
    return text;
}

// Works on any compound, so tests can look at nested levels and compare the element found there by
// pointer.
CKElement* childAt(CKCompound* compound, int index)
{
    CKObList* list = compound->getChildElementList();
    return static_cast<CKElement*>(list->GetAt(list->FindIndex(index)));
}

// A closed polygon of `count` lines on a circle of radius 20 about (cx, 0).
CKPath* circleOfLines(double cx, int count, int colour)
{
    auto* path = new CKPath(cx + 20, 0);
    for (int i = 1; i <= count; ++i) {
        const double a = 2 * M_PI * i / count;
        // The last line ends at the literal start coordinates. Computed from the angle, sin(2 *
        // pi) is not exactly zero in floating point, and the polygon could miss its own start by a
        // rounding error.
        path->addSegment(new CKLineTo(i == count ? CKPoint(cx + 20, 0) : CKPoint(cx + 20 * std::cos(a), 20 * std::sin(a))));
    }
    path->setColorIndex(colour);
    return path;
}

// Needs a path that has a segment list. It looks at the type of each segment, so a single curve is
// enough.
bool hasCurve(const CKElement* element)
{
    CKObList* list = static_cast<const CKPath*>(element)->getSegmentList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        if (dynamic_cast<CKCurveTo*>(list->GetNext(pos)) != nullptr)
            return true;
    }
    return false;
}

// Records the selection's labels at each repaint, so that tests see whether
// the view was refreshed before or after the selection changed.
class SelectionAtRepaint : public RecordingView {
public:
    // The document is only borrowed and has to outlive this view.
    explicit SelectionAtRepaint(CKDoc* doc) : m_pDoc(doc) {}
    void updateAndRedraw() override
    {
        RecordingView::updateAndRedraw();
        // Keeps the labels as text, because the selection itself changes again after the repaint.
        seen.push_back(labels(m_pDoc->getSelectList()));
    }
    std::vector<std::string> seen;

private:
    CKDoc* m_pDoc;
};

} // namespace

class ReplaceOperations : public EditTest {};

TEST_F(ReplaceOperations, ReverseDescendsIntoCompoundsTextsFramesAndLabelsOnly)
{
    // Gives root paths 1 and 2. A labelled path n runs from n,0 to n,10, so a reversed one reads
    // n,10 n,0.
    fill(2);
    // A compound holding a nested compound and a text, each with a path.
    auto* outer = new CKCompound;
    // The colour index doubles as the label by which the helpers list elements.
    outer->setColorIndex(10);
    auto* nested = new CKCompound;
    nested->setColorIndex(11);
    nested->addChildElement(labelled(12));
    auto* lettering = new CKText;
    lettering->setColorIndex(13);
    lettering->addChildElement(labelled(14));
    outer->addChildElement(labelled(15));
    outer->addChildElement(nested);
    outer->addChildElement(lettering);
    root->addChildElement(outer);
    auto* frame = new CKDiePosition;
    frame->addChildElement(labelled(16));
    root->addChildElement(frame);
    auto* jumpLabel = new CKJumpFileLabel;
    jumpLabel->addChildElement(labelled(17));
    root->addChildElement(jumpLabel);
    // An engraving area and a bitmap keep their paths as they are.
    auto* area = new CKEngraveArea(new CKPath(CKRect(0, 0, 10, 10)), 0);
    area->addChildElement(labelled(18));
    root->addChildElement(area);
    auto* bitmap = new CKBitmap;
    bitmap->addInsertElement(labelled(19));
    root->addChildElement(bitmap);
    // Called once the whole tree is built, so that the nested children get their parents too.
    root->syncParent(nullptr);
    // Selected but not listed for reversal, so the empty selection checked later shows that
    // execute clears elements it did not touch.
    doc.addToSelection(label(2));

    Pointers list{label(1), outer, frame, jumpLabel, area, bitmap, label(1)};
    CKOpReversePath op(&doc, &view, &list.list);
    const std::string areaBefore = textOf(area);
    const std::string bitmapBefore = textOf(bitmap);
    const std::string before = text();
    const std::string done = checkRoundTrip(&op);
    EXPECT_NE(done, before);

    // Listed twice, reversed once; at any depth in place.
    EXPECT_EQ(op.getNewElements().GetCount(), 6);
    EXPECT_EQ(nodes(childAt(root, 0)), "1,10 1,0");
    // Path 2 was selected but not listed, so it keeps its direction.
    EXPECT_EQ(nodes(childAt(root, 1)), "2,0 2,10");
    EXPECT_EQ(nodes(childAt(outer, 0)), "15,10 15,0");
    EXPECT_EQ(nodes(childAt(nested, 0)), "12,10 12,0");
    EXPECT_EQ(nodes(childAt(lettering, 0)), "14,10 14,0");
    EXPECT_EQ(nodes(childAt(frame, 0)), "16,10 16,0");
    EXPECT_EQ(nodes(childAt(jumpLabel, 0)), "17,10 17,0");
    EXPECT_EQ(childAt(lettering, 0)->getParent(), lettering);
    EXPECT_EQ(childAt(lettering, 0)->getColorIndex(), 14);
    EXPECT_EQ(textOf(area), areaBefore);
    EXPECT_EQ(textOf(bitmap), bitmapBefore);
    EXPECT_EQ(selection(), "");

    // Undo selects the listed elements again; redo leaves nothing selected.
    op.undo();
    EXPECT_EQ(nodes(childAt(nested, 0)), "12,0 12,10");
    // These six are the listed elements, with path 1 counted once and the area and bitmap
    // included. They are not the six reversed paths counted above, most of which are nested inside
    // them.
    EXPECT_EQ(doc.getSelectCount(), 6);
    EXPECT_EQ(view.calls.back(), "updateAndRedraw");
    op.redo();
    EXPECT_EQ(doc.getSelectCount(), 0);
}

TEST_F(ReplaceOperations, ReverseOfAPathOutsideTheDrawingOrWithoutSegmentsChangesNothing)
{
    fill(1);
    auto* empty = new CKPath(5, 5);
    empty->setColorIndex(2);
    root->addChildElement(empty);
    root->syncParent(nullptr);
    CKPath loose(1, 1);
    loose.addSegment(new CKLineTo(2, 2));
    // Three entries that must be skipped: a path without segments, a path that has no place in the
    // document, and a null pointer.
    Pointers list{empty, &loose, nullptr};
    const std::string before = text();
    CKOpReversePath op(&doc, &view, &list.list);
    op.execute();
    // An operation with nothing to replace still counts as done, unlike a refused swap, which
    // stays in STATE_NEW.
    EXPECT_EQ(op.getState(), CKOperation::STATE_DONE);
    EXPECT_EQ(op.getNewElements().GetCount(), 0);
    EXPECT_EQ(text(), before);
    op.undo();
    op.redo();
    EXPECT_EQ(text(), before);
}

TEST_F(ReplaceOperations, SmoothingReplacesRunsOfLinesAndLeavesPathsItCannotSmooth)
{
    auto* bare = new CKPath(3, 3);  // no segments: nothing to smooth
    bare->setColorIndex(1);
    root->addChildElement(bare);
    // 48 lines make steps of 7.5 degrees, a run fine enough to be smoothed into curves.
    auto* round = circleOfLines(100, 48, 5);
    auto* group = new CKCompound;
    group->setColorIndex(6);
    group->addChildElement(circleOfLines(200, 36, 7));
    root->addChildElement(round);
    root->addChildElement(group);
    root->syncParent(nullptr);

    // The grouped circle is also listed on its own: it is smoothed once.
    Pointers list{bare, round, group, childAt(group, 0), bare};
    doc.addToSelection(round);
    CKOpSmoothElements op(&doc, &view, &list.list);
    checkRoundTrip(&op);
    op.undo();
    op.redo();
    // One for each circle. The bare path adds none, and the extra undo and redo must not add to
    // the list again.
    EXPECT_EQ(op.getNewElements().GetCount(), 2);
    EXPECT_EQ(childAt(root, 0), bare);
    // Smoothing puts a new path in the place of the old one, so the pointer changes while the
    // colour is carried over.
    EXPECT_NE(childAt(root, 1), round);
    EXPECT_TRUE(hasCurve(childAt(root, 1)));
    EXPECT_TRUE(hasCurve(childAt(group, 0)));
    EXPECT_EQ(childAt(root, 1)->getColorIndex(), 5);
    EXPECT_EQ(childAt(group, 0)->getParent(), group);
    EXPECT_EQ(doc.getSelectCount(), 0);
    op.undo();
    EXPECT_EQ(childAt(root, 1), round);
    // Although only the round path was selected at first, undo selects all listed elements, each
    // once: the bare path is listed twice but appears as a single 1.
    EXPECT_EQ(selection(), "1,5,6,7");
}

TEST_F(ReplaceOperations, SwapRepaintsBeforeSelectingOnUndoAndAfterOnRedo)
{
    fill(3);
    // Path 1 is not part of the swap, so the checks show that the selection is replaced and not
    // extended.
    doc.addToSelection(label(1));
    SelectionAtRepaint seeing(&doc);
    auto* edited = labelled(9);
    CKOpSwapElement op(&doc, &seeing, label(2), edited);
    const std::string before = text();
    op.execute();
    EXPECT_EQ(children(), "1,9,3");
    // No syncParent call follows the swap, so the operation itself has to set the parent.
    EXPECT_EQ(edited->getParent(), root);
    EXPECT_EQ(selection(), "9");
    EXPECT_TRUE(seeing.seen.empty());  // no redraw on execute
    op.undo();
    EXPECT_EQ(text(), before);
    // Undo selects the element that was swapped back in, not path 1, which was selected before
    // execute.
    EXPECT_EQ(selection(), "2");
    ASSERT_EQ(seeing.seen.size(), 1u);
    EXPECT_EQ(seeing.seen[0], "9");  // repainted before the selection changed
    op.redo();
    EXPECT_EQ(children(), "1,9,3");
    EXPECT_EQ(selection(), "9");
    ASSERT_EQ(seeing.seen.size(), 2u);
    EXPECT_EQ(seeing.seen[1], "9");  // repainted after selecting
}

TEST_F(ReplaceOperations, SwapOfAnElementOutsideTheDrawingIsRefused)
{
    fill(1);
    // Never added to the root, so there is no place where the replacement could go.
    CKPath outside(0, 0);
    CKOpSwapElement op(&doc, &view, &outside, labelled(4));
    const std::string before = text();
    op.execute();
    EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
    op.undo();
    op.redo();
    EXPECT_EQ(text(), before);
}  // the replacement is freed with the operation

TEST_F(ReplaceOperations, PathStartMovesToTheNearestNodeWithoutTouchingTheSelection)
{
    fill(1);
    auto* square = new CKPath(CKRect(0, 0, 10, 10));
    square->setColorIndex(4);
    root->addChildElement(square);
    root->addChildElement(labelled(5));
    root->syncParent(nullptr);
    doc.addToSelection(label(1));

    // The node 0,0 is 0.5 away from this point, the next nearest, 10,0, about 9.6. The closed
    // path, which started at 10,10, is therefore rewritten to start and end at 0,0.
    CKOpModifyPathStart op(&doc, &view, square, CKPoint(0.4, -0.3));
    checkRoundTrip(&op);
    EXPECT_EQ(nodes(childAt(root, 1)), "0,0 10,0 10,10 0,10 0,0");
    EXPECT_EQ(childAt(root, 1)->getColorIndex(), 4);
    EXPECT_EQ(selection(), "1");
    EXPECT_EQ(view.calls.back(), "updateAndRedraw");
    op.undo();
    // Undo brings back the original object itself, not a copy with the old start.
    EXPECT_EQ(childAt(root, 1), square);
    EXPECT_EQ(selection(), "1");
}

TEST_F(ReplaceOperations, PathStartWithoutACopyStaysUnexecuted)
{
    fill(1);
    auto* square = new CKPath(CKRect(0, 0, 10, 10));
    root->addChildElement(square);
    root->syncParent(nullptr);
    const std::string before = text();
    CKOpModifyPathStart op(&doc, &view, square, CKPoint(10, 10));  // the start already
    op.execute();
    EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
    // Undo and redo of an operation that never ran must leave the document alone.
    op.undo();
    EXPECT_EQ(text(), before);
    op.redo();
    EXPECT_EQ(text(), before);
    EXPECT_EQ(childAt(root, 1), square);
}

TEST_F(ReplaceOperations, DeletedInEveryStateFreesWhatItOwns)
{
    // A compound of two paths and a loose path: both the replaced and the
    // replacing paths are freed exactly once whatever the state.
    auto fillTree = [](CKDoc&, CKRootCompound* root) {
        auto* group = new CKCompound;
        group->addChildElement(labelled(1));
        group->addChildElement(circleOfLines(0, 24, 2));
        root->addChildElement(group);
        root->addChildElement(circleOfLines(100, 24, 3));
    };
    // The caller owns the returned list, not the elements in it, which belong to the tree.
    auto list = [](CKRootCompound* root) {
        auto* l = new CKObList;
        l->AddTail(childAt(root, 0));
        l->AddTail(childAt(root, 1));
        return l;
    };
    deleteInEveryState(fillTree, [&](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        CKObList* l = list(root);
        auto* op = new CKOpReversePath(&doc, view, l);
        // The list is emptied and deleted before the operation ever runs, so the operation has to
        // keep its own record of the elements.
        l->RemoveAll();
        delete l;
        return op;
    });
    deleteInEveryState(fillTree, [&](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        CKObList* l = list(root);
        auto* op = new CKOpSmoothElements(&doc, view, l);
        l->RemoveAll();
        delete l;
        return op;
    });
    // The parameters hide the fixture's doc, root and view, so the operation is built on the
    // document it is handed. Its replacement path 8 enters the tree only on execute and has to be
    // freed in the other states too.
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        return new CKOpSwapElement(&doc, view, childAt(root, 1), labelled(8));
    });
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        // The circle about 100,0 starts at 120,0, and its twelfth of 24 nodes lies at 80,0. The
        // start therefore really moves; with a point at the present start there would be no
        // replacing path to free.
        return new CKOpModifyPathStart(&doc, view, static_cast<CKPath*>(childAt(root, 1)), CKPoint(80, 0));
    });
}
