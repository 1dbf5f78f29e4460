// The document's undo and redo history runs the operations: it executes a
// new one, keeps both lists bounded, and undoes and redoes them; after each
// step the document forgets the watched elements the step took out of its
// tree. It stands with the operation framework, so that the document holds
// its operations only as objects it owns and deletes.
//
// No step may leave the document holding more generated grids than its
// budget, which every open of the saved document would refuse: a step that
// would is taken back at once and the refusal shown (its opposite restores
// the drawing as it was), whatever made the grids (a paste, a batch copy, an
// undone delete, a redone paste, a tool).
#include "orvex/document/document.h"
#include "orvex/document/generation_budget.h"
#include "orvex/editing/operation.h"
#include "platform/message_box.h"
#include "shapecore/model/root_compound.h"

namespace {

// Appends to the list and drops its oldest entry (deleting it) beyond the
// history's bound.
void appendBounded(CKObList& list, CKOperation* op)
{
    list.AddTail(op);
    if (list.GetCount() > CKDoc::HISTORY_LIMIT)
        delete list.RemoveHead();
}

void showRefusal(const CString& refusal)
{
    AfxMessageBox(refusal.GetString(), MB_OK | MB_ICONWARNING);
}

} // namespace

void CKDoc::executeOperation(CKOperation* op)
{
    if (op == nullptr)
        return;
    const CKGenerationTally before = tallyGeneration(findRootCompound());
    ++m_nHistorySteps;
    op->execute();
    const CKGenerationTally after = tallyGeneration(findRootCompound());
    if (before.refuses(after)) {
        // Nothing changed for the history: the redo list stays valid.
        op->undo();
        delete op;
        forgetDetachedWatches();
        showRefusal(after.refusal);
        return;
    }
    m_RedoList.DeleteAll();
    appendBounded(m_UndoList, op);
    // Undoing past the saved state and then changing anew leaves a drawing
    // that differs from the saved one whatever the count says: the counter
    // turns positive before it counts the new change.
    if (m_nModifyCount < 0)
        m_nModifyCount = -m_nModifyCount;
    ++m_nModifyCount;
    forgetDetachedWatches();
}

void CKDoc::undo()
{
    if (m_UndoList.IsEmpty())
        return;
    auto* op = static_cast<CKOperation*>(m_UndoList.GetTail());
    const CKGenerationTally before = tallyGeneration(findRootCompound());
    ++m_nHistorySteps;
    op->undo();
    const CKGenerationTally after = tallyGeneration(findRootCompound());
    if (before.refuses(after)) {
        op->redo();
        forgetDetachedWatches();
        showRefusal(after.refusal);
        return;
    }
    m_UndoList.RemoveTail();
    appendBounded(m_RedoList, op);
    --m_nModifyCount;
    forgetDetachedWatches();
}

void CKDoc::redo()
{
    if (m_RedoList.IsEmpty())
        return;
    auto* op = static_cast<CKOperation*>(m_RedoList.GetTail());
    const CKGenerationTally before = tallyGeneration(findRootCompound());
    ++m_nHistorySteps;
    op->redo();
    const CKGenerationTally after = tallyGeneration(findRootCompound());
    if (before.refuses(after)) {
        op->undo();
        forgetDetachedWatches();
        showRefusal(after.refusal);
        return;
    }
    m_RedoList.RemoveTail();
    appendBounded(m_UndoList, op);
    ++m_nModifyCount;
    forgetDetachedWatches();
}
