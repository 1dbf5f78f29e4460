// The document's undo and redo history runs the operations: it executes a
// new one, keeps both lists bounded, and undoes and redoes them; after each
// step the document forgets the watched elements the step took out of its
// tree. It stands with the operation framework, so that the document holds
// its operations only as objects it owns and deletes.
//
// An operation that refuses its work (it says why before it runs) is not
// executed: no step, no modified mark, the refusal shown.
//
// No step may leave the document holding more generated grids than its
// budget, which every open of the saved document would refuse: a step that
// would is taken back at once and the refusal shown (its opposite restores
// the drawing as it was), whatever made the grids (a paste, a batch copy, an
// undone delete, a redone paste, a tool).
//
// The history holds grids too: every step keeps what it took out of the
// drawing (the old grid of an edit, a deleted grid, an undone paste). Those
// grids let go of their rows and dots while the history holds them and
// build the same rows again when a step brings them back, so that thirty
// edits of a large plate hold one plate's rows, not thirty-one. Rows a grid
// cannot build again (read with it from a file) stay and count with the
// document's: the oldest steps holding such rows are dropped to keep both
// within the budget, and a step whose own rows do not fit beside the
// drawing's is refused before anything is let go of.
#include "orvex/document/document.h"
#include "orvex/document/generation_budget.h"
#include "orvex/editing/operation.h"
#include "platform/message_box.h"
#include "shapecore/model/root_compound.h"

#include <unordered_set>

namespace {

void showRefusal(const CString& refusal)
{
    AfxMessageBox(refusal.GetString(), MB_OK | MB_ICONWARNING);
}

// The rows and dots the grids of one step hold now.
size_t piecesHeld(const std::vector<IKGeneratedRows*>& grids)
{
    size_t n = 0;
    for (const IKGeneratedRows* rows : grids) {
        if (IKGeneratedRows::isAlive(rows))
            n += rows->heldPieces();
    }
    return n;
}

// Appends to the list and drops its oldest entry (through `drop`) beyond
// the history's bound.
template <class Drop>
void appendBounded(CKObList& list, CKOperation* op, Drop drop)
{
    list.AddTail(op);
    if (list.GetCount() > CKDoc::HISTORY_LIMIT)
        drop(static_cast<CKOperation*>(list.RemoveHead()));
}

} // namespace

size_t CKDoc::getHistoryPieces() const
{
    size_t n = 0;
    for (const auto& [op, grids] : m_HeldRows)
        n += piecesHeld(grids);
    return n;
}

void CKDoc::deleteHistoryStep(CKOperation* op)
{
    m_HeldRows.erase(op);
    delete op;
}

bool CKDoc::runHistoryStep(CKOperation* op, void (CKOperation::*run)(), void (CKOperation::*back)(), size_t& pieces)
{
    const CKGenerationTally before = tallyGeneration(findRootCompound());
    std::vector<IKGeneratedRows*> inBefore;
    collectGeneratedRows(findRootCompound(), inBefore);
    const size_t heldBefore = getHistoryPieces();
    ++m_nHistorySteps;
    (op->*run)();
    const CKGenerationTally after = tallyGeneration(findRootCompound());
    std::vector<IKGeneratedRows*> inAfter;
    collectGeneratedRows(findRootCompound(), inAfter);
    const std::unordered_set<IKGeneratedRows*> stayed(inAfter.begin(), inAfter.end());

    // The grids the step took out of the drawing: its operation holds them
    // now, and with them the rows they cannot let go of.
    std::vector<IKGeneratedRows*> out;
    std::vector<CKGenerationPart> kept;
    size_t keptPieces = 0;
    for (IKGeneratedRows* rows : inBefore) {
        if (stayed.count(rows) != 0 || !IKGeneratedRows::isAlive(rows))
            continue;
        out.push_back(rows);
        if (const size_t k = rows->keptPieces(); k > 0) {
            keptPieces += k;
            kept.push_back({rows->describeRows() + L" kept for undo", k, 0});
        }
    }
    CString refusal;
    if (before.refuses(after)) {
        refusal = after.refusal;
    } else {
        // Even with every other step dropped the step's own rows must fit
        // beside the drawing's, unless it holds no more than was held.
        const size_t least = after.pieces + keptPieces;
        if (least > CKGenerationBudget::documentPieceLimit() && least > before.pieces + heldBefore) {
            CKGenerationBudget budget = CKGenerationBudget::forDocument();
            budget.takePieces(after.pieces);
            refusal = takeGenerationParts(budget, kept);
        }
    }
    if (!refusal.IsEmpty()) {
        (op->*back)();
        forgetDetachedWatches();
        showRefusal(refusal);
        return false;
    }

    // Let go first, then build: the step never holds both at once.
    for (IKGeneratedRows* rows : out)
        rows->releaseRows();
    if (out.empty())
        m_HeldRows.erase(op);
    else
        m_HeldRows[op] = std::move(out);
    const std::unordered_set<IKGeneratedRows*> were(inBefore.begin(), inBefore.end());
    CString lost;
    for (IKGeneratedRows* rows : inAfter) {
        if (were.count(rows) == 0 && rows->rowsReleased() && !rows->restoreRows() && lost.IsEmpty())
            lost = rows->describeRows();
    }
    forgetDetachedWatches();
    pieces = after.pieces;
    if (!lost.IsEmpty())
        showRefusal(lost + L": its rows and dots did not come back whole.");
    return true;
}

