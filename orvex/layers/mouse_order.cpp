// Mouse-guided order (see mouse_order.h).
#include "orvex/layers/mouse_order.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "orvex/document/element_types.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/cell_grid_layout.h"
#include "orvex/layers/order_support.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

// Bitmaps, groups, engraving areas and texts are hit by their box.
constexpr int BOX_HIT_KINDS = element_types::TYPE_BITMAP | element_types::TYPE_COMPOUND |
                              element_types::TYPE_ENGRAVE_AREA | element_types::TYPE_TEXT;
// Pins the union of the four kind bits, so that a changed bit value stops the build instead of
// silently changing what a stroke can hit.
static_assert(BOX_HIT_KINDS == 0xAA);

// Both ends are left out, and a NaN fails too: a stroke that merely touches the end of a segment
// (t = 0 or t = 1) does not cross it.
bool interior(double t)
{
    return t > 0.0 && t < 1.0;
}

// The curve does not hold its own start point, so the caller passes it, in the same coordinates as
// the curve and the stroke piece a-b.
bool curveCrosses(const CKCurveTo& curve, const CKPoint& start, const CKPoint& a, const CKPoint& b)
{
    double tCurve[CKCurveTo::MAX_INTERSECTIONS];
    double tLine[CKCurveTo::MAX_INTERSECTIONS];
    CKPoint points[CKCurveTo::MAX_INTERSECTIONS];
    int count = 0, flag = 0;
    // A result flagged 7 or 2 is taken as no crossing, whatever the count says.
    if (!curve.intersectLine(start, a, b, tCurve, tLine, points, count, 1e-8, flag) || flag == 7 || flag == 2)
        return false;
    for (int i = 0; i < count && i < CKCurveTo::MAX_INTERSECTIONS; ++i) {
        if (interior(tCurve[i]) && interior(tLine[i]))
            return true;
    }
    return false;
}

// Ends a chain in m_SameNext; no entry can have this number.
constexpr size_t NONE = std::numeric_limits<size_t>::max();

// One infinite or NaN edge would spoil the common extent and with it the cell size, so such boxes
// stay out of the cells.
bool finiteBox(const CKRect& b)
{
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

} // namespace

