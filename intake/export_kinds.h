// What the writers of foreign drawings (AI, G-code, DXF) carry of a drawing:
// its paths, and the paths held by every element made of a compound (groups,
// texts and numbering labels with their outlines, location frames,
// engraving areas), walked in place under their transformers. What is
// neither, pictures, marks and light-guide-plate grids, has no form in those
// files: the writers pass it over and whoever saves names it
// (collectLeftOut), so that nothing leaves a drawing without a word.
//
// Header only: the program, which loads the library at run time, asks the
// same question before it tells the operator.
#pragma once

#include <vector>

#include "shapecore/model/compound.h"
#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"

namespace export_kinds {

// A path, written as it is.
inline bool isPath(const CKElement* element)
{
    return element != nullptr && element->isElementType(CKElement::TYPE_PATH);
}

// The compound whose children a writer walks for the element: a group, a
// nested root or any kind made of one; null for a path or an element that
// holds no paths of its own.
inline CKCompound* heldPaths(CKElement* element)
{
    if (element == nullptr || isPath(element))
        return nullptr;
    return dynamic_cast<CKCompound*>(element);
}

// Appends to out, in tree order, every element under the list that the
// writers leave out.
inline void collectLeftOut(CObList* elements, std::vector<CKElement*>& out)
{
    if (elements == nullptr)
        return;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(elements->GetNext(pos));
        if (element == nullptr || isPath(element))
            continue;
        if (CKCompound* compound = heldPaths(element))
            collectLeftOut(compound->getChildElementList(), out);
        else
            out.push_back(element);
    }
}

} // namespace export_kinds
