/*
 * Walks a tree of elements recursively and puts each leaf, with the transformer gathered on the
 * way down, into a fresh one-child compound, filed in the list a callback picks. The compounds
 * belong to this object while the elements inside are only borrowed, so destruction empties each
 * compound before deleting it. elementOf leads from a compound in a list back to its borrowed
 * element.
 */
#include "orvex/armctl/element_wrappers.h"

#include "orvex/document/element_types.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/transformer.h"

namespace {

using namespace element_types;
} // namespace

CKElementWrappers::~CKElementWrappers()
{
    for (std::vector<CKCompound*>& list : m_lists) {
        for (CKCompound* wrapper : list) {
            // Takes the element back out so that only the wrapper goes.
            if (CKObList* held = wrapper->removeAllChildElements()) {
                held->RemoveAll();
                delete held;
            }
            delete wrapper;
        }
    }
}

void CKElementWrappers::split(CKObList* elements, CKTransformer* t, const std::function<int(CKElement*)>& listOf)
{
    if (elements == nullptr)
        return;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(elements->GetNext(pos));
        if (e == nullptr)
            continue;
        auto* compound = dynamic_cast<CKCompound*>(e);
        if (compound != nullptr && e->isElementType(TYPE_COMPOUND) && !e->isElementType(TYPE_TEXT)) {
            CKTransformer scratch;
            // The scratch transformer lives in this frame, so a result kept in it stays valid
            // until the recursive call below returns.
            CKTransformer* combined = CKTransformer::getCombinedTransformer(compound->getTransformer(), t, scratch);
            split(compound->getChildElementList(), combined, listOf);
            continue;
        }
        auto* wrapper = new CKCompound();
        if (t != nullptr)
            wrapper->setTransformer(*t);
        wrapper->addChildElement(e);
        // listOf must answer an index from 0 to one less than the list count given to the
        // constructor, as the subscript is not checked.
        m_lists[static_cast<size_t>(listOf(e))].push_back(wrapper);
    }
}

CKElement* CKElementWrappers::elementOf(CKCompound* wrapper)
{
    CKObList* children = wrapper->getChildElementList();
    return children != nullptr && !children->IsEmpty() ? static_cast<CKElement*>(children->GetHead()) : nullptr;
}
