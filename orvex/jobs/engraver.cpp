/*
 * Computes, for one horizontal line at a time, the stretches of an element that are to be
 * engraved. The constructor prepares a transformed copy of its own; generateScanLines then walks
 * the copy's paths, turns each path's crossings into sorted points and overlaps (stretches running
 * along an edge), and composeSpans pairs these into spans. The record and item buffers are members
 * reused from path to path, so the steps for one path must finish before the next begins. The
 * returned list belongs to the engraver and is emptied by the next call.
 */
#include "orvex/jobs/engraver.h"

#include "orvex/document/element_types.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/scanline_intersector.h"
#include "orvex/settings/engrave_setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <algorithm>

namespace {

// Used both for a single path and for the merged points of the whole line.
constexpr const char* kOddCrossings = "Wrong number of intersection points.";
constexpr const char* kOverlapCrossing = "Overlap line contains an intersection point.";

} // namespace

// Null for a compound that is not an engrave area, and for a null element.
CKPath* clipPathOf(CKCompound* element)
{
    auto* area = dynamic_cast<CKEngraveArea*>(element);
    return area != nullptr ? area->getClipPath() : nullptr;
}

// Works on a duplicate, so the given area stays unchanged, and the caller owns the result. The
// result is never null: a missing area gives an empty compound.
CKCompound* makeEngravedCopy(CKElement* area, CKTransformer* t, double tolerance)
{
    CKElement* copy = area != nullptr ? area->duplicate() : nullptr;
    auto* element = dynamic_cast<CKCompound*>(copy);
    if (element == nullptr) {
        // A single path is engraved as an area holding it.
        element = new CKCompound;
        if (copy != nullptr)
            element->addChildElement(copy);
    }
    element->purify();
    element->applyTransformer(t);
    // Comes after the transform, so that the tolerance is applied to the size at which the element
    // is engraved.
    element->removeDegeneratedSegments(tolerance);
    if (CKPath* clip = clipPathOf(element)) {
        clip->toCurve();
        clip->removeDegeneratedSegments(tolerance);
    }
    return element;
}

CKEngraver::CKEngraver(CKElement* area, CKEngraveSetting* setting, CKTransformer* t, double tolerance)
    : m_pSetting(setting), m_spanPool(PER_BLOCK), m_dTolerance(tolerance)
{
    m_pElement = makeEngravedCopy(area, t, tolerance);
    CKPath* clip = clipPathOf(m_pElement);
    // Without a clip path there is nothing to engrave around, so the inside is filled whatever the
    // setting says.
    m_bFillInside = (setting != nullptr && setting->m_femaleEngraving != 0) || clip == nullptr;
    m_bBorderCut = setting != nullptr && setting->m_bCutBBox != 0;
    const CKRect box = m_pElement->getBBox();
    // The scan range reaches 10 beyond the transformed copy's box on either side.
    m_dScanStart = box.left - 10.0;
    m_dScanEnd = box.right + 10.0;
}

CKEngraver::~CKEngraver()
{
    // The spans go back to the pool while it still exists; as a member it is destroyed only after
    // this body.
    clearResult();
    delete m_pElement;
}

CKRect& CKEngraver::getBBox(CKRect& box)
{
    box = m_pElement->getBBox();
    return box;
}

// The span has to be off the result list by then, since clearResult releases the spans that are
// still on it.
void CKEngraver::freeEngraveLine(CKSpan* span)
{
    m_spanPool.release(span);
}

void CKEngraver::clearResult()
{
    releaseSpans(m_result, &m_spanPool);
}

