/*
 * Copies a compound's graphic children and transformer into another compound; children that are
 * null or not graphic are passed over.
 */
#include "orvex/document/element_copy.h"

#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"

void copyGraphicChildren(const CKCompound& from, CKCompound& to)
{
    if (CKObList* children = from.getChildElementList()) {
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            auto* child = static_cast<CKElement*>(children->GetNext(pos));
            if (child != nullptr && child->isGraphicElement())
                if (CKElement* twin = child->duplicate())
                    to.addChildElement(twin);
        }
    }
    // Without a transformer in the source, whatever `to` already has stays as it is.
    if (from.getTransformer() != nullptr)
        to.setTransformer(*from.getTransformer());
    to.syncParent(from.getParent());
}
