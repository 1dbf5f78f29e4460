// Align, auto-group and batch replicate: the alignment table, the
// containment sort and flat grouping, the ordering pass through its hook,
// the replicate sweeps against a brute-force count of the positions that
// fit, the guards against endless or huge replicates, exact undo and redo
// of the document text, and deletion in every state.
#include <gtest/gtest.h>

#include <set>

#include "editing/edit_fixture.h"
#include "orvex/editing/arrange_operations.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"

using namespace edittest;

namespace {

// The colour doubles as an element's label: labels() and children() print it, so giving boxes
// different colours keeps the expected strings unambiguous. The path is created with plain new,
// and the caller has to put it into a tree or list.
CKPath* box(double l, double t, double r, double b, int colour)
{
    auto* path = new CKPath(CKRect(l, t, r, b));
    path->setColorIndex(colour);
    return path;
}

// %g drops trailing zeros and rounds to six significant digits, so 18.0 prints as 18 and tiny
// rounding noise does not break the string comparisons. Four such numbers with three commas stay
// well below 96 characters.
std::string rectText(const CKRect& r)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%g,%g,%g,%g", r.left, r.top, r.right, r.bottom);
    return buffer;
}

} // namespace

class ArrangeOperations : public EditTest {
protected:
    // Three boxes: (0,0)-(10,10), (20,5)-(24,9), (30,20)-(40,40).
    void threeBoxes()
    {
        root->addChildElement(box(0, 0, 10, 10, 1));
        root->addChildElement(box(20, 5, 24, 9, 2));
        root->addChildElement(box(30, 20, 40, 40, 3));
        // The trees in these tests are completed with syncParent before an operation is built on
        // them; keep that order when adding a fixture.
        root->syncParent(nullptr);
        for (int i = 0; i < 3; ++i)
            doc.addToSelection(childAt(root, i));
    }
};

