// Grids in the undo history: a step that takes a grid out of the drawing
// keeps what builds its rows, not the rows, so that a series of edits of a
// plate holds one plate's rows and dots (the budget's own count: the
// document's tally and the history's), and undo and redo bring back exactly
// the rows that were there, whatever changed in the settings or the
// placement since. Rows a grid cannot build again (edited by hand after
// their generation, or read with it) stay in the history and count with the
// document's: the oldest step holding them is dropped to make room, and a
// step whose own rows do not fit is refused before anything changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "lgp/lgp_budget_support.h"
#include "orvex/document/document.h"
#include "orvex/document/generation_budget.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_view.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/settings/lgp_settings.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// Every value of every row and item, compared exactly.
using Item = std::tuple<int, double, double, double, double, int>;
using Row = std::tuple<double, double, std::vector<Item>>;
std::vector<Row> rowsOf(const CKGridDot* g)
{
    std::vector<Row> out;
    if (g == nullptr || g->getRows() == nullptr)
        return out;
    for (const CKGridDotRow* r : *g->getRows()) {
        std::vector<Item> items;
        for (const CKGridDotLine* l : r->m_pLines)
            items.emplace_back(l->isLIne, l->dotStartx, l->dotEndx, l->markPt.x, l->markPt.y, l->markTime);
        out.emplace_back(r->rowY, r->rowEnergy, std::move(items));
    }
    return out;
}

// A dot grid's rows, or a line grid's vertical then horizontal ones.
std::vector<Row> rowsOf(CKElement* e)
{
    if (auto* dot = dynamic_cast<CKGridDot*>(e))
        return rowsOf(static_cast<const CKGridDot*>(dot));
    auto* line = dynamic_cast<CKLGPGrid*>(e);
    std::vector<Row> out = rowsOf(line->getVerGrid());
    const std::vector<Row> hor = rowsOf(line->getHorGrid());
    out.insert(out.end(), hor.begin(), hor.end());
    return out;
}

size_t piecesOf(CKElement* e)
{
    if (auto* dot = dynamic_cast<CKGridDot*>(e))
        return dot->getPieceCount();
    return dynamic_cast<CKLGPGrid*>(e)->getPieceCount();
}

// A dot grid of 10 x 10 mm, dots `pitch` apart on rows 1 mm apart from the
// centre (132 rows and dots at pitch 1), generated.
CKElement* dotPlate(double pitch)
{
    auto* g = new CKGridDot;
    g->m_dGridWidth = g->m_dGridHeight = 10.0;
    g->m_dGridSize = 0.5;
    g->m_dRowDistance = 1.0;
    g->m_dColDistance = pitch;
    g->m_iDotDirection = 1;
    g->m_iLGPMode = 2;
    EXPECT_TRUE(g->generateDots(0));
    return g;
}

// A line grid of 10 x 10 mm, vertical lines `pitch` apart and horizontal
// ones 1 mm apart, generated.
CKElement* linePlate(double pitch)
{
    auto* g = new CKLGPGrid(1);
    g->m_dWidth = g->m_dHeight = 10.0;
    g->m_dVerDistance = pitch;
    EXPECT_TRUE(g->generate(0));
    return g;
}

std::vector<CString> boxes(const platform::DialogScript& script)
{
    std::vector<CString> out;
    for (const auto& e : script.shown())
        if (e.kind == platform::DialogKind::MessageBox)
            out.push_back(e.text);
    return out;
}

struct HistoryRig {
    CKNullOperationView view;
    CKDoc doc;
    CKRootCompound* root = doc.getRootCompound();

    CKElement* add(CKElement* grid)
    {
        root->addChildElement(grid);
        grid->syncParent(root);
        return grid;
    }
    // The grids' rows and dots the document and its history hold, as the
    // budget counts them.
    size_t documentPieces() { return tallyGeneration(root).pieces; }
    // An edit as the grid dialogs commit one: the new grid in the old one's
    // place, one step.
    void replace(CKElement* old, CKElement* with)
    {
        auto* add = new CKObList(1);
        add->AddTail(with);
        auto* del = new CKObList(1);
        del->AddTail(old);
        doc.executeOperation(new CKOpAddAndDelElement(&doc, &view, root, nullptr, add, del));
    }
    void remove(CKElement* e)
    {
        auto* del = new CKObList(1);
        del->AddTail(e);
        doc.executeOperation(new CKOpDeleteElements(&doc, &view, del));
    }
    CKElement* only() { return static_cast<CKElement*>(root->getChildElementList()->GetHead()); }
};

} // namespace

