// The paths of a drawing as a job burns them: each path of the tree, in tree
// order, with its box under every transformer above it (its own, then each
// enclosing element's). The tests of the exports compare a drawing with
// what a written file gives back by these boxes.
#pragma once

#include <memory>
#include <vector>

#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace burned_paths {

inline void collect(CKElement* element, CKTransformer above, std::vector<CKRect>& boxes)
{
    CKTransformer here = above;
    if (element->getTransformer() != nullptr)
        CKTransformer::getCombinedTransformer(element->getTransformer(), &above, here);
    if (auto* path = dynamic_cast<CKPath*>(element)) {
        std::unique_ptr<CKPath> placed(path->duplicate());
        placed->removeTransformer();
        placed->transform(&here);
        boxes.push_back(placed->getBBox());
    } else if (auto* compound = dynamic_cast<CKCompound*>(element)) {
        if (CKObList* children = compound->getChildElementList())
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                collect(static_cast<CKElement*>(children->GetNext(pos)), here, boxes);
    }
}

// The boxes of the root's paths (the root's own transformer left out).
inline std::vector<CKRect> boxes(CKCompound* root)
{
    std::vector<CKRect> out;
    if (root != nullptr && root->getChildElementList() != nullptr)
        for (POSITION pos = root->getChildElementList()->GetHeadPosition(); pos != nullptr;)
            collect(static_cast<CKElement*>(root->getChildElementList()->GetNext(pos)), CKTransformer(), out);
    return out;
}

} // namespace burned_paths