// The boxes (in the root's coordinates, where the stroke is) of the
// elements a stroke can hit, in square cells of about four boxes each. A
// stroke piece asks only the cells its rectangle covers; boxes that are no
// numbers, empty or spread over many cells are asked on every move. The
// answer holds every entry whose box may meet the piece, in the root's
// order, so that the first hit is the one a scan of the whole list finds.
class CKStrokeGrid : private CKCellGridLayout {
public:
    // Two passes: the first measures the extent and the number of usable boxes, which fix the cell
    // size; the second files every hittable entry either in the cells its box covers or in
    // m_Always.
    explicit CKStrokeGrid(const std::vector<CKRect>& boxes, const std::vector<char>& hittable)
    {
        CKRect extent;
        size_t count = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (hittable[i] && boxes[i].isValid() && finiteBox(boxes[i])) {
                extent.unionRect(boxes[i]);
                ++count;
            }
        }
        if (count > 0 && extent.isValid()) {
            // The floor keeps a flat extent, such as a single horizontal line of height 0, from
            // giving a cell size of zero, which is divided by below.
            const double width = std::max(extent.width(), 1e-9), height = std::max(extent.height(), 1e-9);
            // For example, 25 boxes over 100 x 100 give 2 * sqrt(10000 / 25) = 40, hence 3 columns
            // and 3 rows.
            m_dCell = std::max(2.0 * std::sqrt(width * height / static_cast<double>(count)), 1e-9);
            // Bounds the grid to about 4097 cells a side. A row of 4 flat boxes 40960 wide would
            // otherwise get cells of about 0.0064, millions of columns; here the size is raised to
            // 10.
            m_dCell = std::max({m_dCell, width / 4096.0, height / 4096.0});
            m_dX0 = extent.left;
            m_dY0 = extent.top;
            m_iNx = static_cast<int>(width / m_dCell) + 1;
            m_iNy = static_cast<int>(height / m_dCell) + 1;
            m_Cells.resize(static_cast<size_t>(m_iNx) * static_cast<size_t>(m_iNy));
        }
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (!hittable[i])
                continue;  // never hit: not asked at all
            const CKRect& b = boxes[i];
            // With no usable box there are no cells at all, and every hittable entry goes to
            // m_Always.
            if (m_Cells.empty() || !b.isValid() || !finiteBox(b)) {
                m_Always.push_back(i);
                continue;
            }
            const int c0 = column(b.left), c1 = column(b.right), r0 = row(b.top), r1 = row(b.bottom);
            // A box over 8 x 8 cells is still filed in them; one over 9 x 8 = 72 is not, which
            // bounds the memory and time a large box costs.
            if (static_cast<double>(c1 - c0 + 1) * static_cast<double>(r1 - r0 + 1) > 64.0) {
                m_Always.push_back(i);
                continue;
            }
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    m_Cells[cellIndex(c, r)].push_back(i);
        }
        // Stamps start at 0 and near() raises m_iStamp before its first use, so nothing looks
        // taken at first.
        m_Stamp.assign(boxes.size(), 0);
    }

    // The entries whose box may meet the rectangle spanned by a and b
    // (remaining or not), in ascending order.
    const std::vector<size_t>& near(const CKPoint& a, const CKPoint& b)
    {
        // The answer is this reused buffer: the returned reference holds good only until the next
        // call.
        m_Found.clear();
        // A new stamp unmarks all entries at once, without clearing the array on each move.
        ++m_iStamp;
        // An entry is filed in every cell its box covers; the stamp lets it into the answer once.
        auto take = [this](size_t i) {
            if (m_Stamp[i] != m_iStamp) {
                m_Stamp[i] = m_iStamp;
                m_Found.push_back(i);
            }
        };
        for (size_t i : m_Always)
            take(i);
        if (!m_Cells.empty()) {
            // Such a point names no cell, so all filed entries are handed out and the caller's own
            // test decides.
            if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y))) {
                for (const std::vector<size_t>& cell : m_Cells)
                    for (size_t i : cell)
                        take(i);
            } else {
                // The piece may run in any direction, so its ends are put in order before they are
                // turned into cells.
                const int c0 = column(std::min(a.x, b.x)), c1 = column(std::max(a.x, b.x));
                const int r0 = row(std::min(a.y, b.y)), r1 = row(std::max(a.y, b.y));
                // A piece outside every cell meets nothing in them.
                if (c1 >= 0 && r1 >= 0 && c0 < m_iNx && r0 < m_iNy) {
                    // Only the part of the piece's rectangle that lies on the grid is visited:
                    // columns -2 to 1 become 0 to 1.
                    for (int r = std::max(r0, 0); r <= std::min(r1, m_iNy - 1); ++r)
                        for (int c = std::max(c0, 0); c <= std::min(c1, m_iNx - 1); ++c)
                            for (size_t i : m_Cells[cellIndex(c, r)])
                                take(i);
                }
            }
        }
        // Entries arrive from m_Always first and then cell by cell; firstHit() needs them in the
        // root's order to return the earliest hit.
        std::sort(m_Found.begin(), m_Found.end());
        return m_Found;
    }

private:
    std::vector<std::vector<size_t>> m_Cells;
    std::vector<size_t> m_Always;
    std::vector<size_t> m_Found;
    std::vector<unsigned> m_Stamp;
    unsigned m_iStamp = 0;
};

// Only stores its arguments; nothing is sorted until begin(). The root must not be null, since
// begin() uses it without a test.
CKMouseOrder::CKMouseOrder(const CKTransformer& transformer, CKCompound* root, CKCompound** slot,
                           IKOperationView* view)
    : m_Transformer(transformer), m_pRoot(root), m_ppSlot(slot), m_pView(view)
{
}

// Ending before all is placed keeps the order reached so far, because each placing has already
// changed the root's list.
CKMouseOrder::~CKMouseOrder()
{
    release();
}

// Returns to the state before begin(), and may be called repeatedly. m_iPlaced is left alone, so
// the count can still be read after the end; begin() resets it.
void CKMouseOrder::release()
{
    if (m_pPicked != nullptr) {
        // The elements belong to the root. They are taken out of the compound's list first, so
        // that deleting the compound does not reach them.
        if (CKObList* children = m_pPicked->getChildElementList())
            children->RemoveAll();
        // The slot is cleared only while it still points at this compound; a value put there since
        // is kept.
        if (m_ppSlot != nullptr && *m_ppSlot == m_pPicked)
            *m_ppSlot = nullptr;
        delete m_pPicked;
        m_pPicked = nullptr;
    }
    m_Order.clear();
    m_Remaining.clear();
    m_iRemaining = 0;
    m_Index.clear();
    m_SameNext.clear();
    m_Node.clear();
    m_LastPlaced = nullptr;
    m_pGrid.reset();
    m_Groups.clear();
    m_MemberOf.clear();
    m_Open.clear();
}

