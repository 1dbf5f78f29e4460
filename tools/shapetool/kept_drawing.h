// The drawing the tool keeps of a tree the import library returned, as the
// program keeps it: a copy of the root (which takes neither the root's name,
// colour nor source type) with the names of the nested compounds taken over.
#pragma once

#include <memory>

#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

namespace keptdrawing {

// A copy of a root compound leaves its name behind: the names of the nested
// compounds of a copied tree (inserted blocks) are taken over from the
// original, child by child.
inline void copyNames(CKCompound* original, CKCompound* copy)
{
    CKObList* from = original->getChildElementList();
    CKObList* to = copy->getChildElementList();
    if (from == nullptr || to == nullptr)
        return;
    for (POSITION a = from->GetHeadPosition(), b = to->GetHeadPosition(); a != nullptr && b != nullptr;) {
        CObject* source = from->GetNext(a);
        CObject* target = to->GetNext(b);
        if (source == nullptr || target == nullptr)
            continue;
        if (source->IsKindOf(RUNTIME_CLASS(CKRootCompound)) && target->IsKindOf(RUNTIME_CLASS(CKRootCompound)))
            static_cast<CKRootCompound*>(target)->setName(static_cast<CKRootCompound*>(source)->getName());
        if (source->IsKindOf(RUNTIME_CLASS(CKCompound)) && target->IsKindOf(RUNTIME_CLASS(CKCompound)))
            copyNames(static_cast<CKCompound*>(source), static_cast<CKCompound*>(target));
    }
}

// Whether the element's duplicate would be the element itself again: a
// path (of the segments the import library makes) with its own transformer
// only when it has segments, or a mark. A copy of anything else leaves
// something behind (a root's name, colour and source type, an empty
// compound's transformer and colour).
inline bool copiesToItself(CObject* element)
{
    const CRuntimeClass* kind = element->GetRuntimeClass();
    if (kind == RUNTIME_CLASS(CKPath)) {
        auto* path = static_cast<CKPath*>(element);
        return path->getTransformer() == nullptr || path->getSegmentCount() > 0;
    }
    return kind == RUNTIME_CLASS(CKMark);
}

// The drawing the program keeps of an imported tree: what the root's
// duplicate holds, with the names of the nested compounds taken over. The
// children that copy to themselves move into the kept root as they are, so
// a large drawing is neither copied nor freed twice; the others are copied
// as the program copies them. The imported root is destroyed.
inline CKRootCompound* keptDrawing(CKRootCompound* imported)
{
    std::unique_ptr<CKRootCompound> original(imported);
    auto kept = std::make_unique<CKRootCompound>();
    if (!original->isEmpty()) {
        std::unique_ptr<CKObList> children(original->removeAllChildElements());
        while (!children->IsEmpty()) {
            std::unique_ptr<CObject> child(children->RemoveHead());
            if (child == nullptr)
                continue;
            if (copiesToItself(child.get())) {
                kept->addChildElement(static_cast<CKElement*>(child.release()));
                continue;
            }
            if (!child->IsKindOf(RUNTIME_CLASS(CKElement)))
                continue;
            auto* element = static_cast<CKElement*>(child.get());
            CKElement* twin = element->duplicate();
            if (twin == nullptr)
                continue;
            kept->addChildElement(twin);
            if (element->IsKindOf(RUNTIME_CLASS(CKRootCompound)) && twin->IsKindOf(RUNTIME_CLASS(CKRootCompound)))
                static_cast<CKRootCompound*>(twin)->setName(static_cast<CKRootCompound*>(element)->getName());
            if (element->IsKindOf(RUNTIME_CLASS(CKCompound)) && twin->IsKindOf(RUNTIME_CLASS(CKCompound)))
                copyNames(static_cast<CKCompound*>(element), static_cast<CKCompound*>(twin));
        }
    }
    if (original->getTransformer() != nullptr)
        kept->setTransformer(*original->getTransformer());
    kept->syncParent(original->getParent());
    return kept.release();
}

} // namespace keptdrawing
