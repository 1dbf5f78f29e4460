// Smoothing of paths and compounds: each plain path is handed to the
// smoothing bridge with the transformer it is drawn under, and the smoothed
// copies are collected in the caller's map.
#include "platform/collections.h"
#include "shapecore/kernel/element_bridges.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"
#include "shapecore/vectorize/fit_records.h"

#include "shapecore/kernel/smoothing_para.h"

// Packs the four settings into one GeoFitParams and smooths this path only. The result of
// geoSmoothPath is passed on unchanged, and CKCompound::smoothingWith relies on it to tell whether
// a child was smoothed.
bool CKPath::smoothingWith(double tolerance, int approxType, int sharpCorner, bool roundCorner, CMapPtrToPtr* map,
                           CKTransformer* t)
{
    const GeoFitParams params = geoSmoothingParams(tolerance, approxType, sharpCorner, roundCorner);
    // The handed-down transformer first, then the own one.
    CKTransformer scratch;
    // The returned pointer may refer to scratch, so scratch has to stay in scope until
    // geoSmoothPath has run.
    CKTransformer* effective = CKTransformer::getCombinedTransformer(t, m_pTransformer, scratch);
    return geoSmoothPath(this, params, map, effective);
}

// Walks the tree depth first and returns true when at least one path below was smoothed. A missing
// or empty child list gives false.
bool CKCompound::smoothingWith(double tolerance, int approxType, int sharpCorner, bool roundCorner, CMapPtrToPtr* map,
                               CKTransformer* t)
{
    if (m_pChildren == nullptr || m_pChildren->IsEmpty())
        return false;
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(t, m_pTransformer, scratch);
    // Only collects the results: the loop goes on after a success, so the later children are
    // smoothed too.
    bool any = false;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = static_cast<CKElement*>(m_pChildren->GetNext(pos));
        if (child == nullptr)
            continue;
        if (child->isElementType(TYPE_COMPOUND | TYPE_ROOT_COMPOUND)) {
            // The child gets combined, not t, and adds its own transformer to it. Passing t would
            // drop the transformer of this compound for everything below.
            if (static_cast<CKCompound*>(child)->smoothingWith(tolerance, approxType, sharpCorner, roundCorner, map,
                                                                combined))
                any = true;
        } else if (child->getElementType() == TYPE_PATH) {
            if (static_cast<CKPath*>(child)->smoothingWith(tolerance, approxType, sharpCorner, roundCorner, map,
                                                            combined))
                any = true;
        }
    }
    return any;
}

// Without settings nothing is smoothed and the map stays untouched.
bool CKPath::smoothing(CKSmoothingPara* para, CMapPtrToPtr* map, CKTransformer* t)
{
    if (para == nullptr)
        return false;
    return smoothingWith(para->getTolerance(), para->getApproxType(), para->getSharpCorner(), para->getRoundCorner(),
                         map, t);
}

// The settings are read once here and go down the tree as plain values.
bool CKCompound::smoothing(CKSmoothingPara* para, CMapPtrToPtr* map, CKTransformer* t)
{
    if (para == nullptr)
        return false;
    return smoothingWith(para->getTolerance(), para->getApproxType(), para->getSharpCorner(), para->getRoundCorner(),
                         map, t);
}
