// Every way a light-guide-plate grid enters a document draws on the
// document's budget of rows and dots, as opening the saved document does:
// Paste, Batch Replicate, the grid commands' regeneration, an operation
// built elsewhere and the undo and redo of any of them are refused beyond it
// with the message an open would give, before a copy is made, and the
// drawing stays as it was; a document filled to its budget is saved and
// opens again. A budget of a few hundred rows and dots (set through its
// seam) stands for the machine's millions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lgp/lgp_budget_support.h"
#include "orvex/editing/operation.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "platform/dialog_hook.h"
#include "view/view_test_support.h"

namespace {

using platform::DialogKind;

constexpr UINT kCopy = 32994;
constexpr UINT kPaste = 32992;
constexpr UINT kBatchReplicate = 32795;
constexpr UINT kUndo = 57643;
constexpr UINT kRedo = 57644;
// The dot grid of 10 x 10 mm below: 11 rows of 11 dots.
constexpr size_t kGridPieces = 132;
const CString kGridName = L"Dot grid 10 x 10 mm, 1 x 1 cells";

void cmd(ViewRig& rig, UINT id)
{
    ASSERT_TRUE(rig.view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
}

int rootCount(ViewRig& rig)
{
    CKObList* list = rig.doc.getRootCompound()->getChildElementList();
    return list != nullptr ? static_cast<int>(list->GetCount()) : 0;
}

int undoCount(ViewRig& rig)
{
    return static_cast<int>(rig.doc.getUndoList().GetCount());
}

std::vector<CString> boxTexts(const platform::DialogScript& script)
{
    std::vector<CString> out;
    for (const auto& e : script.shown())
        if (e.kind == DialogKind::MessageBox)
            out.push_back(e.text);
    return out;
}

CString leftOf(size_t left, size_t limit)
{
    CString text;
    text.Format(L": more than the %llu rows and dots left of the document's %llu.",
                static_cast<unsigned long long>(left), static_cast<unsigned long long>(limit));
    return kGridName + text;
}

// A generated dot grid of 10 x 10 mm (0.5 mm dots 1 mm apart on rows 1 mm
// apart from the centre: 132 rows and dots), not in a document.
CKGridDot* newGrid()
{
    auto* g = new CKGridDot;
    g->m_dGridWidth = g->m_dGridHeight = 10.0;
    g->m_dGridSize = 0.5;
    g->m_dRowDistance = g->m_dColDistance = 1.0;
    g->m_iDotDirection = 1;
    g->m_iLGPMode = 2;
    EXPECT_TRUE(g->generateDots(0));
    return g;
}

CKGridDot* addGrid(ViewRig& rig)
{
    CKGridDot* g = newGrid();
    rig.doc.getRootCompound()->addChildElement(g);
    g->syncParent(rig.doc.getRootCompound());
    return g;
}

std::filesystem::path folder()
{
    const std::filesystem::path f = std::filesystem::path(std::getenv("ORVEX_HOME")) / "grid-budget";
    std::filesystem::create_directories(f);
    return f;
}

// Saves the document and opens the file in a new one: the number of its
// root's children, -1 when the open was refused (its message in `refusal`).
int saveAndReopen(CKDoc& doc, const char* name, CString& refusal)
{
    const std::wstring path = (folder() / name).wstring();
    EXPECT_TRUE(doc.writeCopy(CString(path.c_str())));
    platform::DialogScript script;
    CKDoc back;
    if (!back.OnOpenDocument(path.c_str())) {
        refusal = boxTexts(script).empty() ? CString() : boxTexts(script).back();
        return -1;
    }
    return static_cast<int>(back.getRootCompound()->getChildElementList()->GetCount());
}

// Batch Replicate's dialog answered with columns x rows and no gaps
// (grouping the selection first when asked).
void answerBatch(platform::DialogScript& script, int columns, int rows, bool groupFirst = false)
{
    CString c, r;
    c.Format(L"%d", columns);
    r.Format(L"%d", rows);
    script.answer(DialogKind::Modal, [=](platform::DialogRequest& req) {
        EXPECT_EQ(req.resourceId, 148u);
        req.model->click(1764);
        req.model->setCheck(1906, groupFirst ? 1 : 0);
        for (const auto& [id, text] :
             std::vector<std::pair<int, CString>>{{1035, c}, {1038, r}, {1037, L"0"}, {1040, L"0"}})
            req.model->typeText(id, text);
        req.model->click(IDOK);
        platform::DialogAnswer out;
        out.result = IDOK;
        return out;
    });
}

} // namespace

// A document holding one grid, Select All, Copy, Paste: one piece short of
// two grids the paste is refused (the message names the pasted grid and
// what the first one left) and nothing enters the document; with room for
// exactly two it goes in, and the document at its budget is saved and
// opens again. The same file is refused where the budget is one smaller,
// as the paste was.
TEST(ViewGridBudget, PasteBeyondTheBudgetIsRefusedAndADocumentAtItOpensAgain)
{
    const DocumentLimits limits(2 * kGridPieces - 1, 100000);
    ViewRig rig;
    addGrid(rig);
    rig.doc.selectAll(0xFFFF);
    cmd(rig, kCopy);
    {
        platform::DialogScript script;
        cmd(rig, kPaste);
        EXPECT_EQ(boxTexts(script), std::vector<CString>{leftOf(kGridPieces - 1, 2 * kGridPieces - 1)});
    }
    EXPECT_EQ(rootCount(rig), 1);
    EXPECT_EQ(undoCount(rig), 0);
    EXPECT_FALSE(rig.doc.IsModified());

    const DocumentLimits room(2 * kGridPieces, 100000);
    {
        platform::DialogScript script;
        cmd(rig, kPaste);
        EXPECT_TRUE(boxTexts(script).empty());
    }
    ASSERT_EQ(rootCount(rig), 2);
    EXPECT_EQ(undoCount(rig), 1);
    EXPECT_EQ(generationBudgetLeft(rig.doc.getRootCompound()).piecesLeft(), 0u);
    CString refusal;
    EXPECT_EQ(saveAndReopen(rig.doc, "at-budget.dru", refusal), 2) << refusal.ToUtf8();

    const DocumentLimits smaller(2 * kGridPieces - 1, 100000);
    EXPECT_EQ(saveAndReopen(rig.doc, "beyond.dru", refusal), -1);
    EXPECT_NE(refusal.Find(leftOf(kGridPieces - 1, 2 * kGridPieces - 1).TrimRight(L'.')), -1) << refusal.ToUtf8();
    CKView::clearClipboard();
}

// Batch Replicate copies a grid 2 x 2 (three copies) where the document has
// room for two more: refused at the third copy, nothing copied, nothing
// grouped though the dialog asked to group first, no step in the history
// and the document not modified; 3 x 1 fills the budget exactly.
TEST(ViewGridBudget, BatchReplicateBeyondTheBudgetIsRefusedBeforeACopyIsMade)
{
    const DocumentLimits limits(3 * kGridPieces, 100000);
    ViewRig rig;
    CKGridDot* grid = addGrid(rig);
    rig.doc.addToSelection(grid);
    {
        platform::DialogScript script;
        answerBatch(script, 2, 2, true);
        cmd(rig, kBatchReplicate);
        EXPECT_EQ(boxTexts(script), std::vector<CString>{leftOf(0, 3 * kGridPieces)});
    }
    EXPECT_EQ(rootCount(rig), 1);
    EXPECT_EQ(rig.doc.getRootCompound()->getChildElementList()->GetHead(), grid) << "the grid was grouped";
    EXPECT_EQ(undoCount(rig), 0);
    EXPECT_FALSE(rig.doc.IsModified());
    {
        platform::DialogScript script;
        answerBatch(script, 3, 1);
        cmd(rig, kBatchReplicate);
        EXPECT_TRUE(boxTexts(script).empty());
    }
    EXPECT_EQ(rootCount(rig), 3);
    EXPECT_EQ(generationBudgetLeft(rig.doc.getRootCompound()).piecesLeft(), 0u);
}

// Grids that reach the document by an operation built elsewhere (a tool's
// add) pass through the same budget: a step that would leave the document
// beyond it is taken back at once, shown, and nothing of the history
// changes (the redo list stays). Undo and redo of any step are held to it
// too: with a budget made smaller after two grids went in (as a test can),
// undoing their delete and redoing their paste are refused and the drawing
// stays as it was.
TEST(ViewGridBudget, EveryHistoryStepIsHeldToTheBudget)
{
    const DocumentLimits limits(2 * kGridPieces, 100000);
    ViewRig rig;
    addGrid(rig);
    // A change to undo, so that the redo list holds something.
    rig.doc.selectAll(0xFFFF);
    cmd(rig, kCopy);
    cmd(rig, kPaste);
    cmd(rig, kUndo);
    ASSERT_EQ(rig.doc.getRedoList().GetCount(), 1);
    {
        auto* list = new CKObList();
        list->AddTail(newGrid());
        list->AddTail(newGrid());
        platform::DialogScript script;
        rig.doc.executeOperation(
            new CKOpAddElements(&rig.doc, rig.view.get(), rig.doc.getRootCompound(), nullptr, list));
        EXPECT_EQ(boxTexts(script), std::vector<CString>{leftOf(0, 2 * kGridPieces)});
    }
    EXPECT_EQ(rootCount(rig), 1);
    EXPECT_EQ(rig.doc.getRedoList().GetCount(), 1);
    EXPECT_EQ(undoCount(rig), 0);

    // Redo the paste, delete both grids, then the budget shrinks.
    cmd(rig, kRedo);
    ASSERT_EQ(rootCount(rig), 2);
    rig.doc.selectAll(0xFFFF);
    rig.view->onDelete();
    ASSERT_EQ(rootCount(rig), 0);
    const DocumentLimits smaller(kGridPieces + 10, 100000);
    {
        platform::DialogScript script;
        cmd(rig, kUndo); // the delete: both grids would come back
        EXPECT_EQ(boxTexts(script), std::vector<CString>{leftOf(10, kGridPieces + 10)});
    }
    EXPECT_EQ(rootCount(rig), 0);
    EXPECT_EQ(undoCount(rig), 2);
    EXPECT_EQ(rig.doc.getRedoList().GetCount(), 0);
    // Back where both fit: undo the delete and the paste; then redoing the
    // paste in the smaller budget is refused.
    {
        const DocumentLimits room(2 * kGridPieces, 100000);
        cmd(rig, kUndo);
        cmd(rig, kUndo);
    }
    ASSERT_EQ(rootCount(rig), 1);
    {
        platform::DialogScript script;
        cmd(rig, kRedo);
        EXPECT_EQ(boxTexts(script), std::vector<CString>{leftOf(10, kGridPieces + 10)});
    }
    EXPECT_EQ(rootCount(rig), 1);
    EXPECT_EQ(rig.doc.getRedoList().GetCount(), 2);
    CKView::clearClipboard();
}

// A grid dialog's element regenerated for its commit draws on what the
// document's other grids leave (the element it replaces not counted): one
// that needs more is refused with the generation's message and the target
// stays; one that fits replaces it.
TEST(ViewGridBudget, ADialogsGridIsGeneratedFromWhatTheDocumentLeaves)
{
    const DocumentLimits limits(2 * kGridPieces + 20, 100000);
    ViewRig rig;
    addGrid(rig);
    CKGridDot* target = addGrid(rig);
    {
        // 12 x 10 mm: 11 rows of 13 dots, 154, where 152 are left.
        CKGridDot* working = target->copyTo(nullptr);
        working->m_dGridWidth = 12.0;
        platform::DialogScript script;
        EXPECT_FALSE(rig.view->applyLgpFill(target, working));
        EXPECT_EQ(boxTexts(script),
                  std::vector<CString>{L"Dot grid 12 x 10 mm, 1 x 1 cells: more than the 152 rows and dots left of "
                                       L"the document's 284."});
    }
    ASSERT_TRUE(rig.doc.isInTree(target));
    EXPECT_EQ(rootCount(rig), 2);
    EXPECT_EQ(undoCount(rig), 0);
    CKGridDot* working = target->copyTo(nullptr);
    working->m_dGridHeight = 12.0; // 13 rows of 11: 156 when the target is gone
    working->m_dGridWidth = 8.0;   // 13 rows of 9: 130
    EXPECT_TRUE(rig.view->applyLgpFill(target, working));
    EXPECT_EQ(rootCount(rig), 2);
    EXPECT_EQ(generationBudgetLeft(rig.doc.getRootCompound()).piecesUsed(), kGridPieces + 130);
}

// A grid dialog's commit: the grid it replaces lets go of its rows while the
// new one is built in its place. When the new one is refused the old one
// has all its rows again by the time the refusal is shown; when it goes in,
// the history holds the old one without rows, and undo brings them back.
TEST(ViewGridBudget, ADialogsCommitHoldsOneOfTheTwoGridsRowsAtATime)
{
    const DocumentLimits limits(2 * kGridPieces + 20, 100000);
    ViewRig rig;
    addGrid(rig);
    CKGridDot* target = addGrid(rig);
    const size_t made = target->getDotCount();
    {
        CKGridDot* working = target->copyTo(nullptr);
        working->m_dGridWidth = 12.0; // 154 where 152 are left
        platform::DialogScript script;
        size_t shownWith = 0;
        script.answer(DialogKind::MessageBox, [&](platform::DialogRequest&) {
            shownWith = target->getPieceCount();
            platform::DialogAnswer out;
            out.result = IDOK;
            return out;
        });
        EXPECT_FALSE(rig.view->applyLgpFill(target, working));
        EXPECT_EQ(boxTexts(script).size(), 1u);
        EXPECT_EQ(shownWith, kGridPieces);
    }
    ASSERT_TRUE(rig.doc.isInTree(target));
    EXPECT_EQ(static_cast<size_t>(target->getDotCount()), made);
    EXPECT_EQ(undoCount(rig), 0);

    CKGridDot* working = target->copyTo(nullptr);
    working->m_dGridWidth = 8.0;
    ASSERT_TRUE(rig.view->applyLgpFill(target, working));
    EXPECT_FALSE(rig.doc.isInTree(target));
    EXPECT_EQ(target->getPieceCount(), 0u);
    EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
    cmd(rig, kUndo);
    ASSERT_TRUE(rig.doc.isInTree(target));
    EXPECT_EQ(target->getPieceCount(), kGridPieces);
}
