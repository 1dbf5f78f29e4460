/*
 * Swaps bitmaps for processed copies and moves the insets of a bitmap out to the root, both as
 * undoable steps. The first operation builds its copies once, in execute, and records old and new
 * as pairs; undo and redo only exchange the two sides of each pair. The second notes the insets
 * and their parents in its constructor, and execute and redo share one release routine that saves
 * the transformers undo puts back. The inherited m_iState tells which side of a swap is in the
 * drawing, so it must be set after each step for the destructor to delete the right bitmaps.
 */
#include "orvex/editing/bitmap_operations.h"

#include <unordered_set>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/editing/child_places.h"
#include "orvex/editing/operation_view.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpChangeBMP, CKOperation)
IMPLEMENT_DYNAMIC(CKOpDivideBmp, CKOperation)

// ------------------------------------------------------------ CKOpChangeBMP

CKOpChangeBMP::CKOpChangeBMP(CKDoc* doc, IKOperationView* view, const CObList* elements, int kind)
    : CKOperation(doc, view), m_pElements(new CKObList), m_iKind(kind)
{
    if (elements != nullptr) {
        // The pointers are copied because execute empties the document's selection, which may be
        // the very list passed in here.
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;)
            m_pElements->AddTail(const_cast<CObject*>(elements->GetNext(pos)));
    }
}

CKOpChangeBMP::~CKOpChangeBMP()
{
    // Emptying the list first keeps its deletion away from the elements, which belong to the
    // drawing or to m_Replacements.
    m_pElements->RemoveAll();
    delete m_pElements;
    // An operation that was never executed has no pairs, so nothing is deleted whatever the state
    // says.
    const bool done = m_iState == STATE_DONE || m_iState == STATE_REDONE;
    for (auto& [old, copy] : m_Replacements)
        delete (done ? old : copy);
}

void CKOpChangeBMP::emptySelection()
{
    if (m_pDoc == nullptr)
        return;
    // The selection is emptied without resetting its pending transformer.
    const CKTransformer pending = *m_pDoc->getSelectTransformer();
    // The transformer has to be copied by value before this call and written back after it; a kept
    // pointer would only show what the clearing left there.
    m_pDoc->clearSelection();
    *m_pDoc->getSelectTransformer() = pending;
}

void CKOpChangeBMP::execute()
{
    // A bitmap listed twice is processed once. A second pass would try to replace a bitmap that
    // has already left its parent.
    std::unordered_set<const CObject*> seen;
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        auto* bitmap = dynamic_cast<CKBitmap*>(m_pElements->GetNext(pos));
        // A bitmap is replaced inside its own parent, whichever compound
        // that is; one without a parent is not in the drawing.
        auto* parent = bitmap != nullptr ? dynamic_cast<CKCompound*>(bitmap->getParent()) : nullptr;
        if (parent == nullptr || !seen.insert(bitmap).second)
            continue;
        // The work is done on a duplicate, so the original pixels stay untouched and undo needs no
        // reverse processing.
        CKBitmap* copy = bitmap->duplicate();
        switch (m_iKind) {
        case MIRROR_VERTICAL: copy->mirrorVertical(); break;
        case MIRROR_HORIZONTAL: copy->mirrorHorizontal(); break;
        case ROTATE_90: copy->rotate(90.0, 0); break;
        case ROTATE_MINUS_90: copy->rotate(-90.0, 0); break;
        case INVERT: copy->invert(); break;
        // An unknown kind still replaces the bitmap, by a plain duplicate.
        default: break;
        }
        // When the parent does not accept the swap the copy is dropped at once. Only pairs really
        // exchanged are recorded, which is what undo, redo and the destructor count on.
        if (!parent->replaceChildElement(bitmap, copy)) {
            delete copy;
            continue;
        }
        // The parent link of the copy is needed later: undo finds the compound through
        // copy->getParent().
        copy->syncParent(parent);
        m_Replacements.emplace_back(bitmap, copy);
    }
    // The old bitmaps may still be selected although they have left the drawing, so the selection
    // is emptied before the copies go in.
    emptySelection();
    if (m_pDoc != nullptr) {
        for (auto& [old, copy] : m_Replacements)
            m_pDoc->addToSelection(copy);
    }
    refreshView();
    m_iState = STATE_DONE;
}

