// The elements of a job split into lists (by head, by pass): nested
// compounds are opened (texts stay whole), and each element goes into a new
// compound of its own that carries the element's combined transformer. The
// wrappers are freed with the split; the elements stay where they belong.
#pragma once

#include <functional>
#include <vector>

class CKCompound;
class CKElement;
class CKObList;
class CKTransformer;

class CKElementWrappers {
public:
    explicit CKElementWrappers(int lists) : m_lists(static_cast<size_t>(lists)) {}
    CKElementWrappers(const CKElementWrappers&) = delete;
    CKElementWrappers& operator=(const CKElementWrappers&) = delete;
    ~CKElementWrappers();

    // Wraps every element of the tree into the list `listOf` names.
    void split(CKObList* elements, CKTransformer* t, const std::function<int(CKElement*)>& listOf);
    std::vector<CKCompound*>& list(int i) { return m_lists[static_cast<size_t>(i)]; }
    // The element a wrapper holds.
    static CKElement* elementOf(CKCompound* wrapper);

private:
    std::vector<std::vector<CKCompound*>> m_lists;
};