// The middle box is the one compared because it touches no edge of the selection box, so a real
// alignment has to move it. The first box would stay put for left and top, the last one for right
// and bottom. Worked example: the selection centre is x = 20 and the middle box is 4 wide, so
// ALIGN_HCENTER gives 18 to 22. The bare kind 3 must leave the box where it was.
TEST_F(ArrangeOperations, AlignMovesEveryBoxOntoTheSelectionBoxByKind)
{
    struct Case {
        int kind;
        const char* second;  // the middle box afterwards
    };
    // The selection box is (0,0)-(40,40).
    const Case cases[] = {
        {CKOpAlign::ALIGN_LEFT, "0,5,4,9"},     {CKOpAlign::ALIGN_HCENTER, "18,5,22,9"},
        {CKOpAlign::ALIGN_RIGHT, "36,5,40,9"},  {CKOpAlign::ALIGN_TOP, "20,0,24,4"},
        {CKOpAlign::ALIGN_VCENTER, "20,18,24,22"}, {CKOpAlign::ALIGN_BOTTOM, "20,36,24,40"},
        {CKOpAlign::ALIGN_CENTER, "18,18,22,22"}, {3, "20,5,24,9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new document per case, because boxes moved by the previous kind would change both the
        // start positions and the selection box.
        CKDoc fresh;
        CKRootCompound* r = fresh.getRootCompound();
        r->addChildElement(box(0, 0, 10, 10, 1));
        r->addChildElement(box(20, 5, 24, 9, 2));
        r->addChildElement(box(30, 20, 40, 40, 3));
        r->syncParent(nullptr);
        for (int i = 0; i < 3; ++i)
            fresh.addToSelection(childAt(r, i));
        CKOpAlign op(&fresh, &view, fresh.getSelectList(), c.kind);
        // Read before execute, so the reference box must already be known then and cannot depend
        // on the moved elements.
        EXPECT_EQ(rectText(op.getReference()), "0,0,40,40");
        op.execute();
        EXPECT_EQ(rectText(childAt(r, 1)->getBBox()), c.second);
        EXPECT_EQ(fresh.getSelectCount(), 3);
    }
}

// Two different earlier states have to come back: no transformer at all on the first two boxes,
// and an existing one on the third.
TEST_F(ArrangeOperations, AlignUndoGivesTheTransformersBackExactly)
{
    threeBoxes();
    // One element already carries a transformer of its own.
    CKTransformer turn(0, -1, 50, 1, 0, 0);
    childAt(root, 2)->setTransformer(turn);
    CKOpAlign op(&doc, &view, doc.getSelectList(), CKOpAlign::ALIGN_CENTER);
    // checkRoundTrip leaves the operation executed, which is why an explicit undo can follow.
    const std::string done = checkRoundTrip(&op);
    EXPECT_NE(done.find("CKTransformer"), std::string::npos);
    op.undo();
    // The pointer itself must be null again; an identity transformer left behind would draw the
    // same but would not be the earlier state.
    EXPECT_EQ(childAt(root, 0)->getTransformer(), nullptr);
    EXPECT_EQ(selection(), "1,2,3");
    EXPECT_EQ(view.calls.back(), "updateAndRedraw");
}

// With one element the selection box is its own box, here centred on (4,5), so the shift is zero.
// A transformer is still attached, and isNull is what reports it as having no effect.
TEST_F(ArrangeOperations, AligningALoneElementAddsOnlyAnIdentityTranslation)
{
    root->addChildElement(box(3, 4, 5, 6, 1));
    root->syncParent(nullptr);
    doc.addToSelection(childAt(root, 0));
    CKOpAlign op(&doc, &view, doc.getSelectList(), CKOpAlign::ALIGN_CENTER);
    op.execute();
    ASSERT_NE(childAt(root, 0)->getTransformer(), nullptr);
    EXPECT_TRUE(childAt(root, 0)->getTransformer()->isNull());
}

TEST_F(ArrangeOperations, ContainmentSortMovesTheLastContainerAheadOnly)
{
    // a inside b inside c, in the order a, c, b: the result is b, c, a.
    auto* a = box(4, 4, 6, 6, 1);
    auto* c = box(0, 0, 10, 10, 3);
    auto* b = box(2, 2, 8, 8, 2);
    CKObList list;
    list.AddTail(a);
    list.AddTail(c);
    list.AddTail(b);
    CKOpAutoCompound::sortByContainment(&list);
    // This pins a partial order: b still stands ahead of c although c contains it. A full
    // outermost-first sort would give 3,2,1 and fail here.
    EXPECT_EQ(labels(&list), "2,3,1");
}

namespace {

// Kept at namespace scope because the pass receives no context argument through which a test could
// collect its calls. PassInstalled empties it.
std::vector<std::string> passCalls;

// Stands in for the cutting-order pass: records its call and reverses the
// children of every compound of the root (and the root's own), so that
// undo must give back an order the grouping did not make.
void reversingPass(CKDoc*, IKOperationView*, CKCompound* root, CKSetting* setting)
{
    // Recorded on entry, so the string shows the ordering parameters as the operation left them
    // for the pass. The row height is cut to an integer for printing.
    passCalls.push_back("pass type=" + std::to_string(setting->getOrderPara()->m_iOrderType) +
                        " row=" + std::to_string(static_cast<int>(setting->getOrderPara()->m_dRowHeight)));
    // A work list replaces recursion: the root goes in first, and nested compounds are added as
    // they are met, so all levels get reversed.
    std::vector<CKCompound*> pending{root};
    while (!pending.empty()) {
        CKCompound* compound = pending.back();
        pending.pop_back();
        CKObList* children = compound->getChildElementList();
        std::vector<CObject*> items;
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            CObject* child = children->GetNext(pos);
            // Inserting at the front builds the reversed order while the list is walked forwards.
            items.insert(items.begin(), child);
            if (auto* nested = dynamic_cast<CKCompound*>(child))
                pending.push_back(nested);
        }
        // The pointers live on in items while the list is empty, so this relies on RemoveAll
        // unlinking the children without deleting them.
        children->RemoveAll();
        for (CObject* child : items)
            children->AddTail(child);
    }
}

// Installs a pass for one scope. The setter returns the pass it replaces, so saving and installing
// are one step, and the destructor puts the old one back even when a failed ASSERT leaves the test
// early. Without that, later tests would run with this pass.
struct PassInstalled {
    CKAutoGroupOrderPass previous;
    explicit PassInstalled(CKAutoGroupOrderPass pass) : previous(setAutoGroupOrderPass(pass)) { passCalls.clear(); }
    ~PassInstalled() { setAutoGroupOrderPass(previous); }
};

} // namespace

