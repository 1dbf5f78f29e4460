// Shared pieces of the cutting-order tools (see order_support.h).
#include "orvex/layers/order_support.h"

#include <cmath>

#include "orvex/settings/device.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"

// Right and bottom serve as width and height; left and top are not read, so the area is taken to
// begin at the origin. With right 1300 and bottom 900, corner 3 gives (1300, 900) and corner 4
// gives (650, 450).
CKPoint CKOrderStart::startPoint() const
{
    const double w = workArea.right, h = workArea.bottom;
    switch (corner) {
    case 1:
        return CKPoint(w, 0.0);
    case 2:
        return CKPoint(0.0, h);
    case 3:
        return CKPoint(w, h);
    case 4:
        return CKPoint(w / 2.0, h / 2.0);
    default:
        return CKPoint(0.0, 0.0);
    }
}

CKOrderStart orderStartOf(CKSetting* setting)
{
    CKOrderStart start;
    if (setting == nullptr)
        return start;
    // The two values fall back separately: settings without a current device still give their work
    // area, while the corner stays 0.
    start.workArea = setting->getWorkArea();
    if (const CKDevice* device = setting->getCurrentDevice())
        start.corner = device->getStartPositionType();
    return start;
}

double CKOrderValues::safeLength(double value)
{
    // Infinity would pass the test against 0, hence isfinite; NaN fails both. So 0, -3 and
    // infinity read as 10, while 0.001 is kept.
    return std::isfinite(value) && value > 0.0 ? value : 10.0;
}

CKOrderValues CKOrderValues::of(const CKOrderPara& para)
{
    CKOrderValues v;
    v.orderType = para.m_iOrderType;
    v.rowHeight = safeLength(para.m_dRowHeight);
    v.colWidth = safeLength(para.m_dColWidth);
    v.radius = safeLength(para.m_dRadius);
    v.optimizePathStart = para.m_bOptimizePathStart;
    v.orderAll = para.m_bOrderAll;
    v.autoOrder = para.m_bAutoOrder;
    return v;
}

CKOrderValues CKOrderValues::of(CKSetting* setting)
{
    if (setting == nullptr)
        return CKOrderValues();
    return of(*setting->getOrderPara());
}

void CKGroupDeleter::operator()(CKCompound* group) const
{
    if (group == nullptr)
        return;
    // The pointers are dropped before the delete, so that the compound's destructor finds no
    // children to act on; they still belong to the drawing.
    if (CKObList* children = group->getChildElementList())
        children->RemoveAll();
    delete group;
}

CKContainmentGroups::CKContainmentGroups(CKCompound* level)
{
    if (level != nullptr)
        level->pushDownGrandChildren(m_Groups);
}

CKContainmentGroups::~CKContainmentGroups()
{
    POSITION pos = m_Groups.GetStartPosition();
    while (pos != nullptr) {
        void* key = nullptr;
        void* value = nullptr;
        m_Groups.GetNextAssoc(pos, key, value);
        // GetNextAssoc has moved pos on by now and the map holds plain pointers, so freeing the
        // value does not disturb the walk.
        CKGroupDeleter()(static_cast<CKCompound*>(value));
    }
    m_Groups.RemoveAll();
}

bool CKContainmentGroups::has(CKElement* element) const
{
    void* value = nullptr;
    return m_Groups.Lookup(element, value) != FALSE;
}

CKGroupPtr CKContainmentGroups::take(CKElement* element)
{
    void* value = nullptr;
    if (!m_Groups.Lookup(element, value))
        return CKGroupPtr();
    // The key goes before the pointer is handed out. Left in the map, the group would be deleted a
    // second time by the destructor.
    m_Groups.RemoveKey(element);
    return CKGroupPtr(static_cast<CKCompound*>(value));
}

void CKContainmentGroups::moveKey(CKElement* from, CKElement* to)
{
    void* value = nullptr;
    if (from == to || !m_Groups.Lookup(from, value))
        return;
    // `to` must have no group of its own yet: the assignment would replace that pointer, and
    // nothing here could free it afterwards.
    m_Groups.RemoveKey(from);
    m_Groups[to] = value;
}

CKGroupPtr makeGroupOf(const CObList* children)
{
    CKGroupPtr group(new CKCompound());
    if (children != nullptr) {
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            if (auto* e = static_cast<CKElement*>(children->GetNext(pos)))
                group->addChildElement(e);
        }
    }
    return group;
}

CKGroupPtr makeGroupOf(const std::vector<CKElement*>& elements)
{
    CKGroupPtr group(new CKCompound());
    for (CKElement* e : elements)
        group->addChildElement(e);
    return group;
}

std::vector<CKElement*> childrenOf(const CKCompound* compound)
{
    // Answers a snapshot, so a caller can change the compound's list while going through the
    // vector, as long as the elements stay alive.
    std::vector<CKElement*> out;
    const CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
    if (children == nullptr)
        return out;
    out.reserve(static_cast<size_t>(children->GetCount()));
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        if (auto* e = static_cast<CKElement*>(children->GetNext(pos)))
            out.push_back(e);
    }
    return out;
}

CKPoint mapPoint(const CKPoint& p, const CKTransformer* t)
{
    CKPoint q = p;
    if (t != nullptr)
        t->transform(q);
    return q;
}

CKPoint unmapPoint(const CKPoint& p, const CKTransformer* t)
{
    if (t == nullptr)
        return p;
    // Asking for the inverse throws when there is none. q lives inside the try, so the handler
    // still answers the untouched p.
    try {
        CKPoint q = p;
        t->getCounterTransformer().transform(q);
        return q;
    } catch (CKException&) {
        return p;
    }
}
