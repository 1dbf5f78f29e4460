// The reorder primitive, band and window ordering and path starts.
#include "orvex/layers/order_operations.h"
#include "layers/order_fixture.h"
#include "orvex/document/bitmap.h"
#include "orvex/layers/path_start.h"
#include "platform/profile_ini.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace ordertest;
using edittest::deleteInEveryState;

// ----------------------------------------------------------------- settings

TEST(OrderParaFile, LengthsAtOrBelowZeroReadAsTheDefault)
{
    const std::string file = std::string(std::getenv("ORVEX_HOME")) + "/order_para_test.ini";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before load() reads it.
    std::ofstream(file) << "[ORDERPARA]\nVersion=7\nOrderType=2\nRowHeight=0\nColWidth=-3\nRadius=abc\n"
                           "OptimizePathStart=1\nAutoOrder=0\n[EMPTY]\n";
    const std::wstring wide(file.begin(), file.end());
    CKOrderPara para;
    para.load(wide.c_str(), L"ORDERPARA");
    EXPECT_EQ(para.m_iOrderType, 2);
    // 0, -3 and the text "abc" all end up as 10, while the order type and the two flags are taken
    // as written.
    EXPECT_EQ(para.m_dRowHeight, 10.0);
    EXPECT_EQ(para.m_dColWidth, 10.0);
    EXPECT_EQ(para.m_dRadius, 10.0);
    EXPECT_TRUE(para.m_bOptimizePathStart);
    EXPECT_FALSE(para.m_bAutoOrder);
    CKOrderPara empty;
    // A value other than the default is set first, to show that load() overwrites a field whose
    // key is absent instead of keeping what was there.
    empty.m_dRadius = 3;
    empty.load(wide.c_str(), L"EMPTY");
    EXPECT_EQ(empty.m_iOrderType, 0);
    EXPECT_EQ(empty.m_dRadius, 10.0);
    EXPECT_TRUE(empty.m_bAutoOrder);
    EXPECT_FALSE(empty.m_bOrderAll);
}

// ------------------------------------------------------ the reorder primitive

class ChangeOrderTest : public OrderTest {};

TEST_F(ChangeOrderTest, IsOrderChangedComparesLengthsAndPositions)
{
    fill(3);
    CKOpChangeElementOrder op(&doc, &view, root, nullptr);
    // A null argument means "compare with the stored new order". With none stored the answer is
    // true; after setNewOrder() below the same call compares the stored list with the original
    // order.
    EXPECT_TRUE(op.isOrderChanged(nullptr)) << "no list and no new order";
    edittest::Pointers same({label(1), label(2), label(3)});
    edittest::Pointers swapped({label(2), label(1), label(3)});
    edittest::Pointers shorter({label(1), label(2)});
    EXPECT_FALSE(op.isOrderChanged(&same.list));
    EXPECT_TRUE(op.isOrderChanged(&swapped.list));
    EXPECT_TRUE(op.isOrderChanged(&shorter.list));
    op.setNewOrder(&same.list);
    EXPECT_FALSE(op.isOrderChanged(nullptr));
}

TEST_F(ChangeOrderTest, UndoRestoresTheOrderAndDropsThePendingReorder)
{
    fill(3);
    edittest::Pointers order({label(3), label(1), label(2)});
    // Once executed, the operation belongs to the document, so the test does not delete it.
    auto* op = new CKOpChangeElementOrder(&doc, &view, root, &order.list);
    doc.executeOperation(op);
    EXPECT_EQ(children(), "3,1,2");
    EXPECT_TRUE(view.calls.empty()) << "execute does not redraw";
    doc.undo();
    EXPECT_EQ(children(), "1,2,3");
    EXPECT_EQ(view.mode, IKOperationView::MODE_SELECT);
    // The calls were empty before undo(), so these two, in this order, are all that undo() makes:
    // the mode is reset before the redraw.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"resetMode", "updateAndRedraw"}));
    doc.redo();
    EXPECT_EQ(children(), "3,1,2");
}