// Asks the geometry itself, not m_Groups, from which placed elements have already been removed. An
// element is not inside itself.
bool CKMouseOrder::contains(CKElement* container, CKElement* e) const
{
    return container != e && container->contains(e);
}

// Fills parallel arrays that share one index, the entry number: m_Order, m_Node, m_Remaining and
// m_SameNext. Then it builds the stroke grid and works out which elements lie inside which.
void CKMouseOrder::begin()
{
    release();
    m_pPicked = new CKCompound();
    if (m_ppSlot != nullptr)
        *m_ppSlot = m_pPicked;
    m_iPlaced = 0;
    // The point (0, 0) stands for "no stroke yet"; onMouseMove() replaces it with the first point
    // it gets.
    m_Previous = CKPoint(0.0, 0.0);
    // The root's children in order with their nodes in its list.
    if (CKObList* list = m_pRoot->getChildElementList()) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            // GetNext moves pos on, so the element's own node must be kept beforehand.
            const POSITION here = pos;
            if (auto* e = static_cast<CKElement*>(list->GetNext(pos))) {
                m_Order.push_back(e);
                m_Node.push_back(here);
            }
        }
    }
    const size_t n = m_Order.size();
    m_Remaining.assign(n, 1);
    m_iRemaining = n;
    m_SameNext.assign(n, NONE);
    m_Index.reserve(n);
    std::unordered_map<CKElement*, size_t> last;  // of elements listed more than once
    for (size_t i = 0; i < n; ++i) {
        // Repeated elements are chained from their first entry. For A, B, A, A: m_Index gives A =
        // 0, and m_SameNext leads 0 to 2, 2 to 3, 3 to NONE. `last` holds the current tail of each
        // chain.
        auto [first, fresh] = m_Index.try_emplace(m_Order[i], i);
        if (!fresh) {
            auto [tail, none] = last.try_emplace(m_Order[i], first->second);
            m_SameNext[tail->second] = i;
            tail->second = i;
        }
    }
    // Boxes once: an element contains another only when its box encloses
    // the other's, so the boxes sorted by left edge bound the pairs asked.
    std::vector<CKRect> boxes(n);
    std::vector<size_t> byLeft(n);
    for (size_t i = 0; i < n; ++i) {
        boxes[i] = m_Order[i]->getBBox();
        byLeft[i] = i;
    }
    // The mode is settled here: without a grid firstHit() scans the whole list, so setLinearScan()
    // has to come before begin().
    if (!m_bLinearScan) {
        // The stroke meets the boxes in the root's coordinates.
        std::vector<CKRect> strokeBoxes = boxes;
        std::vector<char> hittable(n, 0);
        CKTransformer* rootTransformer = m_pRoot->getTransformer();
        for (size_t i = 0; i < n; ++i) {
            CKElement* e = m_Order[i];
            // Must accept the same kinds as hits(). A kind left out here would never be offered to
            // it by the grid.
            hittable[i] = e->getElementType() == CKElement::TYPE_PATH || e->isElementType(BOX_HIT_KINDS) ? 1 : 0;
            if (rootTransformer != nullptr)
                rootTransformer->transform(strokeBoxes[i]);
        }
        m_pGrid = std::make_unique<CKStrokeGrid>(strokeBoxes, hittable);
    }
    std::vector<std::vector<size_t>> inside(n);
    if (m_bLinearScan) {
        std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });
        for (size_t k = 0; k < n; ++k) {
            const size_t p = byLeft[k];
            if (!boxes[p].isValid())
                continue;
            // Candidates q have q.left >= p.left and q.left <= p.right.
            for (size_t m = k; m < n; ++m) {
                const size_t q = byLeft[m];
                if (boxes[q].left > boxes[p].right)
                    break;
                // The box test comes first because it is cheap; contains() is asked only for pairs
                // that pass it.
                if (q != p && boxes[p].Contains(boxes[q]) && m_Order[p]->contains(m_Order[q]))
                    inside[p].push_back(q);
            }
            // Equal left edges sorted before p are candidates too.
            for (size_t m = k; m-- > 0;) {
                const size_t q = byLeft[m];
                if (boxes[q].left != boxes[p].left)
                    break;
                if (boxes[p].Contains(boxes[q]) && m_Order[p]->contains(m_Order[q]))
                    inside[p].push_back(q);
            }
        }
    } else {
        // The same pairs from the cells: an element's box encloses only
        // boxes in the cells it covers (boxes that are empty or no numbers
        // are asked by every element, with the left-edge bound of the scan).
        CKStrokeGrid cells(boxes, std::vector<char>(n, 1));
        for (size_t p = 0; p < n; ++p) {
            const CKRect& outer = boxes[p];
            if (!outer.isValid())
                continue;
            for (size_t q : cells.near(CKPoint(outer.left, outer.top), CKPoint(outer.right, outer.bottom))) {
                if (q != p && boxes[q].left <= outer.right && outer.Contains(boxes[q]) &&
                    m_Order[p]->contains(m_Order[q]))
                    inside[p].push_back(q);
            }
        }
    }
    for (size_t p = 0; p < n; ++p) {
        if (inside[p].empty())
            continue;
        // The pairs were gathered by left edge or by cell; sorting entry numbers restores the
        // root's order, in which closeTop() places the contents.
        std::sort(inside[p].begin(), inside[p].end());
        // Only elements with contents get a key. If A holds B and B holds C, A's group is {B, C},
        // B's is {C}, and C is a member of both.
        std::vector<CKElement*>& group = m_Groups[m_Order[p]];
        for (size_t q : inside[p]) {
            group.push_back(m_Order[q]);
            m_MemberOf[m_Order[q]].push_back(m_Order[p]);
        }
    }
}

