// The operation framework: every change to a drawing is a CKOperation that
// its creator builds with everything it needs and hands to the document's
// history (CKDoc::executeOperation), which executes it once, owns it, and
// later undoes and redoes it.
//
// State and ownership: 0 created (what it would insert belongs to the
// operation, what it would remove to the drawing), 1 done and 3 redone
// (inserted elements belong to the drawing, removed ones to the operation),
// 2 undone (the reverse). Each destructor frees exactly what its state says
// it owns, so an operation may be deleted in any state.
//
// The history guarantees that undo runs on the drawing exactly as execute or
// redo left it, and redo on the drawing as undo left it; operations keep
// positions, parents and pointers across the calls and check nothing.
//
// The element-list operations here are the building blocks of the others:
//   CKOpAddElements       inserts a list of new elements into a compound;
//   CKOpDeleteElements    removes a list of elements from their parents;
//   CKOpAddAndDelElement  removes one list and inserts another.
// They refresh by the list rule: clear the selection, select what they
// inserted or restored, return the view to select mode and invalidate it.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/object.h"

class CKCompound;
class CKDoc;
class CKElement;
class CKObList;
class IKOperationView;

class CKOperation : public CObject {
    DECLARE_DYNAMIC(CKOperation)
public:
    static constexpr int STATE_NEW = 0;
    static constexpr int STATE_DONE = 1;
    static constexpr int STATE_UNDONE = 2;
    static constexpr int STATE_REDONE = 3;

    // Neither the document nor the view is owned; the view may be null.
    CKOperation(CKDoc* doc, IKOperationView* view);
    ~CKOperation() override = default;
    CKOperation(const CKOperation&) = delete;
    CKOperation& operator=(const CKOperation&) = delete;

    // Performs the change the first time; the base only sets state 1.
    virtual void execute();
    // Reverts it; the base only sets state 2.
    virtual void undo();
    // Performs it again after an undo; the base only sets state 3.
    virtual void redo();
    // Why execute would change nothing though its command asked for a
    // change (the work passes a limit, or a value it cannot work with),
    // told to the operator; empty when it works (the base). The history
    // asks first: a refused operation is not executed and leaves neither a
    // step nor a modified mark.
    virtual CString refusal() const;

    int getState() const { return m_iState; }
    CKDoc* getDocument() const { return m_pDoc; }
    IKOperationView* getView() const { return m_pView; }

protected:
    // The list refresh: clear the selection, select `selected` (may be null
    // or empty), back to select mode, invalidate the view with erasing.
    void refreshWithSelection(CKObList* selected);
    // The view refresh: attribute bar and repaint, selection untouched.
    void refreshView();

    CKDoc* m_pDoc;
    IKOperationView* m_pView;
    int m_iState = STATE_NEW;
};

class CKOpAddElements : public CKOperation {
    DECLARE_DYNAMIC(CKOpAddElements)
public:
    // Takes the list object (may be null) and sets every element's parent to
    // the compound at once. A pointer listed twice is kept once, so that the
    // list never deletes an element twice. `after` (null or not a child: the end) is the
    // child after which the elements go.
    CKOpAddElements(CKDoc* doc, IKOperationView* view, CKCompound* compound, CKElement* after, CKObList* elements);
    // In states 1 and 3 the elements belong to the drawing and stay; in 0
    // and 2 they are deleted with the list.
    ~CKOpAddElements() override;

    // Inserts the elements in list order after `after` (or at the end), then
    // the list refresh with them selected.
    void execute() override;
    // Takes each element out of the compound (not deleted), then the list
    // refresh with nothing selected.
    void undo() override;
    void redo() override;

    CKObList* getElements() const { return m_pElements; }
    CKCompound* getCompound() const { return m_pCompound; }

protected:
    void insert();

    CKObList* m_pElements;
    CKCompound* m_pCompound;
    CKElement* m_pAfter;
};

class CKOpDeleteElements : public CKOperation {
    DECLARE_DYNAMIC(CKOpDeleteElements)
public:
    // Takes the list object; the elements must be in the drawing with their
    // parents set. A null list is taken as an empty one; a pointer listed
    // twice is kept once.
    CKOpDeleteElements(CKDoc* doc, IKOperationView* view, CKObList* elements);
    // In states 0 and 2 the elements belong to the drawing and stay; in 1
    // and 3 they are deleted with the list.
    ~CKOpDeleteElements() override;

    // Each element with a parent is taken out of it (the element keeps its
    // parent pointer), then the list refresh with nothing selected.
    void execute() override;
    // Each element goes back into its parent right after the sibling it
    // followed when it was removed (first when it had none), so that the
    // drawing and cutting order come back as they were; the restored
    // elements are selected.
    void undo() override;
    void redo() override;

    CKObList* getElements() const { return m_pElements; }

protected:
    void remove();

    struct Removal {
        CKElement* element;
        CKCompound* parent;
        int index;  // among the parent's children before the removal
    };

    CKObList* m_pElements;
    // The elements the last execute or redo took out of their parents.
    std::vector<Removal> m_Removed;
};

class CKOpAddAndDelElement : public CKOperation {
    DECLARE_DYNAMIC(CKOpAddAndDelElement)
public:
    // A list holding at least one element makes a sub-operation that takes
    // it; an empty (or null) list makes none and stays with the caller.
    CKOpAddAndDelElement(CKDoc* doc, IKOperationView* view, CKCompound* compound, CKElement* after, CKObList* toAdd,
                         CKObList* toDelete);
    // Deletes both sub-operations, each freeing its elements by its state.
    ~CKOpAddAndDelElement() override;

    // Delete's execute, then add's; the added elements end up selected.
    void execute() override;
    // Delete's undo, then add's; nothing selected (the restored elements
    // when there is nothing added).
    void undo() override;
    // Add's redo, then delete's; nothing selected (the added elements when
    // there is nothing deleted).
    void redo() override;

    CKOpAddElements* getAddOperation() const { return m_pAdd; }
    CKOpDeleteElements* getDeleteOperation() const { return m_pDelete; }

protected:
    CKOpAddElements* m_pAdd = nullptr;
    CKOpDeleteElements* m_pDelete = nullptr;
};
