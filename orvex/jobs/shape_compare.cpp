/*
 * Decides whether two elements have the same shape, allowing for a sideways shift, by comparing
 * their boxes and then the points where horizontal lines cross their outlines. isSameShape chooses
 * the comparison by element type; compounds are compared child by child, which leads back to
 * isSameShape, while paths are sampled at several heights through scanElementAtY. A scan adds
 * heap-allocated points, ascending by x, to a list the caller owns. That list has to be emptied
 * with deleteScanPoints before it serves another height, since a scan adds to whatever is already
 * there.
 */
#include "orvex/jobs/shape_compare.h"

#include "orvex/document/element_types.h"
#include "orvex/document/scanline_intersector.h"
#include "orvex/document/segment_crossings.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

bool within(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

// With a null t the box stays as getBBox gives it.
CKRect transformedBox(CKElement* e, CKTransformer* t)
{
    CKRect box = e->getBBox();
    if (t != nullptr)
        t->transform(box);
    return box;
}

// Inserts a copy of p, keeping the list ascending by x (a new point goes
// before the first one with an equal or greater x).
void addPoint(CPtrList& points, const CKPoint& p)
{
    // Equal x values are kept rather than merged, so the point counts compared later include
    // coinciding crossings from different paths.
    for (POSITION pos = points.GetHeadPosition(); pos != nullptr; points.GetNext(pos)) {
        if (static_cast<CKPoint*>(points.GetAt(pos))->x >= p.x) {
            points.InsertBefore(pos, new CKPoint(p));
            return;
        }
    }
    points.AddTail(new CKPoint(p));
}

// Lines and Bezier curves only: arcs and splines are converted first.
bool needsCurves(CKPath* path)
{
    CKObList* segments = path->getSegmentList();
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* s = static_cast<CKSegment*>(segments->GetNext(pos));
        if (s != nullptr && !s->isLine() && !s->isCurveTo())
            return true;
    }
    return false;
}


} // namespace

void deleteScanPoints(CPtrList& points)
{
    // The list holds untyped pointers, so each must be cast back to CKPoint before deletion. The
    // list ends up empty and can be used for the next scan.
    while (!points.IsEmpty())
        delete static_cast<CKPoint*>(points.RemoveHead());
}

bool isSameShape(CKElement* a, CKElement* b, double tol, CKTransformer* ta, CKTransformer* tb)
{
    if (a == nullptr || b == nullptr || a->getElementType() != b->getElementType())
        return false;
    const CKRect ra = a->getBBox();
    const CKRect rb = b->getBBox();
    // Width, height and top must agree but left is not compared, so a shape shifted sideways can
    // still match. With tol 0.1, widths 10 and 10.05 pass, while tops 5 and 5.2 fail.
    if (!within(ra.width(), rb.width(), tol) || !within(ra.height(), rb.height(), tol) ||
        !within(ra.top, rb.top, tol))
        return false;
    if (a->getElementType() == CKElement::TYPE_COMPOUND)
        return compareCompoundShapes(static_cast<CKCompound*>(a), static_cast<CKCompound*>(b), tol, ta, tb);
    if (a->getElementType() == CKElement::TYPE_PATH)
        return comparePathShapes(static_cast<CKPath*>(a), static_cast<CKPath*>(b), tol, ta, tb);
    // Two elements of any other type never count as the same, even when their boxes agree.
    return false;
}

bool compareCompoundShapes(CKCompound* a, CKCompound* b, double tol, CKTransformer* ta, CKTransformer* tb)
{
    CKTransformer ownA, ownB;
    CKTransformer* ca = CKTransformer::getCombinedTransformer(a->getTransformer(), ta, ownA);
    CKTransformer* cb = CKTransformer::getCombinedTransformer(b->getTransformer(), tb, ownB);
    CKObList* la = a->getChildElementList();
    CKObList* lb = b->getChildElementList();
    const INT_PTR na = la != nullptr ? la->GetCount() : 0;
    const INT_PTR nb = lb != nullptr ? lb->GetCount() : 0;
    if (na != nb)
        return false;
    if (na == 0)
        return true;
    const double leftA = a->getBBox().left;
    const double leftB = b->getBBox().left;
    POSITION pa = la->GetHeadPosition();
    POSITION pb = lb->GetHeadPosition();
    // Children are paired by their place in the lists; no other pairing is tried, and a null child
    // on either side makes the compounds differ.
    while (pa != nullptr && pb != nullptr) {
        auto* childA = static_cast<CKElement*>(la->GetNext(pa));
        auto* childB = static_cast<CKElement*>(lb->GetNext(pb));
        if (childA == nullptr || childB == nullptr)
            return false;
        const CKRect boxA = transformedBox(childA, ca);
        const CKRect boxB = transformedBox(childB, cb);
        // Offsets from the compound's left edge are compared, not absolute positions: a child at
        // 14 in a compound at 10 and one at 114 in a compound at 110 both give 4.
        if (!within(boxA.left - leftA, boxB.left - leftB, tol))
            return false;
        if (!isSameShape(childA, childB, tol, ta, tb))
            return false;
    }
    return true;
}