// Thirty-one edits of a plate, each a plate of its own pitch, with a budget
// of little more than one plate: after each the document holds the new
// plate, the history none of the old ones' rows (the thirty it keeps hold
// none), and undo of all thirty and redo of all thirty bring back each
// plate's rows exactly, the history never holding any. Dot and line grids
// alike.
TEST(LgpHistory, EditsOfAPlateHoldOnePlatesRowsAndUndoAndRedoBringTheSameRowsBack)
{
    const std::pair<const char*, std::function<CKElement*(double)>> kinds[] = {{"dot grid", dotPlate},
                                                                               {"line grid", linePlate}};
    for (const auto& [kind, plate] : kinds) {
        SCOPED_TRACE(kind);
        HistoryRig rig;
        CKElement* first = plate(1.0);
        const DocumentLimits limits(piecesOf(first) + 20, 1000000);
        rig.add(first);
        std::vector<std::vector<Row>> made{rowsOf(first)};
        std::vector<CKElement*> old;
        for (int i = 1; i <= CKDoc::HISTORY_LIMIT + 1; ++i) {
            CKElement* next = plate(1.0 + 0.01 * i);
            made.push_back(rowsOf(next));
            ASSERT_NE(made.back(), made[made.size() - 2]);
            old.push_back(rig.only());
            rig.replace(rig.only(), next);
            ASSERT_EQ(rig.only(), next);
            EXPECT_EQ(rig.documentPieces(), piecesOf(next));
            EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
            EXPECT_EQ(piecesOf(old.back()), 0u) << "edit " << i;
        }
        ASSERT_EQ(rig.doc.getUndoList().GetCount(), CKDoc::HISTORY_LIMIT);
        for (int i = CKDoc::HISTORY_LIMIT; i >= 1; --i) {
            rig.doc.undo();
            EXPECT_EQ(rowsOf(rig.only()), made[static_cast<size_t>(i)]) << "undo to " << i;
            EXPECT_EQ(rig.documentPieces(), piecesOf(rig.only()));
            EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
        }
        for (int i = 2; i <= CKDoc::HISTORY_LIMIT + 1; ++i) {
            rig.doc.redo();
            EXPECT_EQ(rowsOf(rig.only()), made[static_cast<size_t>(i)]) << "redo to " << i;
            EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
        }
        EXPECT_EQ(rig.doc.getModifyCount(), CKDoc::HISTORY_LIMIT + 1);
    }
}

// A vertical dot grid of runs clipped to a triangle, made with the display
// options' smallest ratio at 0.5 and then turned by 30 degrees: deleted, it
// holds no rows; after the ratio went to 0.9 its undo brings back the rows
// it had, which a generation now would not give.
TEST(LgpHistory, RowsComeBackAsTheyWereMadeWhateverChangedSince)
{
    HistoryRig rig;
    CKLGPDisplaySetting options;
    options.m_dMinRatio = 0.5;
    auto* grid = new CKGridDot;
    grid->setDisplaySetting(&options);
    grid->m_dGridWidth = 20.0;
    grid->m_dGridHeight = 10.0;
    grid->m_dGridSize = 1.5;
    grid->m_dRowDistance = 1.0;
    grid->m_dColDistance = 1.0;
    grid->m_iDotDirection = 1;
    grid->m_iLGPMode = 0;
    grid->m_bGridVert = 1;
    auto* triangle = new CKPath(0, 0);
    triangle->addSegment(new CKLineTo(20, 0));
    triangle->addSegment(new CKLineTo(3, 10));
    triangle->addSegment(new CKLineTo(0, 0));
    grid->setAreaEle(triangle);
    ASSERT_TRUE(grid->generateDots(0));
    CKTransformer turn;
    CKGridDot::buildRotation(30.0, CKPoint(5, 5), nullptr, turn);
    grid->transformTransformer(&turn);
    rig.add(grid);
    const std::vector<Row> made = rowsOf(grid);
    const size_t pieces = grid->getPieceCount();
    ASSERT_GT(pieces, 20u);

    rig.remove(grid);
    EXPECT_EQ(grid->getPieceCount(), 0u);
    EXPECT_TRUE(grid->rowsReleased());
    EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
    options.m_dMinRatio = 0.9;
    {
        std::unique_ptr<CKGridDot> now(grid->copyTo(nullptr));
        ASSERT_TRUE(now->generateDots(0));
        EXPECT_NE(rowsOf(now.get()), made) << "the change makes no difference to test";
    }
    rig.doc.undo();
    ASSERT_EQ(rig.only(), grid);
    EXPECT_FALSE(grid->rowsReleased());
    EXPECT_EQ(rowsOf(grid), made);
    rig.doc.redo();
    EXPECT_EQ(grid->getPieceCount(), 0u);
    rig.doc.undo();
    EXPECT_EQ(rowsOf(grid), made);
}

