// What the cutting-order tools share: the machine's start corner and work
// area they start from, the ordering values with their safe defaults, the
// containment groups of one level (whatever lies inside another element is
// cut before it) and the transformer arithmetic of the walks.
#pragma once

#include <memory>
#include <vector>

#include "orvex/settings/default_work_area.h"
#include "platform/collections.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CKCompound;
class CKElement;
class CKObList;
class CKOrderPara;
class CKSetting;

// The start corner of the current device (0 origin, 1 maximum X, 2 maximum
// Y, 3 both, 4 custom start point) and its work area.
struct CKOrderStart {
    int corner = 0;
    CKRect workArea = noDeviceWorkArea();

    // (0, 0), (W, 0), (0, H), (W, H) or (W / 2, H / 2) for corners 0 to 4,
    // W and H being the work area's right and bottom edges; (0, 0) for any
    // other value.
    CKPoint startPoint() const;
};

// The current device's start corner and work area; the defaults without
// settings or device.
CKOrderStart orderStartOf(CKSetting* setting);

// The values of the orderings, taken from CKOrderPara. Lengths at or below
// 0, or not numbers, would make the bands and windows stand still: they read
// as the default 10 mm.
struct CKOrderValues {
    int orderType = 0;
    double rowHeight = 10.0;
    double colWidth = 10.0;
    double radius = 10.0;
    bool optimizePathStart = false;
    bool orderAll = false;
    bool autoOrder = true;

    static double safeLength(double value);
    static CKOrderValues of(const CKOrderPara& para);
    // The settings' parameters; the defaults without settings.
    static CKOrderValues of(CKSetting* setting);
};

// A temporary group made by the containment grouping: a compound that holds
// elements without owning them. The deleter empties it first.
struct CKGroupDeleter {
    void operator()(CKCompound* group) const;
};
using CKGroupPtr = std::unique_ptr<CKCompound, CKGroupDeleter>;

// The containment groups of one level: constructing it moves every child of
// the compound that another child contains into the group of its container
// (CKCompound::pushDownGrandChildren). Groups not taken are freed (without
// their elements) with the object.
class CKContainmentGroups {
public:
    explicit CKContainmentGroups(CKCompound* level);
    ~CKContainmentGroups();
    CKContainmentGroups(const CKContainmentGroups&) = delete;
    CKContainmentGroups& operator=(const CKContainmentGroups&) = delete;

    bool has(CKElement* element) const;
    // The element's group, out of the map; null when it has none.
    CKGroupPtr take(CKElement* element);
    // Hands the group of `from` over to `to` (a re-started copy of from).
    void moveKey(CKElement* from, CKElement* to);

private:
    CMapPtrToPtr m_Groups;
};

// A temporary compound holding the pointers of a child list (or of a
// vector), for grouping without touching the list's owner.
CKGroupPtr makeGroupOf(const CObList* children);
CKGroupPtr makeGroupOf(const std::vector<CKElement*>& elements);

// The non-null children of a compound, in order.
std::vector<CKElement*> childrenOf(const CKCompound* compound);

// A transformer that maps the points of an element's own coordinates into
// the coordinates of the level above: the element's own transformer first,
// then the level's (either may be absent). Keeps its storage, so that the
// result may point into it.
class CKLevelTransformer {
public:
    CKLevelTransformer(CKTransformer* own, CKTransformer* level)
    {
        m_pResult = CKTransformer::getCombinedTransformer(own, level, m_Store);
    }
    CKLevelTransformer(const CKLevelTransformer&) = delete;
    CKLevelTransformer& operator=(const CKLevelTransformer&) = delete;
    CKTransformer* get() const { return m_pResult; }

private:
    CKTransformer m_Store;
    CKTransformer* m_pResult;
};

// p mapped by t (unchanged without t).
CKPoint mapPoint(const CKPoint& p, const CKTransformer* t);
// p mapped back by the inverse of t; p itself without t or when t cannot be
// inverted.
CKPoint unmapPoint(const CKPoint& p, const CKTransformer* t);
