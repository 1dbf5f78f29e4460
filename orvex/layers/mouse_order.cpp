// Mouse-guided order (see mouse_order.h).
#include "orvex/layers/mouse_order.h"

#include <algorithm>
#include <memory>

#include "orvex/editing/operation_view.h"
#include "orvex/layers/order_support.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

// Bitmaps, groups, engraving areas and texts are hit by their box.
constexpr int BOX_HIT_KINDS = 0xAA;

bool interior(double t)
{
    return t > 0.0 && t < 1.0;
}

bool curveCrosses(const CKCurveTo& curve, const CKPoint& start, const CKPoint& a, const CKPoint& b)
{
    double tCurve[CKCurveTo::MAX_INTERSECTIONS];
    double tLine[CKCurveTo::MAX_INTERSECTIONS];
    CKPoint points[CKCurveTo::MAX_INTERSECTIONS];
    int count = 0, flag = 0;
    if (!curve.intersectLine(start, a, b, tCurve, tLine, points, count, 1e-8, flag) || flag == 7 || flag == 2)
        return false;
    for (int i = 0; i < count && i < CKCurveTo::MAX_INTERSECTIONS; ++i) {
        if (interior(tCurve[i]) && interior(tLine[i]))
            return true;
    }
    return false;
}

} // namespace

CKMouseOrder::CKMouseOrder(const CKTransformer& transformer, CKCompound* root, CKCompound** slot,
                           IKOperationView* view)
    : m_Transformer(transformer), m_pRoot(root), m_ppSlot(slot), m_pView(view)
{
}

CKMouseOrder::~CKMouseOrder()
{
    release();
}

void CKMouseOrder::release()
{
    if (m_pPicked != nullptr) {
        if (CKObList* children = m_pPicked->getChildElementList())
            children->RemoveAll();
        if (m_ppSlot != nullptr && *m_ppSlot == m_pPicked)
            *m_ppSlot = nullptr;
        delete m_pPicked;
        m_pPicked = nullptr;
    }
    m_Remaining.clear();
    m_Groups.clear();
    m_MemberOf.clear();
    m_Open.clear();
}

bool CKMouseOrder::contains(CKElement* container, CKElement* e) const
{
    return container != e && container->contains(e);
}

void CKMouseOrder::begin()
{
    release();
    m_pPicked = new CKCompound();
    if (m_ppSlot != nullptr)
        *m_ppSlot = m_pPicked;
    m_Remaining = childrenOf(m_pRoot);
    m_iPlaced = 0;
    m_Previous = CKPoint(0.0, 0.0);
    // Boxes once: an element contains another only when its box encloses
    // the other's, so the boxes sorted by left edge bound the pairs asked.
    const size_t n = m_Remaining.size();
    std::vector<CKRect> boxes(n);
    std::vector<size_t> byLeft(n);
    for (size_t i = 0; i < n; ++i) {
        boxes[i] = m_Remaining[i]->getBBox();
        byLeft[i] = i;
    }
    std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });
    std::vector<std::vector<size_t>> inside(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t p = byLeft[k];
        if (!boxes[p].isValid())
            continue;
        // Candidates q have q.left >= p.left and q.left <= p.right.
        for (size_t m = k; m < n; ++m) {
            const size_t q = byLeft[m];
            if (boxes[q].left > boxes[p].right)
                break;
            if (q != p && boxes[p].Contains(boxes[q]) && m_Remaining[p]->contains(m_Remaining[q]))
                inside[p].push_back(q);
        }
        // Equal left edges sorted before p are candidates too.
        for (size_t m = k; m-- > 0;) {
            const size_t q = byLeft[m];
            if (boxes[q].left != boxes[p].left)
                break;
            if (boxes[p].Contains(boxes[q]) && m_Remaining[p]->contains(m_Remaining[q]))
                inside[p].push_back(q);
        }
    }
    for (size_t p = 0; p < n; ++p) {
        if (inside[p].empty())
            continue;
        std::sort(inside[p].begin(), inside[p].end());
        std::vector<CKElement*>& group = m_Groups[m_Remaining[p]];
        for (size_t q : inside[p]) {
            group.push_back(m_Remaining[q]);
            m_MemberOf[m_Remaining[q]].push_back(m_Remaining[p]);
        }
    }
}

bool CKMouseOrder::hasGroup(CKElement* e) const
{
    return m_Groups.count(e) != 0;
}

bool CKMouseOrder::pathCrosses(CKElement* element, const CKPoint& a, const CKPoint& b) const
{
    auto* path = dynamic_cast<CKPath*>(element);
    if (path == nullptr || path->getSegmentList() == nullptr)
        return false;
    CKLevelTransformer t(path->getTransformer(), m_pRoot->getTransformer());
    CKPoint start = mapPoint(path->getStartPt(), t.get());
    CKPoint raw = path->getStartPt();
    const CKObList* segments = path->getSegmentList();
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        if (segment == nullptr)
            continue;
        const CKPoint end = mapPoint(segment->getEndPt(), t.get());
        bool crossed = false;
        if (segment->isLine()) {
            int kind = 0;
            double t1 = 0, t2 = 0;
            if (CKLineTo::lineLineIntersect(start, end, a, b, &kind, &t1, &t2, nullptr) && kind == 1)
                crossed = interior(t1) && interior(t2);
        } else if (segment->isCurveTo()) {
            std::unique_ptr<CKSegment> copy(segment->duplicate());
            if (copy != nullptr) {
                copy->transform(t.get());
                crossed = curveCrosses(static_cast<const CKCurveTo&>(*copy), start, a, b);
            }
        } else {
            CKObList curves(10);
            CKPoint from = raw;
            if (segment->toCurve(curves, &from, t.get())) {
                CKPoint piece = start;
                for (POSITION c = curves.GetHeadPosition(); c != nullptr && !crossed;) {
                    auto* curve = dynamic_cast<CKCurveTo*>(curves.GetNext(c));
                    if (curve == nullptr)
                        continue;
                    crossed = curveCrosses(*curve, piece, a, b);
                    piece = curve->getEndPt();
                }
            }
        }
        if (crossed)
            return true;
        start = end;
        raw = segment->getEndPt();
    }
    return false;
}