TEST_F(ChangeOrderTest, PendingReorderCommitsOnlyAChangedOrder)
{
    fill(3);
    // The pending operation takes the old order when it is constructed, so it has to be created
    // before the first move. If the order has changed, the new one is stored and the document
    // takes the operation; otherwise nobody else owns it and it is deleted here.
    auto commit = [&](CKOpChangeElementOrder* pending) {
        if (!pending->isOrderChanged(root->getChildElementList())) {
            delete pending;
            return false;
        }
        pending->setNewOrder(root->getChildElementList());
        doc.executeOperation(pending);
        return true;
    };
    // A move and back: no undo step.
    auto* pending = new CKOpChangeElementOrder(&doc, &view, root, nullptr);
    // 1,2,3 becomes 2,3,1 and then 1,2,3 again, so the comparison finds no change.
    root->removeChildElement(label(1));
    root->insertChildElementAt(label(1), 2);
    root->removeChildElement(label(1));
    root->insertChildElementAt(label(1), 0);
    EXPECT_FALSE(commit(pending));
    EXPECT_FALSE(doc.canUndo());
    // Two moves: one step that undoes both.
    pending = new CKOpChangeElementOrder(&doc, &view, root, nullptr);
    // 1,2,3 becomes 2,3,1 and then 3,2,1. Undo goes straight back to the order at construction,
    // not to the 2,3,1 in between.
    root->removeChildElement(label(1));
    root->insertChildElementAt(label(1), 2);
    root->removeChildElement(label(3));
    root->insertChildElementAt(label(3), 0);
    EXPECT_TRUE(commit(pending));
    EXPECT_EQ(children(), "3,2,1");
    doc.undo();
    EXPECT_EQ(children(), "1,2,3");
}

// ------------------------------------------------------ bands and windows

class BandOrderTest : public OrderTest {
protected:
    // Runs one ordering directly, outside the document's undo list. Type 0 is rows, 1 columns and
    // 2 windows; the lengths come from para() and must be set before the call. The result stays in
    // the root, so a second call starts from the order the first one left.
    std::string order(int type, int corner, bool all = false)
    {
        para().m_iOrderType = type;
        CKOpCompoundOrder op(&doc, &view, root, all, &setting);
        start.corner = corner;
        op.setStart(start);
        op.execute();
        return children();
    }
};

TEST_F(BandOrderTest, RowsRunAsASerpentine)
{
    // Band 0 (y 0..10): x = 30, 10, 20; band 1 is empty; band 2: x = 5, 25.
    add(line(30, 30, 0, 30, 5));
    add(line(10, 10, 0, 10, 5));
    add(line(20, 20, 0, 20, 5));
    add(line(5, 5, 25, 5, 28));
    add(line(25, 25, 25, 25, 28));
    // Band 0 runs left to right and band 2 right to left. The empty band 1 does not turn the
    // direction; if it did, the last two would come out as 5,25.
    EXPECT_EQ(order(0, 0), "10,20,30,25,5");
}