TEST_F(ArrangeOperations, AutoGroupGroupsNestedShapesAndUndoRestoresEveryOrder)
{
    PassInstalled installed(reversingPass);
    CKSetting setting;
    // Both values differ from the 0 and 10 expected later, so the test can tell that the operation
    // set them.
    setting.getOrderPara()->m_iOrderType = 2;
    setting.getOrderPara()->m_dRowHeight = 3.0;
    // An inner rectangle, a separate one, an existing compound of two paths
    // with colour 7, and the outer rectangle holding the inner one.
    root->addChildElement(box(2, 2, 4, 4, 1));
    root->addChildElement(box(50, 50, 60, 60, 2));
    auto* existing = new CKCompound;
    existing->addChildElement(box(100, 0, 101, 1, 5));
    existing->addChildElement(box(102, 0, 103, 1, 6));
    existing->setColorIndex(7);
    root->addChildElement(existing);
    root->addChildElement(box(0, 0, 10, 10, 3));
    root->syncParent(nullptr);

    CKOpAutoCompound op(&doc, &view, &setting, root->getChildElementList());
    const std::string before = text();
    op.execute();
    // An ASSERT, because the next line takes the head of this list and needs an entry there.
    ASSERT_EQ(op.getCreated()->GetCount(), 1);
    auto* made = static_cast<CKCompound*>(op.getCreated()->GetHead());
    // Output order puts the inner one first; the pass reversed that.
    EXPECT_EQ(labels(made->getChildElementList()), "3,1");
    EXPECT_EQ(made->getColorIndex(), 0);
    EXPECT_EQ(existing->getColorIndex(), 0);
    // Four children, less the two that were grouped, plus the new compound.
    EXPECT_EQ(root->getChildElementList()->GetCount(), 3);
    EXPECT_EQ(passCalls, (std::vector<std::string>{"pass type=0 row=10"}));
    const std::string done = text();

    op.undo();
    EXPECT_EQ(text(), before);
    EXPECT_EQ(existing->getColorIndex(), 7);
    // Grouping had moved this box under the new compound; its parent must be the root again after
    // undo.
    EXPECT_EQ(childAt(root, 0)->getParent(), root);
    // The changed ordering parameters stay.
    EXPECT_EQ(setting.getOrderPara()->m_iOrderType, 0);
    EXPECT_EQ(setting.getOrderPara()->m_dRowHeight, 10.0);
    // A second round shows that redo rebuilds the same text and that the saved order and colours
    // survive being used once.
    op.redo();
    EXPECT_EQ(text(), done);
    op.undo();
    EXPECT_EQ(text(), before);
}

TEST_F(ArrangeOperations, AutoGroupWithoutPassGroupsEqualBoxesAndSkipsOtherKinds)
{
    // A null pass means that no ordering step runs, so the order checked below comes from the
    // grouping alone.
    PassInstalled installed(nullptr);
    CKSetting setting;
    root->addChildElement(box(0, 0, 10, 10, 1));
    root->addChildElement(box(0, 0, 10, 10, 2));
    auto* mark = new CKMark(50, 50, 1);
    mark->setColorIndex(9);
    root->addChildElement(mark);
    root->syncParent(nullptr);
    CKOpAutoCompound op(&doc, &view, &setting, root->getChildElementList());
    checkRoundTrip(&op);
    // Equal boxes contain each other: the containment sort swaps them once.
    EXPECT_EQ(children(), "9,0");
    auto* made = static_cast<CKCompound*>(childAt(root, 1));
    EXPECT_EQ(made->getChildElementList()->GetCount(), 2);
}

TEST_F(ArrangeOperations, AutoGroupOnAnEmptyDrawingDoesNothing)
{
    CKSetting setting;
    CKOpAutoCompound op(&doc, &view, &setting, root->getChildElementList());
    op.execute();
    // Staying in STATE_NEW is how an operation shows that it did nothing; the undo and redo that
    // follow must then leave the drawing alone.
    EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
    op.undo();
    op.redo();
    EXPECT_EQ(children(), "");
}

namespace {

using Positions = std::vector<std::pair<long long, long long>>;

// Every (column, row) whose translated box lies in the area, found by trying
// a generous range.
std::set<std::pair<long long, long long>> fitting(const CKRect& b, double cs, double rs, double W, double H,
                                                  bool skipOrigin)
{
    // The range is ample for the table below: its smallest step is 10 and its area 100 by 80, so
    // fitting positions lie far inside 200 steps.
    std::set<std::pair<long long, long long>> out;
    for (long long j = -200; j <= 200; ++j) {
        for (long long i = -200; i <= 200; ++i) {
            const double x = i * cs, y = j * rs;
            // Edges count as inside. A box from 0 to 10 with step 10 in a width of 100 fits up to
            // column 9, where its right edge is exactly 100. skipOrigin leaves out the place of
            // the original.
            if (b.left + x >= 0 && b.right + x <= W && b.top + y >= 0 && b.bottom + y <= H &&
                !(skipOrigin && i == 0 && j == 0))
                out.emplace(i, j);
        }
    }
    return out;
}

std::set<std::pair<long long, long long>> asSet(const Positions& p)
{
    // The set drops order and repeats, so a caller that cares about repeats must compare sizes as
    // well.
    return std::set<std::pair<long long, long long>>(p.begin(), p.end());
}

} // namespace