// The key alone is enough: place() erases a group as soon as its last element is placed.
bool CKMouseOrder::hasGroup(CKElement* e) const
{
    return m_Groups.count(e) != 0;
}

bool CKMouseOrder::isRemaining(CKElement* e) const
{
    auto at = m_Index.find(e);
    return at != m_Index.end() && m_Remaining[at->second] != 0;
}

// The grid only narrows the candidates; it knows nothing of placing, so m_Remaining is checked
// here, and hits() makes the final decision in both branches.
CKElement* CKMouseOrder::firstHit(const CKPoint& a, const CKPoint& b)
{
    if (m_pGrid == nullptr) {
        for (size_t i = 0; i < m_Order.size(); ++i) {
            if (m_Remaining[i] != 0 && hits(m_Order[i], a, b))
                return m_Order[i];
        }
        return nullptr;
    }
    for (size_t i : m_pGrid->near(a, b)) {
        if (m_Remaining[i] != 0 && hits(m_Order[i], a, b))
            return m_Order[i];
    }
    return nullptr;
}

void CKMouseOrder::moveToNextPlace(CKElement* e)
{
    CKObList* list = m_pRoot->getChildElementList();
    // A reference, so that clearing it below marks the entry's node as used. at() throws for an
    // element that was not a child at begin().
    POSITION& node = m_Node[m_Index.at(e)];
    if (m_bLinearScan || list == nullptr || node == nullptr) {
        m_pRoot->removeChildElement(e);
        // m_iPlaced is still the number placed before this one, which is the index right after
        // them; place() raises it only later.
        m_pRoot->insertChildElementAt(e, m_iPlaced);
        return;
    }
    // The placed elements lead the list: the next place follows the last
    // of them.
    list->RemoveAt(node);
    node = nullptr;
    // From A B C D, placing C and then A gives C A B D: the first goes to the head, the next after
    // m_LastPlaced.
    m_LastPlaced = m_LastPlaced != nullptr ? list->InsertAfter(m_LastPlaced, e) : list->AddHead(e);
    // The list was changed behind the compound's back, so its cached box is dropped by hand.
    m_pRoot->invalidateBBox();
}

// Walks the segments in the root's coordinates, where the stroke is, and stops at the first
// crossing.
bool CKMouseOrder::pathCrosses(CKElement* element, const CKPoint& a, const CKPoint& b) const
{
    auto* path = dynamic_cast<CKPath*>(element);
    if (path == nullptr || path->getSegmentList() == nullptr)
        return false;
    CKLevelTransformer t(path->getTransformer(), m_pRoot->getTransformer());
    CKPoint start = mapPoint(path->getStartPt(), t.get());
    // The start is kept twice: mapped for the tests against the stroke, and unmapped for
    // toCurve(), which applies the transformer itself.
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
            // transform() changes the segment in place, so a copy is mapped and the drawing stays
            // untouched.
            std::unique_ptr<CKSegment> copy(segment->duplicate());
            if (copy != nullptr) {
                copy->transform(t.get());
                crossed = curveCrosses(static_cast<const CKCurveTo&>(*copy), start, a, b);
            }
        } else {
            // Other segment kinds are turned into curves and tested piece by piece, each starting
            // where the one before it ended.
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
    // Kinds hit by their box meet the whole rectangle of the piece, not its line: a stroke from
    // (0, 0) to (10, 10) hits a box spanning 8 to 9 across and 1 to 2 down.
    const CKRect stroke(a, b);
    CKRect box = e->getBBox();
    if (CKTransformer* rootTransformer = m_pRoot->getTransformer())
        rootTransformer->transform(box);
    // For a path the box is only a quick refusal; a segment must really be crossed.
    if (e->getElementType() == CKElement::TYPE_PATH)
        return box.Intersects(stroke) && pathCrosses(e, a, b);
    if (e->isElementType(BOX_HIT_KINDS))
        return box.Intersects(stroke);
    // Elements of other kinds are not hit by a stroke; they are placed only as contents of a
    // container that closes.
    return false;
}