// Answers null when the line has no spans. A failure while collecting leaves the line empty; one
// inside composeSpans keeps the spans emitted up to that point.
CPtrList* CKEngraver::generateScanLines(double y)
{
    clearResult();
    m_points.clear();
    m_overlaps.clear();
    m_spans.clear();
    try {
        collectCrossings(m_pElement, y);
        // Adding the clip path's crossings to the others turns the filling inside out: a clip
        // crossed at 0 and 20 around a shape crossed at 5 and 15 gives the spans 0 to 5 and 15 to
        // 20.
        if (!m_bFillInside)
            collectPathCrossings(clipPathOf(m_pElement), y);
        composeSpans(m_points, m_overlaps, m_spans);
        // Pushes the outer ends 0.5 past the border: 0 to 5 and 15 to 20 become -0.5 to 5 and 15
        // to 20.5.
        if (!m_bFillInside && m_bBorderCut && !m_spans.empty()) {
            m_spans.front().s -= 0.5;
            m_spans.back().e += 0.5;
        }
    } catch (const CKException& e) {
        // The line keeps the spans made before the failure; the job learns
        // of it through the failure count.
        if (m_iFailedLines++ == 0)
            m_sFirstFailure = e.getMessage();
    }
    for (const Item& span : m_spans)
        m_result.AddTail(makeSpan(span.s, span.e, &m_spanPool, 0));
    m_points.clear();
    m_overlaps.clear();
    return m_result.IsEmpty() ? nullptr : &m_result;
}

// Descends through nested compounds down to the paths; elements of other kinds add nothing.
void CKEngraver::collectCrossings(CKElement* element, double y)
{
    if (element == nullptr)
        return;
    if (element->isElementType(element_types::TYPE_COMPOUND_OR_AREA)) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
        if (children == nullptr)
            return;
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            collectCrossings(static_cast<CKElement*>(children->GetNext(pos)), y);
        return;
    }
    if (element->isElementType(CKElement::TYPE_PATH)) {
        auto* path = static_cast<CKPath*>(element);
        // The box first: most paths miss the line, and the closed test
        // walks the segments.
        const CKRect box = path->getBBox();
        if (!(box.top <= y && y <= box.bottom))
            return;
        // An open path takes part too, unless it is degenerate within the tolerance.
        if (path->isClosed() || !path->isDegenerated(m_dTolerance))
            collectPathCrossings(path, y);
    }
}

void CKEngraver::collectPathCrossings(CKPath* path, double y)
{
    CKObList* segments = path != nullptr ? path->getSegmentList() : nullptr;
    if (segments == nullptr || segments->IsEmpty())
        return;
    // Tested here as well because generateScanLines passes the clip path in directly.
    const CKRect box = path->getBBox();
    if (!(box.top <= y && y <= box.bottom))
        return;
    // Two sets of records of the same path: the horizontal one is cut once at y, the vertical one
    // again for each x that isInside asks about. The horizontal cut must be done before
    // pairCrossings, because isInside reads it.
    const int n = loadPathRecords(*path, m_horizontal);
    loadPathRecords(*path, m_vertical);
    intersectHorizontalLine(m_horizontal.data(), n, box, y);
    CPtrList sorted;
    selectCrossings(n, sorted);
    const size_t before = m_points.size();
    // `sorted` holds plain pointers to crossings made by selectCrossings, so they are deleted on
    // both ways out.
    try {
        pairCrossings(sorted, path, y);
    } catch (...) {
        for (POSITION pos = sorted.GetHeadPosition(); pos != nullptr;)
            delete static_cast<CKSegmentCrossings*>(sorted.GetNext(pos));
        throw;
    }
    for (POSITION pos = sorted.GetHeadPosition(); pos != nullptr;)
        delete static_cast<CKSegmentCrossings*>(sorted.GetNext(pos));
    // Every point opens or closes a stretch, so one path must add an even number. Overlaps carry
    // both of their ends and are not counted.
    if ((m_points.size() - before) % 2 != 0)
        throw CKException(kOddCrossings);
}

void CKEngraver::selectCrossings(int count, CPtrList& sorted)
{
    collectCrossingItems(m_horizontal.data(), count, true, m_items);
    for (const CKCrossingItem& item : m_items)
        insertIntersectionSorted(sorted, new CKSegmentCrossings(item.item));
}