TEST_F(BandOrderTest, TiesAndCorners)
{
    struct Case {
        const char* name;
        int type;
        int corner;
        double size;
        const char* expected;
    };
    // Four paths: 1 and 2 share a left edge, 3 and 4 share a top edge.
    const Case cases[] = {
        {"rows, equal lefts: later first", 0, 0, 10, "4,2,1,3"},
        {"columns, equal tops: earlier first", 1, 0, 10, "3,4,2,1"},
        {"corner 4: one band, rows", 0, 4, 2, "4,2,1,3"},
        {"corner 4: one band, columns", 1, 4, 2, "3,4,2,1"},
        {"rows of 2 from the top", 0, 0, 2, "4,2,3,1"},
        {"rows of 2 from the bottom", 0, 2, 2, "1,2,4,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the children in the order 1 to 4, because ties are settled by list
        // order. The list may be null while the root has no children.
        if (CKObList* old = root->getChildElementList())
            old->DeleteAll();
        // The four paths span x 2..8 and y 0..6. For rows of 2 from the bottom, band 4..6 takes 1,
        // band 2..4 takes 2, which only touches its edge at y = 2, and band 0..2 runs left to
        // right again with 4 and 3.
        add(line(1, 4, 3, 4, 6));
        add(line(2, 4, 1, 4, 2));
        add(line(3, 6, 0, 8, 0));
        add(line(4, 2, 0, 3, 0));
        para().m_dRowHeight = c.size;
        para().m_dColWidth = c.size;
        EXPECT_EQ(order(c.type, c.corner), c.expected);
    }
}

TEST_F(BandOrderTest, ParametersOfTheCallersOwnLeaveTheSettingsAlone)
{
    add(line(1, 4, 3, 4, 6));
    add(line(2, 4, 1, 4, 2));
    add(line(3, 6, 0, 8, 0));
    add(line(4, 2, 0, 3, 0));
    // The settings ask for windows, while `own` keeps the default type, rows. The expected order
    // can only come about if the operation reads `own`.
    para().m_iOrderType = 2;
    CKOrderPara own;
    own.m_dRowHeight = 2;
    CKOpCompoundOrder op(&doc, &view, root, false, own, 2);  // rows of 2 from the bottom
    op.execute();
    EXPECT_EQ(children(), "1,2,4,3");
    op.undo();
    EXPECT_EQ(children(), "1,2,3,4");
}

TEST_F(BandOrderTest, ContainedElementsComeRightBeforeTheirContainer)
{
    for (int type = 0; type <= 2; ++type) {
        SCOPED_TRACE(type);
        if (CKObList* old = root->getChildElementList())
            old->DeleteAll();
        // Square 1 holds circle 2. Square 3 holds 4, which holds 5 and 6 with equal boxes. Square
        // 9 stands alone, so ordering has something outside the groups.
        add(square(1, 0, 0, 40));
        add(square(9, 100, 0, 5));
        add(circle(2, 20, 20, 5));
        add(square(3, 60, 0, 30));
        add(square(4, 62, 2, 26));  // identical boxes below: the earlier one goes inside the later
        add(square(5, 70, 10, 5));
        add(square(6, 70, 10, 5));
        const std::string done = order(type, 0);
        // Where a group lands among the others depends on the order type, so only the unbroken run
        // of labels is checked.
        EXPECT_NE(done.find("2,1"), std::string::npos) << done;
        EXPECT_NE(done.find("5,6,4,3"), std::string::npos) << done;
    }
}

TEST_F(BandOrderTest, WindowsGoRowByRowAndEndWithTheRowsFirstCentreBeyondTheBox)
{
    // Box (0, 0) to (50, 30), R = 10: centres (10, 10), (30, 10), (50, 10),
    // (70, 10), then (10, 30), ... Rows restart at the left (no
    // serpentine); a path at x 41..42, y 21..22 first meets (50, 30) of
    // row 2, after every window of row 1.
    para().m_dRadius = 10;
    add(square(1, 0, 0, 1));
    add(square(2, 41, 21, 1));
    add(square(3, 49, 29, 1));
    add(square(4, 25, 5, 1));
    add(square(5, 49, 5, 1));
    add(square(6, 5, 25, 1));
    // Row 1 (y 0..20) finds 1, 4 and 5 in its first three windows. In row 2 (y 20..40) the first
    // window takes 6, and the window around (50, 30) takes 2 and 3 together.
    EXPECT_EQ(order(2, 0), "1,4,5,6,2,3");
}

TEST_F(BandOrderTest, OrderAllOrdersNestedCompoundsInTheirOwnBoxes)
{
    // The nested compound's box starts at x = 10 and so goes before path 1 at x = 100. Inside it
    // the children stand as 7 (x = 30), 6 (x = 10), the reverse of row order.
    auto* nested = new CKCompound();
    nested->setColorIndex(8);
    nested->addChildElement(line(7, 30, 0, 30, 1));
    nested->addChildElement(line(6, 10, 0, 10, 1));
    add(line(1, 100, 0, 100, 1));
    add(nested);
    EXPECT_EQ(order(0, 0, false), "8,1");
    EXPECT_EQ(labels(nested), "7,6") << "OrderAll false keeps nested orders";
    CKOpCompoundOrder all(&doc, &view, root, true, &setting);
    all.setStart(start);
    all.execute();
    EXPECT_EQ(labels(nested), "6,7");
    // One step for the root and one for the nested compound. Undo has to take back both.
    EXPECT_EQ(all.getStepCount(), 2);
    all.undo();
    EXPECT_EQ(labels(nested), "7,6");
}

TEST_F(BandOrderTest, EveryChildOnceWhateverTheBoxes)
{
    // An empty compound has an empty box: no band or window ever meets it.
    // (Beside paths it would be grouped inside the first of them, as an
    // empty box lies inside any box; compounds contain nothing.)
    auto group = [](int label, CKElement* inside) {
        auto* compound = new CKCompound();
        compound->setColorIndex(label);
        // The inner line only gives the compound a box. Its label 0 doesn't show up in the
        // results, which list the root's own children.
        compound->addChildElement(inside);
        return compound;
    };
    auto* empty = new CKCompound();
    empty->setColorIndex(5);
    add(group(1, line(0, 10, 0, 10, 5)));
    add(empty);
    add(group(2, line(0, 0, 0, 0, 5)));
    // The empty compound was added between the two groups but comes last: what no band or window
    // meets still has to be kept, after everything else.
    EXPECT_EQ(order(0, 0), "2,1,5");
    EXPECT_EQ(order(1, 3), "2,1,5");
    EXPECT_EQ(order(2, 4), "2,1,5");
    // Lengths at or below zero (set in memory) read as 10.
    para().m_dRowHeight = 0;
    // A step of zero would never move a band on, and a negative one would turn a window inside
    // out, so such lengths cannot be used as they stand.
    para().m_dRadius = -1;
    EXPECT_EQ(order(0, 1), "2,1,5");
    EXPECT_EQ(order(2, 1), "2,1,5");
}

// The band and window orderings as the literal scans: a band or window
// moved step by step over the box, taking whatever of the list it meets.
// No element here contains another, so no grouping is involved.
std::vector<int> scannedOrder(CKCompound* c, int type, int corner, double size)
{
    // Works on a copy of the child pointers, so the compound keeps its order and the same children
    // can then be given to the real operation.
    std::vector<CKElement*> list = childrenOf(c);
    const CKRect b = c->getBBox();
    std::vector<int> out;
    // Removes whatever the area meets from the list, keeping list order. An element that reaches
    // into several areas therefore belongs to the first one that meets it.
    auto take = [&](const CKRect& area) {
        std::vector<CKElement*> taken;
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->getBBox().Intersects(area)) {
                taken.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    };
    if (type == 2) {
        // Corner 4 has no single-band meaning for windows; they start at the left top, as for
        // corner 0.
        const int k = corner == 4 ? 0 : corner;
        // The first centre lies one `size` inside the box on both axes, so the first window's
        // outer edges fall on the box's own edges.
        const double x0 = k == 0 || k == 2 ? b.left + size : b.right - size;
        double x = x0, y = k == 0 || k == 1 ? b.top + size : b.bottom - size;
        // The step limit ends the scan even if something in the list is never met; such an element
        // would then be absent from the result.
        for (int step = 0; !list.empty() && step < 100000; ++step) {
            std::vector<CKElement*> window = take(CKRect(x - size, y - size, x + size, y + size));
            std::vector<CKElement*> local;
            // Picks the elements of the window one at a time, asking CKCompound's own comparison
            // which comes first. The order within a window is thus shared with the program, and
            // only the path of the windows is checked independently.
            while (!window.empty()) {
                size_t best = 0;
                CKPoint unused;
                CKRect origin(0, 0, 0, 0);
                for (size_t i = 1; i < window.size(); ++i) {
                    if (CKCompound::isSortOrderBefore(window[i], window[best], unused, origin))
                        best = i;
                }
                local.push_back(window[best]);
                window.erase(window.begin() + static_cast<std::ptrdiff_t>(best));
            }
            for (CKElement* e : local)
                out.push_back(e->getColorIndex());
            const bool rightward = k == 0 || k == 2;
            // The test uses the centre just scanned, so one window beyond the box is still
            // visited. With a box 0..50 and size 10 the centres are 10, 30, 50 and 70: 50 is not
            // greater than 50, so only after 70 does x return to 10 and y move by 20.
            if (rightward ? x > b.right : x < b.left) {
                x = x0;
                y += k == 0 || k == 1 ? 2 * size : -2 * size;
            } else {
                x += rightward ? 2 * size : -2 * size;
            }
        }
        return out;
    }
    const bool columns = type == 1;
    // Columns run from the left for corners 0 and 2, rows from the top for corners 0 and 1. The
    // remaining corners run backward from the far edge.
    const bool forward = corner == 4 || (columns ? corner == 0 || corner == 2 : corner == 0 || corner == 1);
    // Running backward, the first band ends at the far edge: for y 0..6 and size 2 the bands are
    // 4..6, 2..4 and 0..2.
    double lo = forward ? (columns ? b.left : b.top) : (columns ? b.right : b.bottom) - size;
    double hi = forward ? lo + size : (columns ? b.right : b.bottom);
    // For corner 4 one band covers the whole box, whatever the size, and the loop stops after it.
    if (corner == 4) {
        lo = columns ? b.left : b.top;
        hi = columns ? b.right : b.bottom;
    }
    bool up = true;
    for (int step = 0; !list.empty() && step < 100000; ++step) {
        std::vector<CKElement*> band =
            take(columns ? CKRect(lo, b.top, hi, b.bottom) : CKRect(b.left, lo, b.right, hi));
        if (!band.empty()) {
            while (!band.empty()) {
                size_t best = 0;
                for (size_t i = 1; i < band.size(); ++i) {
                    const CKRect c1 = band[i]->getBBox(), c0 = band[best]->getBBox();
                    // The comparisons differ on ties. Columns use a strict one, so of equal tops
                    // the earlier element stays first; rows also accept equality, so of equal
                    // lefts the later element wins. Both rules hold in either direction.
                    const bool replace = columns ? (up ? c1.top < c0.top : c1.top > c0.top)
                                                 : (up ? c1.left <= c0.left : c1.left >= c0.left);
                    if (replace)
                        best = i;
                }
                out.push_back(band[best]->getColorIndex());
                band.erase(band.begin() + static_cast<std::ptrdiff_t>(best));
            }
            // Only a band that held something turns the direction, which keeps the serpentine
            // going across gaps.
            up = !up;
        }
        if (corner == 4)
            break;
        lo += forward ? size : -size;
        hi += forward ? size : -size;
    }
    return out;
}

TEST_F(BandOrderTest, FindsWhatTheLiteralScansFind)
{
    // Squares of side 2 on a lattice of step 2 (touching edges), each
    // place once, in a shuffled order.
    std::vector<std::pair<int, int>> places;
    // 15 by 12 gives 180 places, of which 120 are filled, so there are gaps among the squares. The
    // fixed seed makes a failure repeatable.
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 12; ++j)
            places.emplace_back(i, j);
    std::mt19937 random(3);
    std::shuffle(places.begin(), places.end(), random);
    for (size_t n = 0; n < 120; ++n)
        add(square(static_cast<int>(n), places[n].first * 2.0, places[n].second * 2.0 + 0.5, 2.0));
    for (int type = 0; type <= 2; ++type) {
        for (int corner = 0; corner <= 4; ++corner) {
            // With size 2 the band edges fall on the squares' edges, which tests touching; 3 and 7
            // also cut through squares.
            for (double size : {2.0, 3.0, 7.0}) {
                SCOPED_TRACE(std::to_string(type) + " " + std::to_string(corner) + " " + std::to_string(size));
                para().m_dRowHeight = para().m_dColWidth = para().m_dRadius = size;
                // The expected order must be computed before order() rearranges the root. Each
                // case starts from the order left by the one before, so ties are tried from many
                // different lists.
                std::vector<int> expected = scannedOrder(root, type, corner, size);
                std::string text;
                for (int label : expected)
                    text += (text.empty() ? "" : ",") + std::to_string(label);
                EXPECT_EQ(order(type, corner), text);
            }
        }
    }
}

