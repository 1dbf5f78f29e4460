// The containers of the element tree.
//
// CKObList owns its elements: destroying it (or DeleteAll) deletes every
// element through its virtual destructor. Its copy constructor makes a second
// list holding the same element pointers; such a copy must be emptied with
// RemoveAll before it is destroyed, or the elements would be deleted twice.
//
// CKPtrList holds untyped pointers and frees them as raw memory (no
// destructor runs) when it is destroyed; its items must come from plain
// single-object `new` (or ::operator new) of types whose destructor does
// nothing. Lists of pool entries must be emptied with RemoveAll instead.
#pragma once

#include "platform/collections.h"
#include "shapecore/model/textable.h"

class CArchive;

class CKObList : public CObList, public IKTextable {
    DECLARE_SERIAL(CKObList)
public:
    // Lists read from text may nest (compounds in compounds); deeper nesting
    // than this is refused as damaged text instead of exhausting the stack.
    static constexpr int MAX_TEXT_NESTING = 1000;

    explicit CKObList(int blockSize = 10);
    // A new list (block size 10) sharing the other's element pointers.
    CKObList(const CKObList& other);
    CKObList& operator=(const CKObList&) = delete;
    // DeleteAll, then the list itself.
    ~CKObList() override;

    // Deletes every non-null element, then empties the list.
    void DeleteAll();
    // Inserts obj before the first element e with compare(obj, e) <= 0 (so
    // before equal ones), or at the tail; returns the new position.
    POSITION InsertSort(CObject* obj, int (*compare)(CObject*, CObject*));
    // Deletes and removes every non-null entry that is not a T; answers how
    // many went. Owners whose list may only hold one kind (a path's
    // segments, a compound's children) call it after reading a list, since
    // a list's text may name any class the factory knows.
    template <class T>
    INT_PTR DeleteIfNot()
    {
        INT_PTR removed = 0;
        POSITION pos = GetHeadPosition();
        while (pos != nullptr) {
            const POSITION current = pos;
            CObject* object = GetNext(pos);
            if (object != nullptr && dynamic_cast<T*>(object) == nullptr) {
                RemoveAt(current);
                delete object;
                ++removed;
            }
        }
        return removed;
    }

    // The framework's object-list form: the count, then each element as an
    // object with its class tag. Loading appends; an entry that refers back
    // to an object read before is refused (CArchiveException badIndex), since
    // the list would then own it twice.
    void Serialize(CArchive& ar) override;

    // "CKObList(" then "e=" and each element's text form, separated by ",",
    // then ")". An element without a text form (a mark, for instance) is left
    // out. A null entry writes "******" and throws CKException "Failed in
    // CKObList::toText.".
    void writeText(IKTextFeeder* f) override;
    // Reads the text after the class name: each e=ClassName(...) becomes a
    // new element made by the factory and read by its own reader, appended
    // in order. Names the factory does not know are skipped with their
    // parenthesised text; so are the value types CKPoint, CKVector and CKRect
    // (they are no framework objects). The factory must answer every other
    // name with an object whose start is its CObject.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

private:
    int readElement(char* tok, IKTextFeeder* f, char* err, IKClassFactory* factory);
};

class CKPtrList : public CPtrList {
public:
    explicit CKPtrList(int blockSize = 10);
    // A new list (block size 10) holding the same pointers.
    CKPtrList(const CKPtrList& other);
    CKPtrList& operator=(const CKPtrList&) = delete;
    // DeleteAll, then the list itself.
    ~CKPtrList() override;

    // Frees every non-null pointer as raw memory, then empties the list.
    void DeleteAll();
    // Inserts p before the first item e with compare(p, e) <= 0, or at the
    // tail; returns the new position.
    POSITION InsertSort(void* p, int (*compare)(void*, void*));
};