// Overwrites the vertical records for this x and combines them with the horizontal records of the
// current line; `count` must match the path whose records are loaded.
bool CKEngraver::isInside(CKPath* path, int count, double x, double y)
{
    intersectVerticalLine(m_vertical.data(), count, path->getBBox(), x);
    return isPointInsideSegments(m_horizontal.data(), m_vertical.data(), count, CKPoint(x, y));
}

void CKEngraver::addPoint(double x)
{
    // Equal values are kept, not merged: two paths that meet at one x each need their own point,
    // or the pairing would shift.
    m_points.insert(std::upper_bound(m_points.begin(), m_points.end(), x), x);
}

void CKEngraver::addOverlap(double s, double e)
{
    const auto at = std::upper_bound(m_overlaps.begin(), m_overlaps.end(), s,
                                     [](double v, const Item& o) { return v < o.s; });
    m_overlaps.insert(at, Item{true, s, e});
}

// Reduces one path's crossings to points and overlaps. `c` is the item still open; each next item
// is merged with it, or one of the two is added and the other carried on. An edge along the line
// from 2 to 5 with the inside continuing to a crossing at 9 becomes one overlap from 2 to 9.
void CKEngraver::pairCrossings(const CPtrList& sorted, CKPath* path, double y)
{
    const int count = static_cast<int>(path->getSegmentList()->GetCount());
    std::vector<Item>& items = m_pathItems;
    items.clear();
    for (POSITION pos = sorted.GetHeadPosition(); pos != nullptr;) {
        const auto* r = static_cast<const CKSegmentCrossings*>(sorted.GetNext(pos));
        if (r->isOverlap() && r->count > 1)
            items.push_back(Item{true, std::min(r->points[0].x, r->points[1].x),
                                 std::max(r->points[0].x, r->points[1].x)});
        else
            items.push_back(Item{false, r->points[0].x, r->points[0].x});
    }
    if (items.empty())
        return;
    // A lone crossing only touches the line and encloses nothing, so it is dropped; a lone overlap
    // is kept.
    if (items.size() == 1) {
        if (items[0].overlap)
            addOverlap(items[0].s, items[0].e);
        return;
    }
    // Tests the middle of the stretch between two items, which tells whether the path's inside
    // joins them.
    const auto inside = [&](double a, double b) { return isInside(path, count, (a + b) / 2.0, y); };
    const auto add = [&](const Item& item) {
        if (item.overlap)
            addOverlap(item.s, item.e);
        else
            addPoint(item.s);
    };
    Item c = items[0];
    for (size_t k = 1; k < items.size(); ++k) {
        Item n = items[k];
        if (c.overlap && n.overlap) {
            // Separate overlaps grow into one when the inside lies between them; otherwise the
            // earlier one is finished and n becomes the open item. Touching or intersecting ones
            // are united.
            if (n.s > c.e) {
                if (inside(c.e, n.s))
                    n.s = c.s;
                else
                    add(c);
            } else if (c.s > n.e) {
                if (inside(n.e, c.s))
                    n.e = c.s;
                else
                    add(c);
            } else {
                n = Item{true, std::min(c.s, n.s), std::max(c.e, n.e)};
            }
            c = n;
        } else if (c.overlap) {
            const double x = n.s;
            if (x < c.s) {
                if (inside(x, c.s))
                    c = Item{true, x, c.e};
                else
                    addPoint(x);
            } else if (x > c.e) {
                // A crossing joined to the overlap by the inside is absorbed as its new end and
                // never becomes a point of its own.
                if (inside(c.e, x)) {
                    c = Item{true, c.s, x};
                } else {
                    add(c);
                    c = n;
                }
            }
            // A crossing within the overlap is dropped.
        } else if (n.overlap) {
            const double x = c.s;
            if (x < n.s) {
                if (inside(x, n.s))
                    n.s = x;
                else
                    addPoint(x);
                c = n;
            } else if (x > n.e) {
                if (inside(n.e, x)) {
                    n.e = x;
                    c = n;
                } else {
                    add(n);
                }
            } else {
                c = n;
            }
        } else {
            // The smaller crossing is finished and the larger stays open. Equal ones collapse into
            // one, as where two segments share a corner: 3, 3, 8 gives the points 3 and 8.
            if (c.s < n.s) {
                addPoint(c.s);
                c = n;
            } else if (c.s > n.s) {
                addPoint(n.s);
            } else {
                c = n;
            }
        }
    }
    add(c);
}

