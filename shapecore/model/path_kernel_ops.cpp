// Kernel-backed members of CKPath and CKCompound: the enclosure tests,
// spline interpolation, welding and difference. Each converts its elements into kernel regions
// through the element bridges, lets the kernel decide, and frees every
// kernel record before it returns. Each throws a CKException when the kernel
// is not set up, so that a missing start-up is never mistaken for an empty
// or a failed result.
#include <new>

#include "shapecore/kernel/element_bridges.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// Frees a bridge region when it goes out of scope.
struct RegionHolder {
    GeoRegion* region = nullptr;
    explicit RegionHolder(GeoRegion* r) : region(r) {}
    RegionHolder(const RegionHolder&) = delete;
    RegionHolder& operator=(const RegionHolder&) = delete;
    ~RegionHolder() { geoFreeRegionList(region); }
};

// The box of an element under t (its own transformer applied first).
CKRect boxUnder(CKElement* e, CKTransformer* t)
{
    CKRect box;
    e->updateBBox(box, t);
    return box;
}

// The relation of a child path under t to the region r (52: the child lies
// inside r), or a negative value when no region can be made or the test
// fails.
int classifyChild(CKPath* child, CKTransformer* t, GeoRegion* r)
{
    RegionHolder c(geoRegionFromElement(child, t, 0));
    if (c.region == nullptr)
        return -1;
    int16_t relation = GEO_APART;
    if (geoFailed(geoClassifyRegionPair(r, c.region, relation)))
        return -2;
    return relation;
}

} // namespace

int CKPath::checkEnclosed(CKPath* other)
{
    CKKelmBase::requireInitialized();
    if (other == nullptr || !isClosed() || !other->isClosed())
        return -1;
    const CKRect mine = getBBox();
    const CKRect theirs = other->getBBox();
    if (!mine.Contains(theirs) && !theirs.Contains(mine))
        return GEO_BOXES_OVERLAPPING;
    RegionHolder a(geoRegionFromElement(this, nullptr, 0));
    RegionHolder b(geoRegionFromElement(other, nullptr, 0));
    if (a.region == nullptr || b.region == nullptr)
        return -1;
    int16_t relation = GEO_APART;
    if (geoFailed(geoClassifyRegionPair(a.region, b.region, relation)))
        return -1;
    if (relation == GEO_FIRST_INSIDE || relation == GEO_SECOND_INSIDE)
        return relation;
    return GEO_BOXES_OVERLAPPING;
}

CKPath* CKPath::splineInterpolate(CKPoint* points, int n, CKVector& startTangent, CKVector& endTangent)
{
    CKKelmBase::requireInitialized();
    CKPath* path = nullptr;
    if (geoFailed(geoSplineInterpolate(n, points, startTangent, endTangent, path))) {
        delete path;
        return nullptr;
    }
    return path;
}

bool CKCompound::findEnclosedElements(CKPath* path, CKObList& out, CKTransformer* t, int mask)
{
    CKKelmBase::requireInitialized();
    if (m_pChildren == nullptr)
        return true;
    if (path == nullptr)
        return false;
    const CKRect p = path->getBBox();
    RegionHolder r(geoRegionFromElement(path, nullptr, 0));
    if (r.region == nullptr)
        return false;
    // The own transformer first, then the one handed down, as the children
    // are drawn.
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    const INT_PTR before = out.GetCount();
    bool result = true;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr && result;) {
        CKElement* child = dynamic_cast<CKElement*>(m_pChildren->GetNext(pos));
        if (child == nullptr || !child->isElementType(mask))
            continue;
        if (!p.Intersects(boxUnder(child, combined)))
            continue;
        if (child->isElementType(TYPE_PATH)) {
            CKPath* childPath = dynamic_cast<CKPath*>(child);
            if (childPath == nullptr)
                continue;
            const int relation = classifyChild(childPath, combined, r.region);
            if (relation == GEO_SECOND_INSIDE)
                out.AddTail(child);
            else if (relation == GEO_COINCIDENT || relation == GEO_CROSSING || relation == -2)
                result = false;
        } else if (child->isElementType(TYPE_COMPOUND)) {
            CKCompound* compound = dynamic_cast<CKCompound*>(child);
            if (compound == nullptr)
                continue;
            const int all = compound->checkAllEnclosed(p, r.region, combined, mask);
            if (all == 1)
                out.AddTail(child);
            else if (all < 0)
                result = false;
        }
    }
    if (!result) {
        // Only what this search added is taken back.
        while (out.GetCount() > before)
            out.RemoveTail();
    }
    return result;
}

int CKCompound::checkAllEnclosed(const CKRect& box, GeoRegion* region, CKTransformer* t, int mask)
{
    if (m_pChildren == nullptr)
        return 1;
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    int result = 1;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = dynamic_cast<CKElement*>(m_pChildren->GetNext(pos));
        if (child == nullptr || !child->isElementType(mask))
            continue;
        if (!box.Intersects(boxUnder(child, combined))) {
            result = 0;
            continue;
        }
        if (child->isElementType(TYPE_PATH)) {
            CKPath* childPath = dynamic_cast<CKPath*>(child);
            if (childPath == nullptr)
                continue;
            const int relation = classifyChild(childPath, combined, region);
            if (relation == GEO_COINCIDENT || relation == GEO_CROSSING || relation == -2)
                return -1;
            if (relation != GEO_SECOND_INSIDE)
                result = 0;
        } else if (child->isElementType(TYPE_COMPOUND)) {
            CKCompound* compound = dynamic_cast<CKCompound*>(child);
            if (compound == nullptr)
                continue;
            const int all = compound->checkAllEnclosed(box, region, combined, mask);
            if (all < 0)
                return -1;
            if (all == 0)
                result = 0;
        }
    }
    return result;
}

CKCompound* CKCompound::doWelding(CKObList& list, CKTransformer* t, int colour)
{
    CKKelmBase::requireInitialized();
    try {
        return geoDoWelding(&list, t, colour);
    } catch (...) {
        return nullptr;
    }
}

CKCompound* CKCompound::doDiff(CKObList& a, CKTransformer* ta, CKObList& b, CKTransformer* tb, int colour)
{
    CKKelmBase::requireInitialized();
    try {
        return geoDoDiff(&a, ta, &b, tb, colour);
    } catch (...) {
        return nullptr;
    }
}