void CKOpChangeBMP::undo()
{
    for (auto& [old, copy] : m_Replacements) {
        if (auto* parent = dynamic_cast<CKCompound*>(copy->getParent()))
            parent->replaceChildElement(copy, old);
    }
    // The copies are out of the drawing now and must not stay selected, since the destructor
    // deletes them in this state.
    emptySelection();
    m_iState = STATE_UNDONE;
}

void CKOpChangeBMP::redo()
{
    for (auto& [old, copy] : m_Replacements) {
        // The compound is found through the old bitmap's own parent link, which therefore has to
        // survive its time outside the drawing.
        if (auto* parent = dynamic_cast<CKCompound*>(old->getParent()))
            parent->replaceChildElement(old, copy);
    }
    emptySelection();
    if (m_pDoc != nullptr) {
        for (auto& [old, copy] : m_Replacements)
            m_pDoc->addToSelection(copy);
    }
    m_iState = STATE_REDONE;
}

// ------------------------------------------------------------ CKOpDivideBmp

CKOpDivideBmp::CKOpDivideBmp(CKDoc* doc, IKOperationView* view, CKElement* bitmap)
    : CKOperation(doc, view), m_pBitmap(bitmap)
{
    if (auto* picture = dynamic_cast<CKBitmap*>(bitmap)) {
        m_iOutSet = picture->getOutSet();
        if (CKObList* inset = picture->getInsertList()) {
            for (POSITION pos = inset->GetHeadPosition(); pos != nullptr;) {
                if (auto* element = dynamic_cast<CKElement*>(inset->GetNext(pos))) {
                    // Element and parent are pushed together, so index i means the same inset in
                    // both vectors; undo relies on that pairing.
                    m_Inset.push_back(element);
                    m_InsetParents.push_back(element->getParent());
                }
            }
        }
    }
}

CKOpDivideBmp::~CKOpDivideBmp() = default;

void CKOpDivideBmp::release()
{
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr;
    auto* picture = dynamic_cast<CKBitmap*>(m_pBitmap);
    if (root == nullptr || picture == nullptr)
        return;
    // Redo comes through here too, so the transformers saved by an earlier run are dropped before
    // new ones are recorded.
    m_Saved.clear();
    // The insets keep their place on the sheet: the bitmap's transformer
    // goes after their own.
    if (CKTransformer* own = picture->getTransformer()) {
        for (CKElement* element : m_Inset) {
            // Saving must come before the change, as undo restores this exact state instead of
            // multiplying by an inverse.
            m_Saved.save(element);
            element->transformTransformer(own);
        }
    }
    // The bitmap's list lets go of the insets before the root receives them, so no inset is held
    // by both.
    if (CKObList* inset = picture->getInsertList())
        inset->RemoveAll();
    for (CKElement* element : m_Inset) {
        element->setParent(root);
        root->addChildElement(element);
    }
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    if (m_pView != nullptr)
        m_pView->invalidate(true);
}

void CKOpDivideBmp::execute()
{
    release();
    m_iState = STATE_DONE;
}

void CKOpDivideBmp::undo()
{
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr;
    auto* picture = dynamic_cast<CKBitmap*>(m_pBitmap);
    // The same condition as in release: if that did nothing, there is nothing to take back here
    // either.
    if (root != nullptr && picture != nullptr) {
        std::unordered_set<const CKElement*> targets(m_Inset.begin(), m_Inset.end());
        // The former indexes are required by the call but not used, because the insets return to
        // the bitmap and not to places in the root.
        std::unordered_map<const CKElement*, int> removed;
        takeChildrenOut(root, targets, removed);
        m_Saved.restore();
        for (size_t i = 0; i < m_Inset.size(); ++i) {
            picture->addInsertElement(m_Inset[i]);
            // The recorded parent is set after the insertion, so it is the link that remains.
            m_Inset[i]->setParent(m_InsetParents[i]);
        }
        picture->setOutSet(m_iOutSet);
    }
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    if (m_pView != nullptr)
        m_pView->invalidate(true);
    m_iState = STATE_UNDONE;
}

void CKOpDivideBmp::redo()
{
    release();
    m_iState = STATE_REDONE;
}
