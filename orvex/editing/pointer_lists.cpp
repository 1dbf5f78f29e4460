/*
 * Copies a list's pointers into a new CKObList, and frees such a list by emptying it first so its
 * elements survive.
 */
#include "orvex/editing/pointer_lists.h"

#include "shapecore/model/lists.h"

CKObList* copyPointerList(const CObList* list)
{
    auto* copy = new CKObList(10);
    if (list != nullptr) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            copy->AddTail(const_cast<CObject*>(list->GetNext(pos)));
    }
    return copy;
}

void freePointerList(CKObList* list)
{
    if (list != nullptr)
        list->RemoveAll();
    delete list;
}
