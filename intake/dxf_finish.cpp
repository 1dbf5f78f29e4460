#include "intake/dxf_finish.h"

#include <vector>

#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

void dxfApplyMarks(CKCompound* drawing, CKObList& marks)
{
    CKObList* children = drawing->getChildElementList();
    if (children == nullptr || marks.IsEmpty())
        return;
    // The paths as they stand before any tick is added: a tick is never
    // offered a later mark.
    std::vector<CKPath*> paths;
    POSITION pos = children->GetHeadPosition();
    while (pos != nullptr) {
        auto* element = static_cast<CKElement*>(children->GetNext(pos));
        if (element != nullptr && element->isElementType(CKElement::TYPE_PATH))
            paths.push_back(static_cast<CKPath*>(element));
    }
    pos = marks.GetHeadPosition();
    while (pos != nullptr) {
        auto* mark = dynamic_cast<CKMark*>(marks.GetNext(pos));
        if (mark == nullptr)
            continue;
        for (CKPath* path : paths) {
            CKPath* tick = path->applyMark(mark);
            if (tick == nullptr)
                continue;
            tick->setColorIndex(mark->getColorIndex());
            tick->setParent(drawing);
            drawing->addChildElement(tick);
            break;
        }
    }
}