bool comparePathShapes(CKPath* a, CKPath* b, double tol, CKTransformer* ta, CKTransformer* tb)
{
    const CKRect boxA = transformedBox(a, ta);
    const CKRect boxB = transformedBox(b, tb);
    if (!within(boxA.top, boxB.top, tol))
        return false;
    // A path this low gets no scan lines, so its length decides instead.
    if (boxA.height() < 2.0)
        return within(a->calculateLength(nullptr), b->calculateLength(nullptr), tol);
    CPtrList pointsA, pointsB;
    bool same = true;
    // Starts at mid-height and halves the distance to the top until it falls below 2. With top 0
    // and height 20 the lines are at 10, 5 and 2.5; 1.25 ends the loop. The lower half is not
    // sampled.
    for (double y = (boxA.top + boxA.bottom) / 2.0; same && y - boxA.top >= 2.0; y = (y + boxA.top) / 2.0) {
        scanElementAtY(a, y, pointsA, ta);
        scanElementAtY(b, y, pointsB, tb);
        if (pointsA.GetCount() != pointsB.GetCount()) {
            same = false;
        } else {
            POSITION pa = pointsA.GetHeadPosition();
            POSITION pb = pointsB.GetHeadPosition();
            // Testing pa alone is enough, because the counts were found equal and both lists
            // advance together.
            while (same && pa != nullptr) {
                const auto* p = static_cast<CKPoint*>(pointsA.GetNext(pa));
                const auto* q = static_cast<CKPoint*>(pointsB.GetNext(pb));
                same = within(p->x - boxA.left, q->x - boxB.left, tol);
            }
        }
        // Runs after a mismatch too, so no points leak and both lists are empty for the next
        // height.
        deleteScanPoints(pointsA);
        deleteScanPoints(pointsB);
    }
    return same;
}

void scanElementAtY(CKElement* element, double y, CPtrList& points, CKTransformer* t)
{
    if (element == nullptr)
        return;
    if (element->isElementType(element_types::TYPE_COMPOUND_OR_AREA)) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
        if (children == nullptr)
            return;
        CKTransformer own;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(element->getTransformer(), t, own);
        // Points of all children go into the one list, where addPoint keeps them ordered by x
        // across paths.
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            scanElementAtY(static_cast<CKElement*>(children->GetNext(pos)), y, points, combined);
        return;
    }
    if (element->getElementType() != CKElement::TYPE_PATH)
        return;
    auto* path = static_cast<CKPath*>(element);
    if (path->getSegmentList() == nullptr)
        return;
    if (!path->isClosed() && path->isDegenerated(0.005))
        return;
    if (needsCurves(path)) {
        // The conversion works on a duplicate, so the document's own path keeps its arcs and
        // splines.
        std::unique_ptr<CKPath> copy(path->duplicate());
        copy->toCurve();
        scanPathAtY(copy.get(), y, points, t);
        return;
    }
    scanPathAtY(path, y, points, t);
}

