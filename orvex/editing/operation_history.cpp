// The document's undo and redo history runs the operations: it executes a
// new one, keeps both lists bounded, and undoes and redoes them; after each
// step the document forgets the watched elements the step took out of its
// tree. It stands with the operation framework, so that the document holds
// its operations only as objects it owns and deletes.
#include "orvex/document/document.h"
#include "orvex/editing/operation.h"

namespace {

// Appends to the list and drops its oldest entry (deleting it) beyond the
// history's bound.
void appendBounded(CKObList& list, CKOperation* op)
{
    list.AddTail(op);
    if (list.GetCount() > CKDoc::HISTORY_LIMIT)
        delete list.RemoveHead();
}

} // namespace

void CKDoc::executeOperation(CKOperation* op)
{
    if (op == nullptr)
        return;
    m_RedoList.DeleteAll();
    ++m_nHistorySteps;
    op->execute();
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
    auto* op = static_cast<CKOperation*>(m_UndoList.RemoveTail());
    ++m_nHistorySteps;
    op->undo();
    appendBounded(m_RedoList, op);
    --m_nModifyCount;
    forgetDetachedWatches();
}

void CKDoc::redo()
{
    if (m_RedoList.IsEmpty())
        return;
    auto* op = static_cast<CKOperation*>(m_RedoList.RemoveTail());
    ++m_nHistorySteps;
    op->redo();
    appendBounded(m_UndoList, op);
    ++m_nModifyCount;
    forgetDetachedWatches();
}
