// Path starts and directions (see path_start.h).
#include "orvex/layers/path_start.h"

#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/layers/order_support.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpOptimizePathStart, CKOpModifyElements)

namespace {

using namespace element_types;
} // namespace

CKPath* turnPath(CKPath* path, CKPoint& p, CKTransformer* t, bool endOfClosed)
{
    // The path's nodes are in its own coordinates, so the position is brought down to them for the
    // choice, and the leaving point is mapped up again at the end.
    const CKPoint local = unmapPoint(p, t);
    CKPath* copy = nullptr;
    CKPoint leave;
    if (path->isClosed()) {
        copy = path->getPathWithNewStart(local);
        CKPath* left = copy != nullptr ? copy : path;
        leave = endOfClosed ? left->getEndPt() : left->getStartPt();
    } else if (local.distanceSqr(path->getStartPt()) > local.distanceSqr(path->getEndPt())) {
        copy = path->getReversePath();
        leave = copy != nullptr ? copy->getEndPt() : path->getStartPt();
    } else {
        leave = path->getEndPt();
    }
    p = mapPoint(leave, t);
    return copy;
}

// One position runs by reference through the whole recursion: where one element is left is where
// the next one is approached from.
void walkPathStarts(CKElement* element, CKPoint& p, CKTransformer* t0, const CKPathStartRecorder& record)
{
    if (element == nullptr)
        return;
    if (element->isElementType(CKElement::TYPE_PATH)) {
        auto* path = dynamic_cast<CKPath*>(element);
        if (path == nullptr)
            return;
        // The combined transformer may lie inside t, so t has to live until turnPath is done.
        CKLevelTransformer t(path->getTransformer(), t0);
        if (CKPath* copy = turnPath(path, p, t.get()))
            record(path, copy);
        return;
    }
    if (element->isElementType(TYPE_BITMAP | TYPE_ENGRAVE_AREA)) {
        const CKRect box = element->getBBox();
        p = CKPoint(box.right, box.bottom);
        return;
    }
    if (element->isElementType(CKElement::TYPE_COMPOUND | CKElement::TYPE_ROOT_COMPOUND)) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        if (compound == nullptr)
            return;
        CKLevelTransformer t(compound->getTransformer(), t0);
        for (CKElement* child : childrenOf(compound))
            walkPathStarts(child, p, t.get(), record);
    }
}

CKOpOptimizePathStart::CKOpOptimizePathStart(CKDoc* doc, IKOperationView* view, CKElement* element,
                                             CKTransformer* transformer)
    : CKOpModifyElements(doc, view, nullptr), m_pElement(element), m_pTransformer(transformer)
{
}

void CKOpOptimizePathStart::execute()
{
    CKPoint p(0.0, 0.0);
    walkPathStarts(m_pElement, p, m_pTransformer,
                   [this](CKPath* old, CKPath* replacement) { addReplacement(old, replacement); });
    // Replacements are gathered first and put in place after the walk, which therefore goes over
    // an unchanged tree. The selection is cleared next, since it could still point at replaced
    // paths.
    replaceOldByNew();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidateRoot();
    m_iState = STATE_DONE;
}