// A plate whose dots were edited by hand after its generation: deleted, the
// history keeps its rows and counts them, and undo gives the edited rows
// back. When a later step needs the room, the oldest step holding them is
// dropped (and the rows with it): the history and the document never pass
// the budget together.
TEST(LgpHistory, RowsEditedByHandStayInTheHistoryAndCountWithTheDocument)
{
    HistoryRig rig;
    auto* edited = static_cast<CKGridDot*>(dotPlate(1.0));
    (*edited->getRows())[0]->m_pLines[0]->markTime = 7;
    const std::vector<Row> made = rowsOf(edited);
    const size_t n = edited->getPieceCount();
    rig.add(dotPlate(1.0));
    rig.add(edited);
    const DocumentLimits limits(2 * n + n / 2, 1000000);

    rig.remove(edited);
    EXPECT_EQ(rowsOf(edited), made);
    EXPECT_EQ(rig.doc.getHistoryPieces(), n);
    EXPECT_EQ(rig.documentPieces(), n);
    rig.doc.undo();
    EXPECT_EQ(rowsOf(edited), made);
    EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
    rig.doc.redo();
    ASSERT_EQ(rig.doc.getHistoryPieces(), n);

    // A third plate has room beside the drawing's but not beside the
    // history's edited rows: the delete step goes, the step after it stays.
    rig.doc.executeOperation(new CKOperation(&rig.doc, &rig.view));
    ASSERT_EQ(rig.doc.getUndoList().GetCount(), 2);
    auto* list = new CKObList(1);
    list->AddTail(dotPlate(1.0));
    platform::DialogScript script;
    rig.doc.executeOperation(new CKOpAddElements(&rig.doc, &rig.view, rig.root, nullptr, list));
    EXPECT_TRUE(boxes(script).empty());
    EXPECT_EQ(rig.root->getChildElementList()->GetCount(), 2);
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), 2);
    EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
    EXPECT_EQ(rig.documentPieces(), 2 * n);
}

// Replacing a plate edited by hand where the new plate fits the document but
// not beside the edited rows its step would keep: refused with the budget's
// message naming the kept plate, before anything changes: the drawing, its
// rows, both lists and the modified mark stay as they were.
TEST(LgpHistory, AStepWhoseKeptRowsDoNotFitIsRefusedBeforeAnythingChanges)
{
    HistoryRig rig;
    auto* edited = static_cast<CKGridDot*>(dotPlate(1.0));
    (*edited->getRows())[3]->m_pLines[2]->markTime = 9;
    const std::vector<Row> made = rowsOf(edited);
    const size_t n = edited->getPieceCount();
    rig.add(edited);
    const DocumentLimits limits(2 * n - 1, 1000000);
    // A step to undo, so that the redo list holds one.
    rig.doc.executeOperation(new CKOperation(&rig.doc, &rig.view));
    rig.doc.executeOperation(new CKOperation(&rig.doc, &rig.view));
    rig.doc.undo();
    const int modified = rig.doc.getModifyCount();

    CKElement* with = dotPlate(1.0);
    platform::DialogScript script;
    rig.replace(edited, with);
    CString expected;
    expected.Format(L"Dot grid 10 x 10 mm, 1 x 1 cells kept for undo: more than the %zu rows and dots left of the "
                    L"document's %zu.",
                    n - 1, 2 * n - 1);
    EXPECT_EQ(boxes(script), std::vector<CString>{expected});
    EXPECT_EQ(rig.only(), edited);
    EXPECT_EQ(rig.root->getChildElementList()->GetCount(), 1);
    EXPECT_EQ(rowsOf(edited), made);
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), 1);
    EXPECT_EQ(rig.doc.getRedoList().GetCount(), 1);
    EXPECT_EQ(rig.doc.getModifyCount(), modified);
    EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
}