// The root's list is changed first, while m_iPlaced still counts the earlier elements; then the
// groups, the picked compound and the remaining marks follow.
bool CKMouseOrder::place(CKElement* e)
{
    moveToNextPlace(e);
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
                // The emptied container itself is not placed here. If P holds only Q, placing Q
                // closes P, and the next stroke across P finds no group and places it directly.
                m_Groups.erase(group);
                if (!m_Open.empty() && m_Open.back() == key)
                    m_Open.pop_back();
            }
        }
        m_MemberOf.erase(member);
    }
    m_pPicked->addChildElement(e);
    // Marks every entry of the element, so that a repeated one cannot be hit again.
    for (size_t i = m_Index.at(e); i != NONE; i = m_SameNext[i]) {
        if (m_Remaining[i] != 0) {
            m_Remaining[i] = 0;
            --m_iRemaining;
        }
    }
    ++m_iPlaced;
    return m_pRoot->getChildElementList() != nullptr && m_iPlaced >= m_pRoot->getChildElementList()->GetCount();
}

// Needs a non-empty m_Open. It takes the top off the stack in the end, unless it returns early
// because everything is placed.
bool CKMouseOrder::closeTop()
{
    CKElement* top = m_Open.back();
    auto group = m_Groups.find(top);
    if (group != m_Groups.end()) {
        // A copy, because place() removes elements from this very group and erases it when it is
        // empty.
        const std::vector<CKElement*> contents = group->second;
        for (CKElement* e : contents) {
            if (isRemaining(e) && place(e))
                return true;
        }
    }
    bool done = false;
    if (isRemaining(top))
        done = place(top);
    // Placing the last of the contents may already have taken the top off, so it is checked before
    // popping.
    if (!m_Open.empty() && m_Open.back() == top)
        m_Open.pop_back();
    return done;
}

// To be called only when every child is placed: the root's list is replaced by the picked one, and
// a child missing there would drop out of the root.
void CKMouseOrder::finish()
{
    // The root's children are the placed ones, in placing order.
    CKObList* picked = m_pPicked->removeAllChildElements();
    if (CKObList* old = m_pRoot->removeAllChildElements()) {
        // Only the list object is deleted; its elements live on through the picked list.
        old->RemoveAll();
        delete old;
    }
    m_pRoot->addChildElementsAfter(nullptr, picked);
    if (picked != nullptr) {
        picked->RemoveAll();
        delete picked;
    }
    // Clears m_pPicked, so further moves answer false until the next begin().
    release();
}

bool CKMouseOrder::onMouseMove(UINT flags, const CKPoint& windowPoint)
{
    // An exact comparison: the left button with Shift held (0x0001 + 0x0004 = 5) does not stroke.
    if (flags != MK_LBUTTON || m_pPicked == nullptr)
        return false;
    const CKPoint p = unmapPoint(windowPoint, &m_Transformer);
    // The first move gives a piece of no length, from the point to itself.
    if (m_Previous == CKPoint(0.0, 0.0))
        m_Previous = p;
    CKElement* hit = firstHit(m_Previous, p);
    if (hit != nullptr) {
        // Bitmaps, groups, engraving areas and texts are placed at once and leave the open
        // containers as they are.
        if (hit->getElementType() != CKElement::TYPE_PATH) {
            if (place(hit)) {
                finish();
                return true;
            }
        } else {
            // Each pass either deals with the hit path and leaves, or closes the top container and
            // tries again. With P open and holding Q, hitting R outside P places Q, then P, and
            // then places or opens R.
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
                    if (!isRemaining(hit))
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
    // Also ends the sorting when nothing was placed in this move, for instance when both lists are
    // empty.
    if (m_pPicked != nullptr && m_pRoot->getChildElementList() != nullptr &&
        m_pPicked->getChildElementList() != nullptr &&
        m_pPicked->getChildElementList()->GetCount() == m_pRoot->getChildElementList()->GetCount()) {
        finish();
        return true;
    }
    // The next piece starts where this one ended, so the stroke has no gaps between moves.
    m_Previous = p;
    if (m_pView != nullptr && hit != nullptr)
        m_pView->invalidate(false);
    return false;
}