TEST_F(BandOrderTest, UndoAndRedoInEveryState)
{
    deleteInEveryState(
        [](CKDoc&, CKRootCompound* r) {
            r->addChildElement(square(1, 20, 0, 5));
            r->addChildElement(square(2, 0, 0, 5));
        },
        [this](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            // The operation is built on the document, root and view passed in, not on the
            // fixture's own, and is handed back as a new object.
            auto* op = new CKOpCompoundOrderOptimize(&d, v, r, true, &setting);
            op->setStart(start);
            return op;
        });
}

// ---------------------------------------------------------------- path starts

class PathStartTest : public OrderTest {};

TEST_F(PathStartTest, OpenPathsTurnAndClosedPathsRestartNearTheHead)
{
    // The head starts at (0, 0). Path 1, turned, runs from (1, 0) to (10, 0); square 2 is closed,
    // so the head ends where it restarts, at (20, 0). The bitmap then moves the head to its far
    // corner, and path 3 can stay as it is.
    add(line(1, 10, 0, 1, 0));   // end nearer to (0, 0): reversed
    add(square(2, 20, 0, 10));  // starts at (30, 10); nearest node to (10, 0) is (20, 0)
    auto* bitmap = new CKBitmap(0, L"b", 0, nullptr, 10, 10, CKPoint(50, 50));
    add(bitmap);
    add(line(3, 61, 60, 90, 60));  // from the bitmap's corner (60, 60) its start is nearer
    CKPath* first = static_cast<CKPath*>(child(0));
    const std::string before = text();
    auto* op = new CKOpOptimizePathStart(&doc, &view, root, nullptr);
    doc.executeOperation(op);
    EXPECT_EQ(startOf(child(0)), "1.000,0.000");
    EXPECT_EQ(startOf(child(1)), "20.000,0.000");
    EXPECT_EQ(startOf(child(3)), "61.000,60.000");
    // Only the two paths that changed are listed. Path 3 already starts at the nearer end and is
    // not replaced.
    EXPECT_EQ(op->getOldElements().GetCount(), 2);
    // A changed path is replaced by a new object and not edited in place. The operation keeps the
    // old one, which is why undo can bring back the very same pointer.
    EXPECT_NE(child(0), first);
    doc.undo();
    EXPECT_EQ(text(), before);
    EXPECT_EQ(child(0), first);
}