// Merges point pairs and overlaps so that a stretch covered twice is left out. Points are taken
// two at a time; `o` is the current overlap, and `o2` only looks at the next one until `next`
// moves on.
void CKEngraver::composeSpans(const std::vector<double>& points, const std::vector<Item>& overlaps,
                              std::vector<Item>& out)
{
    const auto emit = [&](double s, double e) { out.push_back(Item{false, s, e}); };
    size_t pi = 0;
    size_t next = 0; // the next overlap not yet current
    bool hasO = false;
    Item o{};
    const auto take = [&](Item& into) {
        if (next >= overlaps.size())
            return false;
        into = overlaps[next++];
        return true;
    };
    hasO = take(o);
    for (;;) {
        const bool hasO2 = next < overlaps.size();
        const Item o2 = hasO2 ? overlaps[next] : Item{};
        if (pi >= points.size()) {
            if (!hasO)
                break;
            // Two overlaps that meet: 0 to 6 and 4 to 10 emit 0 to 4 and leave 6 to 10 as the
            // current one, so the shared part is skipped. The remainder may in turn meet the
            // following overlap.
            if (hasO2 && o.e >= o2.s) {
                emit(o.s, o2.s);
                ++next;
                o = o.e < o2.e ? Item{true, o.e, o2.e} : Item{true, o2.e, o.e};
            } else {
                emit(o.s, o.e);
                hasO = take(o);
            }
            continue;
        }
        if (pi + 1 >= points.size())
            throw CKException(kOddCrossings);
        const double p1 = points[pi], p2 = points[pi + 1];
        if (!hasO) {
            emit(p1, p2);
            pi += 2;
            continue;
        }
        if (!hasO2) {
            if (o.s > p2) {
                emit(p1, p2);
                emit(o.s, o.e);
            } else if (o.e < p1) {
                emit(o.s, o.e);
                emit(p1, p2);
            } else {
                // The single overlap and the pair cover common ground, and only the difference is
                // engraved: the pair 0 to 10 with an overlap from 4 to 15 gives 0 to 4 and 10 to
                // 15.
                emit(std::min(o.s, p1), std::max(o.s, p1));
                emit(std::min(o.e, p2), std::max(o.e, p2));
            }
            pi += 2;
            hasO = false;
            continue;
        }
        if (o.s > p2) {
            emit(p1, p2);
            pi += 2;
        } else if (o.e < p1 && o2.s > p2) {
            emit(o.s, o.e);
            hasO = take(o);
        } else if (o2.e < p1) {
            if (o.e >= o2.s) {
                emit(o.s, o2.s);
                ++next;
                o = o.e < o2.e ? Item{true, o.e, o2.e} : Item{true, o2.e, o.e};
            } else {
                emit(o.s, o.e);
                hasO = take(o);
            }
        } else if (o.s > p1 && o.e < p2 && o2.s > p2) {
            emit(p1, p2);
            pi += 2;
            hasO = take(o);
        } else {
            // Reached by arrangements none of the cases above covers, for instance the pair 0 to
            // 10 with an overlap from 4 to 15 while another waits at 20. Spans already emitted
            // stay in `out`.
            throw CKException(kOverlapCrossing);
        }
    }
}
