#include "intake/dxf_finish.h"

#include <vector>

#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

// The paths of the compound in order, those of nested compounds (inserted
// blocks) where the compound stands.
void collectPaths(CKCompound* compound, std::vector<CKPath*>& paths)
{
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return;
    POSITION pos = children->GetHeadPosition();
    while (pos != nullptr) {
        auto* element = static_cast<CKElement*>(children->GetNext(pos));
        if (element == nullptr)
            continue;
        if (element->isElementType(CKElement::TYPE_PATH))
            paths.push_back(static_cast<CKPath*>(element));
        else if (auto* inner = dynamic_cast<CKCompound*>(element))
            collectPaths(inner, paths);
    }
}

} // namespace

void dxfApplyMarks(CKCompound* drawing, CKObList& marks)
{
    if (drawing->getChildElementList() == nullptr || marks.IsEmpty())
        return;
    // The paths as they stand before any tick is added: a tick is never
    // offered a later mark.
    std::vector<CKPath*> paths;
    collectPaths(drawing, paths);
    POSITION pos = marks.GetHeadPosition();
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