TEST_F(PathStartTest, PointsGoThroughThePathsOwnTransformerThenTheCompounds)
{
    // The bitmap leaves the head at (19, 0). The path runs from (100, 0) to
    // (110, 0) in its own coordinates; its own shift by -100, then the
    // compound's doubling, puts it from (0, 0) to (20, 0): its end is
    // nearer, so it is reversed. (Doubling first, then shifting, would put
    // it from (100, 0) to (120, 0), start nearer.)
    add(new CKBitmap(0, L"b", 0, nullptr, 10, 10, CKPoint(9, -10)));
    auto* nested = new CKCompound();
    nested->setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    CKPath* path = line(1, 100, 0, 110, 0);
    // The third number is the shift in x. In the root's coordinates the path's start is 19 away
    // from the head and its end only 1.
    path->setTransformer(CKTransformer(1, 0, -100, 0, 1, 0));
    nested->addChildElement(path);
    add(nested);
    auto* op = new CKOpOptimizePathStart(&doc, &view, root, nullptr);
    doc.executeOperation(op);
    ASSERT_EQ(op->getNewElements().GetCount(), 1);
    // The distances are measured in the root's coordinates, but the new path keeps its points in
    // its own: it starts at 110, not at 20.
    EXPECT_EQ(startOf(static_cast<CKElement*>(op->getNewElements().GetHead())), "110.000,0.000");
}

TEST_F(PathStartTest, OptimizeUndoRestoresTheElementsInTheirOrder)
{
    add(line(1, 40, 0, 30, 0));
    add(line(2, 10, 0, 0, 0));
    CKElement* a = child(0);
    CKElement* b = child(1);
    const std::string before = text();
    auto* op = new CKOpCompoundOrderOptimize(&doc, &view, root, false, &setting);
    op->setStart(start);
    // The round trip leaves the operation executed, which the checks on the new order and the
    // later undo() rely on.
    const std::string done = checkRoundTrip(op);
    EXPECT_NE(done, before);
    // Path 2 starts further left and comes first. Its end at (0, 0) is where the head starts, so
    // it is reversed as well.
    EXPECT_EQ(child(0)->getColorIndex(), 2);
    EXPECT_EQ(startOf(child(0)), "0.000,0.000");
    op->undo();
    // Pointers are compared, not labels: undo has to return the original elements themselves, each
    // in its old place.
    EXPECT_EQ(child(0), a);
    EXPECT_EQ(child(1), b);
    op->redo();
    // This operation was never given to the document, so the test frees it, here in its executed
    // state.
    delete op;
}

} // namespace
