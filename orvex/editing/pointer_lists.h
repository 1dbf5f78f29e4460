// Pointer lists: CKObList objects that hold elements an operation works on
// without owning them. A CKObList deletes what it holds, so such a list is
// always emptied before it goes.
#pragma once

class CKObList;
class CObList;

// A new list with the pointers of `list` in order (empty for null).
CKObList* copyPointerList(const CObList* list);
// Empties the list without deleting its elements, then deletes it (null:
// nothing).
void freePointerList(CKObList* list);
