// A list of elements the view works on without owning them. A CKObList
// deletes what it holds when it goes; this one is emptied instead.
#pragma once

#include "shapecore/model/lists.h"

class CKBorrowedList : public CKObList {
public:
    CKBorrowedList() = default;
    ~CKBorrowedList() override { RemoveAll(); }
    CKBorrowedList(const CKBorrowedList&) = delete;
    CKBorrowedList& operator=(const CKBorrowedList&) = delete;
};