TEST_F(ArrangeOperations, ReplicateGridCopiesRowByRow)
{
    root->addChildElement(box(0, 0, 10, 5, 1));
    root->syncParent(nullptr);
    doc.addToSelection(childAt(root, 0));
    CKOpBatchReproduce op(&doc, &view, doc.getSelectList(), 3, 2, 12, 7, CKRect(0, 0, 10, 5), 0, 0, 0, 0, 0);
    const std::string before = text();
    op.execute();
    // Three columns by two rows make six places, and the original fills the first, so five copies
    // are added. Column 2, row 1 is shifted by 24 and 14 halves, that is by 24 and 7.
    ASSERT_EQ(root->getChildElementList()->GetCount(), 6);
    std::string boxes;
    for (int i = 1; i < 6; ++i)
        boxes += rectText(childAt(root, i)->getBBox()) + " ";
    EXPECT_EQ(boxes, "12,0,22,5 24,0,34,5 0,7,10,12 12,7,22,12 24,7,34,12 ");
    // The copies join the original in the selection; undo must cut it back to the original alone.
    EXPECT_EQ(doc.getSelectCount(), 6);
    op.undo();
    EXPECT_EQ(text(), before);
    EXPECT_EQ(selection(), "1");
    op.redo();
    EXPECT_EQ(doc.getSelectCount(), 6);
    EXPECT_EQ(view.calls.back(), "updateAndRedraw");
}