bool CKMouseOrder::hits(CKElement* e, const CKPoint& a, const CKPoint& b) const
{
    const CKRect stroke(a, b);
    CKRect box = e->getBBox();
    if (CKTransformer* rootTransformer = m_pRoot->getTransformer())
        rootTransformer->transform(box);
    if (e->getElementType() == CKElement::TYPE_PATH)
        return box.Intersects(stroke) && pathCrosses(e, a, b);
    if (e->isElementType(BOX_HIT_KINDS))
        return box.Intersects(stroke);
    return false;
}

bool CKMouseOrder::place(CKElement* e)
{
    m_pRoot->removeChildElement(e);
    m_pRoot->insertChildElementAt(e, m_iPlaced);
    // Out of every group it is in; an emptied group goes, and an emptied
    // open container is closed.
    auto member = m_MemberOf.find(e);
    if (member != m_MemberOf.end()) {
        for (CKElement* key : member->second) {
            auto group = m_Groups.find(key);
            if (group == m_Groups.end())
                continue;
            std::erase(group->second, e);
            if (group->second.empty()) {
                m_Groups.erase(group);
                if (!m_Open.empty() && m_Open.back() == key)
                    m_Open.pop_back();
            }
        }
        m_MemberOf.erase(member);
    }
    m_pPicked->addChildElement(e);
    std::erase(m_Remaining, e);
    ++m_iPlaced;
    return m_pRoot->getChildElementList() != nullptr && m_iPlaced >= m_pRoot->getChildElementList()->GetCount();
}

bool CKMouseOrder::closeTop()
{
    CKElement* top = m_Open.back();
    auto group = m_Groups.find(top);
    if (group != m_Groups.end()) {
        const std::vector<CKElement*> contents = group->second;
        for (CKElement* e : contents) {
            if (std::find(m_Remaining.begin(), m_Remaining.end(), e) != m_Remaining.end() && place(e))
                return true;
        }
    }
    bool done = false;
    if (std::find(m_Remaining.begin(), m_Remaining.end(), top) != m_Remaining.end())
        done = place(top);
    if (!m_Open.empty() && m_Open.back() == top)
        m_Open.pop_back();
    return done;
}

void CKMouseOrder::finish()
{
    // The root's children are the placed ones, in placing order.
    CKObList* picked = m_pPicked->removeAllChildElements();
    if (CKObList* old = m_pRoot->removeAllChildElements()) {
        old->RemoveAll();
        delete old;
    }
    m_pRoot->addChildElementsAfter(nullptr, picked);
    if (picked != nullptr) {
        picked->RemoveAll();
        delete picked;
    }
    release();
}

bool CKMouseOrder::onMouseMove(UINT flags, const CKPoint& windowPoint)
{
    if (flags != MK_LBUTTON || m_pPicked == nullptr)
        return false;
    const CKPoint p = unmapPoint(windowPoint, &m_Transformer);
    if (m_Previous == CKPoint(0.0, 0.0))
        m_Previous = p;
    CKElement* hit = nullptr;
    for (CKElement* e : m_Remaining) {
        if (hits(e, m_Previous, p)) {
            hit = e;
            break;
        }
    }
    if (hit != nullptr) {
        if (hit->getElementType() != CKElement::TYPE_PATH) {
            if (place(hit)) {
                finish();
                return true;
            }
        } else {
            for (;;) {
                if (m_Open.empty()) {
                    if (hasGroup(hit)) {
                        m_Open.push_back(hit);
                    } else if (place(hit)) {
                        finish();
                        return true;
                    }
                    break;
                }
                CKElement* top = m_Open.back();
                if (top != hit && !contains(top, hit)) {
                    if (closeTop()) {
                        finish();
                        return true;
                    }
                    // The hit path may have been placed with the container.
                    if (std::find(m_Remaining.begin(), m_Remaining.end(), hit) == m_Remaining.end())
                        break;
                    continue;
                }
                if (!hasGroup(hit)) {
                    if (place(hit)) {
                        finish();
                        return true;
                    }
                } else if (std::find(m_Open.begin(), m_Open.end(), hit) == m_Open.end()) {
                    m_Open.push_back(hit);
                }
                break;
            }
        }
    }
    if (m_pPicked != nullptr && m_pRoot->getChildElementList() != nullptr &&
        m_pPicked->getChildElementList() != nullptr &&
        m_pPicked->getChildElementList()->GetCount() == m_pRoot->getChildElementList()->GetCount()) {
        finish();
        return true;
    }
    m_Previous = p;
    if (m_pView != nullptr && hit != nullptr)
        m_pView->invalidate(false);
    return false;
}