void scanPathAtY(CKPath* path, double y, CPtrList& points, CKTransformer* t)
{
    CKObList* segments = path != nullptr ? path->getSegmentList() : nullptr;
    if (segments == nullptr || segments->IsEmpty())
        return;
    const CKRect box = transformedBox(path, t);
    if (y < box.top || y > box.bottom)
        return;
    CKTransformer own;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(path->getTransformer(), t, own);
    const int n = static_cast<int>(segments->GetCount());
    std::vector<CKSegmentCrossings> horizontal(static_cast<size_t>(n + 50));
    std::vector<CKSegmentCrossings> vertical(static_cast<size_t>(n + 50));
    std::vector<std::unique_ptr<CKSegment>> copies;
    copies.reserve(static_cast<size_t>(n));
    // Each record needs its segment's start point. The first is transformed here; later ones come
    // from the end of the already transformed copy and must not be transformed again.
    CKPoint running = path->getStartPt();
    if (combined != nullptr)
        combined->transform(running);
    int i = 0;
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        // A null segment does not advance i, so the filled records stay contiguous from 0 to count
        // - 1.
        if (segment == nullptr)
            continue;
        std::unique_ptr<CKSegment> copy(segment->duplicate());
        if (combined != nullptr)
            copy->transform(combined);
        for (CKSegmentCrossings* r : {&horizontal[static_cast<size_t>(i)], &vertical[static_cast<size_t>(i)]}) {
            r->kind = CKSegmentCrossings::NONE;
            r->count = 0;
            r->start = running;
            r->segment = copy.get();
        }
        running = copy->getEndPt();
        // The records keep raw pointers to the copies. Moving the unique_ptr leaves the segment at
        // its address, and copies must live as long as the records are used.
        copies.push_back(std::move(copy));
        ++i;
    }
    const int count = i;
    if (count == 0)
        return;
    intersectHorizontalLine(horizontal.data(), count, box, y);
    std::vector<CKCrossingItem> collected;
    collectCrossingItems(horizontal.data(), count, true, collected);
    CPtrList sorted;
    for (const CKCrossingItem& item : collected)
        insertIntersectionSorted(sorted, new CKSegmentCrossings(item.item));

    struct Item {
        bool overlap;
        CKPoint s;
        CKPoint e;
    };
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(sorted.GetCount()));
    while (!sorted.IsEmpty()) {
        // Takes over the record allocated for the sorted list, so it is freed at the end of each
        // pass.
        std::unique_ptr<CKSegmentCrossings> r(static_cast<CKSegmentCrossings*>(sorted.RemoveHead()));
        if (r->isOverlap() && r->count > 1)
            items.push_back(Item{true, r->points[0], r->points[1]});
        else
            items.push_back(Item{false, r->points[0], r->points[0]});
    }
    if (items.empty())
        return;
    const auto add = [&](const Item& item) {
        addPoint(points, item.s);
        if (item.overlap)
            addPoint(points, item.e);
    };
    // A lone crossing point, such as a line touching a tip, adds nothing; a lone overlap adds both
    // its ends.
    if (items.size() == 1) {
        if (items[0].overlap)
            add(items[0]);
        return;
    }
    // Tests the midpoint between two neighbouring items. The horizontal crossings hold for the
    // whole scan line, but the vertical ones depend on the midpoint's x and are computed anew for
    // each test.
    const auto inside = [&](const CKPoint& p, const CKPoint& q) {
        const CKPoint m((p.x + q.x) / 2.0, (p.y + q.y) / 2.0);
        intersectVerticalLine(vertical.data(), count, box, m.x);
        return isPointInsideSegments(horizontal.data(), vertical.data(), count, m);
    };
    // r is the pending item, written out only once its successor shows that it cannot grow.
    // Overlaps 0..4 and 6..10 with 5 inside the path become 0..10 and give just the points 0 and
    // 10; with 5 outside, all four ends are added.
    Item r = items[0];
    for (size_t k = 1; k < items.size(); ++k) {
        Item s = items[k];
        if (r.overlap && s.overlap) {
            if (inside(r.e, s.s))
                s.s = r.s;
            else
                add(r);
        } else if (r.overlap) {
            if (inside(r.e, s.s))
                s = Item{true, r.s, s.s};
            else
                add(r);
        } else if (s.overlap) {
            // Here a point precedes an overlap: if the gap is inside, the overlap is extended back
            // to that point.
            if (inside(r.s, s.s))
                s.s = r.s;
            else
                add(r);
        } else if (r.s.x < s.s.x) {
            // Of points with equal x only the last survives, as where two segments meet on the
            // line: crossings at 3, 3 and 8 give 3 and 8.
            add(r);
        }
        r = s;
    }
    // The last pending item has no successor to trigger its output, so it is added here.
    add(r);
}