TEST_F(ArrangeOperations, ReplicateSweepsFindEveryFittingPositionAndNoOther)
{
    struct Case {
        const char* name;
        CKRect box;
        double cs, rs;
        int mode;
        // Which directions copies may go: +x, -x, +y, -y.
        bool right, left, up, down;
    };
    // The boxes that start outside have to be swept from a place that does not fit itself. For
    // "right out" the box spans 95 to 105, and the first fit is one step left, at 80 to 90.
    const double W = 100, H = 80;
    const Case cases[] = {
        {"inside", CKRect(30, 20, 40, 30), 15, 12, 1, true, true, true, true},
        {"inside fill", CKRect(30, 20, 40, 30), 15, 12, 2, true, true, true, true},
        {"inside tight", CKRect(0, 0, 10, 10), 10, 10, 1, true, false, true, false},
        {"top out", CKRect(30, -3, 40, 7), 15, 12, 1, true, true, true, false},
        {"left out", CKRect(-2, 20, 8, 30), 15, 12, 1, true, false, true, true},
        {"bottom out", CKRect(30, 75, 40, 85), 15, 12, 1, true, true, false, true},
        {"bottom out fill", CKRect(30, 75, 40, 85), 15, 12, 2, true, true, false, true},
        {"right out", CKRect(95, 20, 105, 30), 15, 12, 1, false, true, true, true},
        {"right out fill", CKRect(95, 20, 105, 30), 15, 12, 2, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fill = c.mode == 2;
        // Mode 1 takes its area as width, then height, before the mode; mode 2 takes it after the
        // mode as height, then width. Swapping them gives a different area without any compile
        // error. The element list may be null here because only positions is called, not execute.
        CKOpBatchReproduce op(&doc, &view, nullptr, 0, 0, c.cs, c.rs, c.box, fill ? 0 : 100, fill ? 0 : 80, c.mode,
                              fill ? H : 0, fill ? W : 0);
        Positions found;
        ASSERT_TRUE(op.positions(found, 100000));
        // Checked apart from the comparison below, since turning the result into a set would hide
        // a position reported twice.
        EXPECT_EQ(asSet(found).size(), found.size()) << "a position visited twice";
        std::set<std::pair<long long, long long>> expected;
        // For "inside", columns -2 to 4 and rows -1 to 4 fit: 7 times 6, less the original, gives
        // 41 positions.
        for (const auto& p : fitting(c.box, c.cs, c.rs, W, H, true)) {
            if ((p.first > 0 && !c.right) || (p.first < 0 && !c.left) || (p.second > 0 && !c.up) ||
                (p.second < 0 && !c.down))
                continue;
            expected.insert(p);
        }
        EXPECT_EQ(asSet(found), expected);
        // Guards against a table entry where nothing fits, which would pass by comparing two empty
        // sets.
        EXPECT_FALSE(expected.empty());
    }
}

TEST_F(ArrangeOperations, ReplicateRefusesStepsItCouldNotFinishAndTooManyCopies)
{
    root->addChildElement(box(0, 0, 10, 10, 1));
    root->syncParent(nullptr);
    doc.addToSelection(childAt(root, 0));
    const std::string before = text();
    // The list of shown boxes outlives a single operation, so it is emptied before counting
    // starts.
    platform::clearShownMessageBoxes();
    {
        // Mode 2, a box higher than the area: nothing, no message.
        CKOpBatchReproduce op(&doc, &view, doc.getSelectList(), 0, 0, 20, 20, CKRect(0, 0, 10, 10), 0, 0, 2, 5, 100);
        op.execute();
        EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
        op.undo();
        EXPECT_EQ(selection(), "1");
        op.redo();
        EXPECT_EQ(text(), before);
    }
    for (double step : {0.0, -5.0}) {
        // A step of 0 or less would sweep for ever: nothing is copied.
        CKOpBatchReproduce op(&doc, &view, doc.getSelectList(), 0, 0, step, 20, CKRect(0, 0, 10, 10), 100, 100, 1, 0, 0);
        op.execute();
        EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
        EXPECT_EQ(text(), before);
    }
    // The refusals so far are silent; only too many copies brings up a message.
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    {
        // 400 x 300 positions: more than 100,000 copies are refused.
        CKOpBatchReproduce op(&doc, &view, doc.getSelectList(), 400, 300, 11, 11, CKRect(0, 0, 10, 10), 0, 0, 0, 0, 0);
        // 400 times 300 is 120,000 places, well over the limit, and the document must stay
        // untouched rather than be filled up to it.
        op.execute();
        EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
        EXPECT_EQ(text(), before);
        ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    }
    {
        // A tiny step over a large work area: refused as well, and finishes.
        CKOpBatchReproduce op(&doc, &view, doc.getSelectList(), 0, 0, 10.001, 1e-6, CKRect(0, 0, 10, 10), 1200, 1000, 1, 0, 0);
        // With a box 10 high in a height of 1000, a row step of 1e-6 allows about 990 million
        // rows, so the sweep must give up at the limit instead of counting them all.
        op.execute();
        EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
        // The count is cumulative: one message from the grid above and one from here.
        EXPECT_EQ(platform::shownMessageBoxes().size(), 2u);
    }
}

TEST_F(ArrangeOperations, DeletedInEveryStateFreesWhatItOwns)
{
    // The second box lies inside the first so that auto-group has something to group; only the
    // first is selected, for align and replicate.
    auto fillTree = [](CKDoc& doc, CKRootCompound* root) {
        root->addChildElement(box(0, 0, 10, 10, 1));
        root->addChildElement(box(2, 2, 4, 4, 2));
        root->addChildElement(box(40, 0, 50, 10, 3));
        root->syncParent(nullptr);
        doc.addToSelection(static_cast<CKElement*>(root->getChildElementList()->GetHead()));
    };
    // Static so that the lambda below can use it without a capture, and so that it outlives the
    // operations pointing to it.
    static CKSetting setting;
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound*, IKOperationView* view) -> CKOperation* {
        return new CKOpAlign(&doc, view, doc.getSelectList(), CKOpAlign::ALIGN_RIGHT);
    });
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound* root, IKOperationView* view) -> CKOperation* {
        return new CKOpAutoCompound(&doc, view, &setting, root->getChildElementList());
    });
    deleteInEveryState(fillTree, [](CKDoc& doc, CKRootCompound*, IKOperationView* view) -> CKOperation* {
        // In an area of 60 by 30, columns 0 to 4 and rows 0 to 1 fit, which makes nine copies for
        // the operation to own or hand over, depending on its state.
        return new CKOpBatchReproduce(&doc, view, doc.getSelectList(), 0, 0, 12, 12, CKRect(0, 0, 10, 10), 60, 30, 1,
                                      0, 0);
    });
}