void CKDoc::fitHistoryToBudget(const CKOperation* current, size_t documentPieces)
{
    const size_t limit = CKGenerationBudget::documentPieceLimit();
    auto heldBy = [&](const CKObList& list) {
        size_t n = 0;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            const CObject* op = list.GetNext(pos);
            const auto it = m_HeldRows.find(static_cast<const CKOperation*>(op));
            if (op != current && it != m_HeldRows.end())
                n += piecesHeld(it->second);
        }
        return n;
    };
    for (;;) {
        const size_t undoHeld = heldBy(m_UndoList);
        const size_t redoHeld = heldBy(m_RedoList);
        if (undoHeld + redoHeld == 0 || documentPieces + getHistoryPieces() <= limit)
            return;
        // The oldest step of a list that holds such rows (not the current
        // one, which is the tail of its list whenever another is there).
        CKObList& list = undoHeld > 0 ? m_UndoList : m_RedoList;
        deleteHistoryStep(static_cast<CKOperation*>(list.RemoveHead()));
    }
}

void CKDoc::executeOperation(CKOperation* op)
{
    if (op == nullptr)
        return;
    if (const CString why = op->refusal(); !why.IsEmpty()) {
        delete op;
        showRefusal(why);
        return;
    }
    size_t pieces = 0;
    if (!runHistoryStep(op, &CKOperation::execute, &CKOperation::undo, pieces)) {
        // Nothing changed for the history: the redo list stays valid.
        delete op;
        return;
    }
    auto drop = [this](CKOperation* old) { deleteHistoryStep(old); };
    while (!m_RedoList.IsEmpty())
        drop(static_cast<CKOperation*>(m_RedoList.RemoveHead()));
    appendBounded(m_UndoList, op, drop);
    // Undoing past the saved state and then changing anew leaves a drawing
    // that differs from the saved one whatever the count says: the counter
    // turns positive before it counts the new change.
    if (m_nModifyCount < 0)
        m_nModifyCount = -m_nModifyCount;
    ++m_nModifyCount;
    fitHistoryToBudget(op, pieces);
}

void CKDoc::undo()
{
    if (m_UndoList.IsEmpty())
        return;
    auto* op = static_cast<CKOperation*>(m_UndoList.GetTail());
    size_t pieces = 0;
    if (!runHistoryStep(op, &CKOperation::undo, &CKOperation::redo, pieces))
        return;
    m_UndoList.RemoveTail();
    appendBounded(m_RedoList, op, [this](CKOperation* old) { deleteHistoryStep(old); });
    --m_nModifyCount;
    fitHistoryToBudget(op, pieces);
}

void CKDoc::redo()
{
    if (m_RedoList.IsEmpty())
        return;
    auto* op = static_cast<CKOperation*>(m_RedoList.GetTail());
    size_t pieces = 0;
    if (!runHistoryStep(op, &CKOperation::redo, &CKOperation::undo, pieces))
        return;
    m_RedoList.RemoveTail();
    appendBounded(m_UndoList, op, [this](CKOperation* old) { deleteHistoryStep(old); });
    ++m_nModifyCount;
    fitHistoryToBudget(op, pieces);
}
