/*
 * Converts drawing elements into other forms as undoable steps: paths into inner contours or
 * bitmap insets, crossed strokes into diamonds, paths with neighbouring ends into longer ones, and
 * bitmaps into traced compounds. Some operations edit the root's child list themselves, while the
 * marker and merging ones hand finished lists to sub-operations and forward undo and redo to them.
 * Elements outside the drawing are kept alive by the operation, and m_iState decides which ones
 * its destructor may delete. Undo and redo reuse elements made earlier, so they expect the drawing
 * as the preceding step left it.
 */
#include "orvex/editing/conversion_operations.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/child_places.h"
#include "orvex/editing/operation_view.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpInnerOutline, CKOperation)
IMPLEMENT_DYNAMIC(CKOpInsetBmpPath, CKOperation)
IMPLEMENT_DYNAMIC(CKOpMarkerConvert, CKOperation)
IMPLEMENT_DYNAMIC(CKOpMergerLine, CKOperation)
IMPLEMENT_DYNAMIC(CKOPVectorGraph, CKOperation)

namespace {

void invalidateView(IKOperationView* view)
{
    if (view != nullptr)
        view->invalidate(true);
}

// The point is taken by value, so the caller's stays unchanged; a null transformer means identity.
CKPoint mapped(CKPoint p, const CKTransformer* t)
{
    if (t != nullptr)
        t->transform(p);
    return p;
}

double distance(const CKPoint& a, const CKPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

// --------------------------------------------------------- CKOpInnerOutline

CKOpInnerOutline::CKOpInnerOutline(CKObList* sources, double distance, int corner, CKDoc* doc, IKOperationView* view)
    : CKOperation(doc, view), m_pSources(sources != nullptr ? sources : new CKObList(10)), m_iCorner(corner),
      m_dDistance(distance)
{
}

// The list given to the constructor becomes this operation's own and is deleted here, so the
// caller must not keep or free it.
CKOpInnerOutline::~CKOpInnerOutline()
{
    // While done the sources are out of the drawing; otherwise (also never
    // executed) they are the drawing's and only the contours are ours.
    const bool done = m_iState == STATE_DONE || m_iState == STATE_REDONE;
    // A list still holding elements deletes them with itself. The side that is in the drawing is
    // therefore emptied first, and the other side goes with its list.
    if (done) {
        if (m_pResults != nullptr)
            m_pResults->RemoveAll();
    } else {
        m_pSources->RemoveAll();
    }
    delete m_pResults;
    delete m_pSources;
}

int CKOpInnerOutline::getSourceCount() const
{
    return static_cast<int>(m_pSources->GetCount());
}

// Elements are paired by position, so both lists must have the same length and order. Execute
// ensures this by dropping each source that produced no contour.
void CKOpInnerOutline::swapInRoot(CKObList* from, CKObList* to)
{
    if (m_pDoc == nullptr || from == nullptr || to == nullptr)
        return;
    CKRootCompound* root = m_pDoc->getRootCompound();
    POSITION b = to->GetHeadPosition();
    for (POSITION a = from->GetHeadPosition(); a != nullptr && b != nullptr;)
        root->replaceChildElement(static_cast<CKElement*>(from->GetNext(a)), static_cast<CKElement*>(to->GetNext(b)));
}

void CKOpInnerOutline::execute()
{
    // A fresh result list is started, since results must line up with the sources that remain
    // after this run.
    delete m_pResults;
    m_pResults = new CKObList(10);
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr;
    for (POSITION pos = m_pSources->GetHeadPosition(); pos != nullptr;) {
        const POSITION current = pos;
        auto* path = dynamic_cast<CKPath*>(m_pSources->GetNext(pos));
        CKCompound* offset = nullptr;
        if (path != nullptr && root != nullptr) {
            try {
                offset = CKCompound::genInOutline(path, nullptr, m_dDistance, m_iCorner, m_iCorner,
                                                  path->getColorIndex());
            } catch (const CKException&) {
                // A path whose outline cannot be computed counts as failed, and the loop goes on
                // with the others.
                offset = nullptr;
            }
        }
        CKElement* contour = nullptr;
        // Only the first contour is used. It is taken out of the offset compound before that is
        // deleted, so it outlives it. A contour also implies that root is not null, which the
        // replacement below relies on.
        if (offset != nullptr && offset->getChildElementList() != nullptr && !offset->getChildElementList()->IsEmpty())
            contour = static_cast<CKElement*>(offset->getChildElementList()->RemoveHead());
        delete offset;
        // A path that is not a child of the root cannot be replaced there:
        // it stays as a failed one.
        if (contour != nullptr && root->replaceChildElement(path, contour)) {
            m_pResults->AddTail(contour);
            continue;
        }
        // This is reached without a contour or when the root refused the swap; deleting null is
        // harmless.
        delete contour;
        // The failed path is still in the drawing. Removing it keeps sources and results in step
        // and stops the destructor from deleting it; pos has already moved past this node.
        m_pSources->RemoveAt(current);
    }
    invalidateView(m_pView);
    m_iState = STATE_DONE;
}

void CKOpInnerOutline::undo()
{
    swapInRoot(m_pResults, m_pSources);
    invalidateView(m_pView);
    m_iState = STATE_UNDONE;
}

void CKOpInnerOutline::redo()
{
    swapInRoot(m_pSources, m_pResults);
    invalidateView(m_pView);
    m_iState = STATE_REDONE;
}

// --------------------------------------------------------- CKOpInsetBmpPath

CKOpInsetBmpPath::CKOpInsetBmpPath(CKDoc* doc, IKOperationView* view, CKCompound* root, const CObList* paths,
                                   CKElement* bitmap, BYTE outSet)
    : CKOperation(doc, view), m_pBitmap(bitmap), m_pRoot(root), m_byOutSet(outSet)
{
    // Only a bitmap can take the paths: anything else would leave them
    // nowhere.
    if (root == nullptr || paths == nullptr || dynamic_cast<CKBitmap*>(bitmap) == nullptr ||
        !bitmap->isElementType(CKDoc::TYPE_BITMAP)) {
        // A refused operation records no entries, and execute and undo then leave the drawing
        // alone.
        m_bRefused = true;
        return;
    }
    if (CKTransformer* own = bitmap->getTransformer()) {
        try {
            // The inverse is computed once here, so a transformer that cannot be inverted is found
            // before anything is moved.
            m_Inverse = own->getCounterTransformer();
            m_bHasInverse = true;
        } catch (const CKException&) {
            m_bRefused = true;
            return;
        }
    }
    // A set makes the test for each child quick, so the root's list is walked only once however
    // many paths were given.
    std::unordered_set<const CObject*> wanted;
    for (POSITION pos = paths->GetHeadPosition(); pos != nullptr;)
        wanted.insert(paths->GetNext(pos));
    // Every place of the root that holds one of the paths, in child order
    // (so sorted by index).
    int index = 0;
    if (CKObList* children = root->getChildElementList()) {
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr; ++index) {
            auto* child = static_cast<CKElement*>(children->GetNext(pos));
            // The bitmap itself is left out even if it is among the paths, as it cannot be inset
            // into itself. The indexes are those of the root at construction, so execute has to
            // run before its child list changes, or undo would use wrong places.
            if (child != bitmap && wanted.count(child) != 0)
                m_Entries.push_back(Entry{index, child, nullptr});
        }
    }
}

CKOpInsetBmpPath::~CKOpInsetBmpPath() = default;

CString CKOpInsetBmpPath::refusal() const
{
    return m_bRefused ? CString(L"The bitmap's transformer cannot be inverted; nothing was put into it.") : CString();
}

void CKOpInsetBmpPath::execute()
{
    if (m_bRefused)
        return;
    auto* bitmap = static_cast<CKBitmap*>(m_pBitmap);
    std::unordered_set<const CKElement*> targets;
    for (const Entry& entry : m_Entries)
        targets.insert(entry.element);
    // The places answered here are not needed, because m_Entries already holds each index.
    takeChildrenOut(m_pRoot, targets);
    // The old value is read on each run, before setOutSet below replaces it, so undo returns to
    // the value of the latest execute or redo.
    m_iOldOutSet = bitmap->getOutSet();
    for (Entry& entry : m_Entries) {
        // A full copy is kept, or null for an element without a transformer. Undo puts back
        // exactly this, which avoids the rounding of multiplying by the bitmap's transformer
        // again.
        entry.own.reset(entry.element->getTransformer() != nullptr
                            ? new CKTransformer(*entry.element->getTransformer())
                            : nullptr);
        // The inverse cancels the bitmap's transformer, which will apply to the insets. With a
        // bitmap shifted by 10 in x, a path seen at 15 is stored at 5 and still appears at 15.
        if (m_bHasInverse)
            entry.element->transformTransformer(&m_Inverse);
        bitmap->addInsertElement(entry.element);
        entry.element->setParent(bitmap);
    }
    bitmap->setOutSet(m_byOutSet);
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidateView(m_pView);
    m_iState = STATE_DONE;
}

void CKOpInsetBmpPath::undo()
{
    if (m_bRefused) {
        m_iState = STATE_UNDONE;
        return;
    }
    auto* bitmap = static_cast<CKBitmap*>(m_pBitmap);
    std::vector<CKChildPlace> places;
    for (Entry& entry : m_Entries) {
        // The two cases are kept apart so that an element that had no transformer ends without
        // one, not with an identity.
        if (entry.own != nullptr)
            entry.element->setTransformer(*entry.own);
        else
            entry.element->removeTransformer();
        entry.element->setParent(m_pRoot);
        places.emplace_back(entry.index, entry.element);
    }
    // The entries carry indexes counted with all the paths present, the numbering putChildrenBack
    // expects.
    putChildrenBack(m_pRoot, places);
    m_pRoot->invalidateBBox();
    if (CKObList* insets = bitmap->getInsertList())
        insets->RemoveAll();
    bitmap->setOutSet(m_iOldOutSet);
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidateView(m_pView);
    m_iState = STATE_UNDONE;
}

void CKOpInsetBmpPath::redo()
{
    // The whole step runs again on the recorded entries and leaves the state as done; only the
    // line below turns that into redone.
    execute();
    if (!m_bRefused)
        m_iState = STATE_REDONE;
}

// -------------------------------------------------------- CKOpMarkerConvert

namespace {

// A path of exactly one line, mapped into document coordinates.
struct Stroke {
    CKPath* path = nullptr;
    double length = 0.0;
    CKPoint direction;
    CKPoint middle;
};

// Answers true only for a path of one straight segment whose mapped length is above zero and at
// most `largest`. On false, `out` may be partly filled, so callers use it only after true.
bool strokeOf(CObject* object, CKTransformer* t, double largest, Stroke& out)
{
    auto* path = dynamic_cast<CKPath*>(object);
    if (path == nullptr || path->getSegmentCount() != 1)
        return false;
    auto* segment = static_cast<CKSegment*>(path->getSegmentList()->GetHead());
    if (!segment->isLine())
        return false;
    // The combined matrix may live in scratch, which therefore has to stay in scope as long as
    // full is used.
    CKTransformer scratch;
    CKTransformer* full = CKTransformer::getCombinedTransformer(path->getTransformer(), t, scratch);
    const CKPoint a = mapped(path->getStartPt(), full);
    const CKPoint b = mapped(segment->getEndPt(), full);
    out.path = path;
    out.length = distance(a, b);
    // The zero test must come before the divisions below, which normalise the direction by this
    // length.
    if (out.length <= 0.0 || out.length > largest)
        return false;
    out.direction = CKPoint((b.x - a.x) / out.length, (b.y - a.y) / out.length);
    out.middle = CKPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
    return true;
}

// Takes one component of a unit direction: at most 0.1 means within about 5.7 degrees of the other
// axis. A stroke from (0,0) to (10,1) has y = 0.0995 and counts as horizontal; one to (10,2) has
// 0.196 and does not. The sign, and so the drawing direction, does not matter.
bool nearlyAxis(double component)
{
    return std::fabs(component) <= 0.1;
}

} // namespace

CKOpMarkerConvert::CKOpMarkerConvert(CKDoc* doc, IKOperationView* view, const CObList* candidates, CKTransformer* t,
                                     double oldDiameter, double newDiameter)
    : CKOperation(doc, view), m_dOldDiameter(oldDiameter), m_dNewDiameter(newDiameter),
      m_pTransformer(t != nullptr ? new CKTransformer(*t) : nullptr)
{
    // Matched strokes are struck off this working copy, so the caller's list is not changed and no
    // entry serves two markers.
    std::vector<CObject*> remaining;
    if (candidates != nullptr) {
        for (POSITION pos = candidates->GetHeadPosition(); pos != nullptr;)
            remaining.push_back(const_cast<CObject*>(candidates->GetNext(pos)));
    }
    bool invertible = true;
    CKTransformer back;
    if (m_pTransformer != nullptr) {
        try {
            back = m_pTransformer->getCounterTransformer();
        } catch (const CKException&) {
            // Without an inverse, markers could not be brought back into the drawing's
            // coordinates, so the search is skipped and no sub-operation is created.
            invertible = false;
        }
    }
    auto* added = new CKObList(10);
    auto* deleted = new CKObList(10);
    // Each round removes at least the first stroke from `remaining`, so the loop ends.
    while (invertible) {
        Stroke first;
        // find_if stops at the first match, so `first` then still describes the stroke at `it`.
        // Lengths are compared after mapping, so the old diameter and the tolerances below are in
        // the units m_pTransformer produces.
        auto it = std::find_if(remaining.begin(), remaining.end(), [&](CObject* c) {
            return strokeOf(c, m_pTransformer.get(), m_dOldDiameter, first) &&
                   (nearlyAxis(first.direction.x) || nearlyAxis(first.direction.y));
        });
        if (it == remaining.end())
            break;
        remaining.erase(it);
        Stroke second;
        auto across = std::find_if(remaining.begin(), remaining.end(), [&](CObject* c) {
            if (!strokeOf(c, m_pTransformer.get(), m_dOldDiameter, second))
                return false;
            // Both strokes must be about equally long and share their middle, each within 1.0, so
            // that they form a cross and not a corner or a T.
            if (std::fabs(second.length - first.length) > 1.0 || distance(second.middle, first.middle) > 1.0)
                return false;
            if (!nearlyAxis(second.direction.x) && !nearlyAxis(second.direction.y))
                return false;
            // A near-zero x in both means two vertical strokes, and the y test below catches two
            // horizontal ones. What remains is one of each, which also keeps a stroke listed twice
            // from pairing with itself.
            if (nearlyAxis(first.direction.x) && nearlyAxis(second.direction.x))
                return false;
            if (nearlyAxis(first.direction.y) && nearlyAxis(second.direction.y))
                return false;
            return true;
        });
        if (across == remaining.end())
            continue;  // the first stroke stays as it is
        remaining.erase(across);
        const double a = m_dNewDiameter / 2;
        const CKPoint m = first.middle;
        // The diamond's corners lie half the new diameter from the middle, and the first is
        // repeated to close it. With a diameter of 4 around (10,20) they are (8,20), (10,18),
        // (12,20), (10,22) and (8,20).
        const CKPoint corners[] = {{m.x - a, m.y}, {m.x, m.y - a}, {m.x + a, m.y}, {m.x, m.y + a}, {m.x - a, m.y}};
        // The corners were computed in mapped coordinates and go back through the inverse of
        // m_pTransformer. The strokes' own transformers are not undone, as the marker is given
        // none.
        auto* marker = new CKPath(mapped(corners[0], m_pTransformer != nullptr ? &back : nullptr));
        for (int i = 1; i < 5; ++i)
            marker->addSegment(new CKLineTo(mapped(corners[i], m_pTransformer != nullptr ? &back : nullptr)));
        marker->setColorIndex(first.path->getColorIndex());
        // The parent is set now because the parent for the adding operation is read only from the
        // first deleted stroke.
        marker->setParent(first.path->getParent());
        deleted->AddTail(first.path);
        deleted->AddTail(second.path);
        added->AddTail(marker);
    }
    auto* parent = deleted->IsEmpty() ? nullptr
                                      : dynamic_cast<CKCompound*>(static_cast<CKElement*>(deleted->GetHead())->getParent());
    if (!added->IsEmpty() && parent != nullptr) {
        // The two lists pass to the sub-operations and are not touched here again.
        m_pAdd = new CKOpAddElements(doc, view, parent, nullptr, added);
        m_pDelete = new CKOpDeleteElements(doc, view, deleted);
        return;
    }
    delete added;
    // The strokes are still part of the drawing, so they leave the list before it is deleted; the
    // markers in `added` belong to nobody else and go with theirs.
    deleted->RemoveAll();
    delete deleted;
}

CKOpMarkerConvert::~CKOpMarkerConvert()
{
    delete m_pAdd;
    delete m_pDelete;
}

void CKOpMarkerConvert::execute()
{
    // Both sub-operations are null when no cross was found. The step then only clears the
    // selection and still counts as done.
    if (m_pAdd != nullptr)
        m_pAdd->execute();
    if (m_pDelete != nullptr)
        m_pDelete->execute();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    m_iState = STATE_DONE;
}

void CKOpMarkerConvert::undo()
{
    if (m_pAdd != nullptr)
        m_pAdd->undo();
    if (m_pDelete != nullptr)
        m_pDelete->undo();
    // The selection could still name markers or strokes that just changed places, so it is cleared
    // after each step.
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    m_iState = STATE_UNDONE;
}

void CKOpMarkerConvert::redo()
{
    if (m_pAdd != nullptr)
        m_pAdd->redo();
    if (m_pDelete != nullptr)
        m_pDelete->redo();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    m_iState = STATE_REDONE;
}

// ----------------------------------------------------------- CKOpMergerLine

CKOpMergerLine::CKOpMergerLine(CKDoc* doc, IKOperationView* view, CKCompound* root)
    : CKOperation(doc, view), m_pRoot(root)
{
}

CKOpMergerLine::~CKOpMergerLine()
{
    delete m_pSub;
}

// Builds a new path from a copy of a followed by b's segments, leaving both arguments unchanged.
// The result keeps a's transformer and other attributes, so the argument order decides which
// path's properties survive. The caller owns the result; null means that a's transformer has no
// inverse.
CKPath* CKOpMergerLine::join(CKPath* a, CKPath* b)
{
    // The inverse is obtained before anything is allocated, so the early return has nothing to
    // free.
    CKTransformer backA;
    try {
        if (a->getTransformer() != nullptr)
            backA = a->getTransformer()->getCounterTransformer();
    } catch (const CKException&) {
        return nullptr;
    }
    CKPath* joined = a->duplicate();
    // Only the segments of this duplicate are needed, and it is freed when the function ends.
    std::unique_ptr<CKPath> other(b->duplicate());
    // Both in document coordinates.
    if (joined->getTransformer() != nullptr)
        joined->transform(joined->getTransformer());
    if (other->getTransformer() != nullptr)
        other->transform(other->getTransformer());
    const CKPoint from = other->getStartPt();
    const CKPoint to = joined->getEndPt();
    // A pure translation that closes the gap by moving all of b: if a ends at (10,0) and b starts
    // at (10.3,0.2), b moves by (-0.3,-0.2), its far end included. The start point of b is then
    // a's end and is not added again.
    CKTransformer shift(1, 0, to.x - from.x, 0, 1, to.y - from.y);
    if (CKObList* segments = other->getSegmentList()) {
        for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
            CKSegment* copy = static_cast<CKSegment*>(segments->GetNext(pos))->duplicate();
            if (copy == nullptr)
                continue;
            copy->transform(&shift);
            joined->addSegment(copy);
        }
    }
    // The transformer is still attached to the copy, so its points return to local coordinates;
    // otherwise it would be applied twice when drawn.
    if (joined->getTransformer() != nullptr)
        joined->transform(&backA);
    joined->invalidateBBox();
    return joined;
}

void CKOpMergerLine::execute()
{
    if (m_pDoc == nullptr)
        return;
    // The document's setting goes before the application's; 0.5 is used when neither exists.
    CKSetting* setting = m_pDoc->getSetting() != nullptr ? m_pDoc->getSetting() : getAppSetting();
    const double reach = setting != nullptr ? setting->m_dLineMergDist : 0.5;
    std::vector<CKPath*> selected;
    const CKObList* selection = m_pDoc->getSelectList();
    for (POSITION pos = selection->GetHeadPosition(); pos != nullptr;) {
        auto* element = static_cast<CKElement*>(const_cast<CObject*>(selection->GetNext(pos)));
        // Elements other than paths, and paths without a parent, are left out and stay as they
        // are.
        if (element->getElementType() == CKElement::TYPE_PATH && element->getParent() != nullptr)
            selected.push_back(static_cast<CKPath*>(element));
    }
    // Sources collects the original paths to be taken out, results the new ones to be put in.
    auto* sources = new CKObList(10);
    auto* results = new CKObList(10);
    // Ends are compared after each path's own transformer, because raw coordinates of differently
    // transformed paths cannot be compared.
    auto ends = [](CKPath* path, CKPoint& start, CKPoint& end) {
        start = mapped(path->getStartPt(), path->getTransformer());
        end = mapped(path->getEndPt(), path->getTransformer());
    };
    while (!selected.empty()) {
        CKPath* head = selected.front();
        selected.erase(selected.begin());
        sources->AddTail(head);
        // The chain starts from a duplicate, so a path that finds no partner is also replaced, by
        // its copy. Originals are never altered, which lets undo bring them back.
        CKPath* current = head->duplicate();
        // A join changes the ends of the chain, so the search starts over with new ones until a
        // full pass finds nothing. Each join shortens `selected`, so this ends.
        for (bool joinedAny = true; joinedAny;) {
            joinedAny = false;
            CKPoint cs, ce;
            ends(current, cs, ce);
            for (size_t i = 0; i < selected.size(); ++i) {
                CKPath* candidate = selected[i];
                CKPoint s, e;
                ends(candidate, s, e);
                CKPath* joined = nullptr;
                // Starts meet: the candidate is reversed so that its end lies at the chain's
                // start, and the chain is appended to it. The comparison is strict, so a gap equal
                // to the reach is not closed, and if several ends are near, the first test that
                // holds decides.
                if (distance(cs, s) < reach) {
                    std::unique_ptr<CKPath> reversed(candidate->getReversePath());
                    joined = reversed != nullptr ? join(reversed.get(), current) : nullptr;
                } else if (distance(cs, e) < reach) {
                    // The candidate already runs towards the chain's start, so it leads. As in the
                    // case above, it is the chain that is shifted and the candidate's attributes
                    // that are kept.
                    joined = join(candidate, current);
                } else if (distance(ce, s) < reach) {
                    joined = join(current, candidate);
                } else if (distance(ce, e) < reach) {
                    std::unique_ptr<CKPath> reversed(candidate->getReversePath());
                    // Ends meet: the candidate is reversed to begin where the chain stops. The
                    // reversed copy is temporary, since join duplicates what it needs.
                    joined = reversed != nullptr ? join(current, reversed.get()) : nullptr;
                } else {
                    continue;
                }
                // A failed join leaves the candidate in `selected`, where it can later start a
                // chain of its own.
                if (joined == nullptr)
                    continue;
                sources->AddTail(candidate);
                selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(i));
                // Only the previous intermediate path is deleted; the candidate is an original and
                // lives on in sources.
                delete current;
                current = joined;
                joinedAny = true;
                // The erased entry and the new ends make i, cs and ce out of date, so the scan has
                // to be left here.
                break;
            }
        }
        results->AddTail(current);
    }
    // Results is empty only if no selected path qualified. No sub-operation is made then, and undo
    // and redo pass over the null m_pSub.
    if (results->IsEmpty()) {
        delete results;
        sources->RemoveAll();
        delete sources;
        return;
    }
    m_pSub = new CKOpAddAndDelElement(m_pDoc, m_pView, m_pRoot, nullptr, results, sources);
    m_pSub->execute();
    m_iState = STATE_DONE;
}

void CKOpMergerLine::undo()
{
    if (m_pSub != nullptr)
        m_pSub->undo();
    m_iState = STATE_UNDONE;
}

void CKOpMergerLine::redo()
{
    if (m_pSub != nullptr)
        m_pSub->redo();
    m_iState = STATE_REDONE;
}

// ---------------------------------------------------------- CKOPVectorGraph

CKOPVectorGraph::CKOPVectorGraph(CKDoc* doc, CDC* dc, IKOperationView* view, CKTransformer* t, const CObList* bitmaps,
                                 int whiteBorder, int bothBorder)
    : CKOperation(doc, view), m_pDC(dc), m_pTransformer(t), m_iWhiteBorder(whiteBorder), m_iBothBorder(bothBorder)
{
    if (bitmaps != nullptr) {
        for (POSITION pos = bitmaps->GetHeadPosition(); pos != nullptr;) {
            // Entries that are not bitmaps are dropped, so the loop in execute needs no type test.
            // The device context and the transformer are kept as plain pointers and must stay
            // valid until execute has used them.
            if (auto* bitmap = dynamic_cast<CKBitmap*>(const_cast<CObject*>(bitmaps->GetNext(pos))))
                m_Bitmaps.push_back(bitmap);
        }
    }
}

CKOPVectorGraph::~CKOPVectorGraph()
{
    // Unless undone, the traced compounds belong to the root and are taken off the list before it
    // is deleted. The test is for "not undone" and not for "done", because execute can return
    // early with some compounds already in the root.
    if (m_pCreated != nullptr && m_iState != STATE_UNDONE)
        m_pCreated->RemoveAll();
    delete m_pCreated;
}

void CKOPVectorGraph::execute()
{
    if (m_pDoc == nullptr)
        return;
    delete m_pCreated;
    m_pCreated = new CKObList(10);
    CKRootCompound* root = m_pDoc->getRootCompound();
    for (CKBitmap* bitmap : m_Bitmaps) {
        // Tracing is given a duplicate to work with, freed at the end of each round.
        std::unique_ptr<CKBitmap> copy(static_cast<CKBitmap*>(bitmap->duplicate()));
        CKCompound* traced = copy != nullptr ? bitmap->vectorize(copy.get(), m_iWhiteBorder, m_iBothBorder != 0) : nullptr;
        // A bitmap that yields no children adds nothing, and the remaining bitmaps are not tried.
        if (traced == nullptr || traced->getChildElementList() == nullptr || traced->getChildElementList()->IsEmpty()) {
            delete traced;
            return;
        }
        traced->syncParent(root);
        root->addChildElement(traced);
        m_pCreated->AddTail(traced);
        if (m_pDC != nullptr) {
            // The clip is the compound's box on the device.
            CKRect clip = traced->getBBox();
            if (m_pTransformer != nullptr)
                m_pTransformer->transform(clip);
            // The new compound is drawn straight away instead of repainting the view; flags 3
            // admit both closed and open paths.
            drawElement(m_pDC, traced, m_pDoc->getColorPalette(), m_pTransformer, 3, &clip);
        }
    }
    m_iState = STATE_DONE;
}

void CKOPVectorGraph::undo()
{
    if (m_pDoc != nullptr && m_pCreated != nullptr && !m_pCreated->IsEmpty()) {
        std::unordered_set<const CKElement*> created;
        for (POSITION pos = m_pCreated->GetHeadPosition(); pos != nullptr;)
            created.insert(static_cast<CKElement*>(m_pCreated->GetNext(pos)));
        CKRootCompound* root = m_pDoc->getRootCompound();
        // The compounds leave the root but stay in m_pCreated, ready for redo or for deletion by
        // the destructor.
        takeChildrenOut(root, created);
        root->invalidateBBox();
    }
    invalidateView(m_pView);
    m_iState = STATE_UNDONE;
}

void CKOPVectorGraph::redo()
{
    if (m_pDoc != nullptr && m_pCreated != nullptr) {
        CKRootCompound* root = m_pDoc->getRootCompound();
        for (POSITION pos = m_pCreated->GetHeadPosition(); pos != nullptr;) {
            auto* compound = static_cast<CKElement*>(m_pCreated->GetNext(pos));
            // The same compounds are appended in their original order, without tracing again.
            root->addChildElement(compound);
            compound->setParent(root);
        }
    }
    invalidateView(m_pView);
    m_iState = STATE_REDONE;
}

// Draws an element and, for containers, its children by recursion. The clip, if given, must be in
// the coordinates that t leads to. Bit 1 of the flags admits closed paths and bit 2 open ones.
void CKOPVectorGraph::drawElement(CDC* dc, CKElement* element, CKColorPalette* palette, CKTransformer* t, int flags,
                                  const CKRect* clip)
{
    if (dc == nullptr || element == nullptr)
        return;
    CKTransformer scratch;
    // The element's own transformer comes first, then t. The result may live in scratch, so it is
    // valid only during this call.
    CKTransformer* full = CKTransformer::getCombinedTransformer(element->getTransformer(), t, scratch);
    const int type = element->getElementType();
    if (type == CKElement::TYPE_PATH) {
        auto* path = static_cast<CKPath*>(element);
        const bool closed = path->isClosed();
        if ((closed && (flags & 1) == 0) || (!closed && (flags & 2) == 0))
            return;
        const int layer = path->getColorIndex();
        CPen* pen = nullptr;
        CPen* dotted = nullptr;
        if (palette != nullptr) {
            // A hidden layer, or one without a pen, draws nothing. Without any palette the pen
            // already selected in the context is used and dotted segments are drawn like the rest.
            if (!palette->isLayerDisplayed(layer) || (pen = palette->getPen(layer, false)) == nullptr)
                return;
            dotted = palette->getPen(layer, true);
            dc->SelectObject(pen);
        }
        // The transparent mode keeps the gaps of dotted lines from being filled with the
        // background colour; the former mode is put back at the end.
        const int mode = dc->SetBkMode(TRANSPARENT);
        // Rounding happens only when a point is handed to the device, while `at` keeps the exact
        // position, so errors do not add up along the path.
        auto point = [](const CKPoint& p) { return CPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))); };
        CKPoint at = mapped(path->getStartPt(), full);
        dc->MoveTo(point(at));
        if (CKObList* segments = path->getSegmentList()) {
            for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
                auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
                const bool dot = dotted != nullptr && segment->isStyleDot();
                if (dot)
                    dc->SelectObject(dotted);
                const CKPoint end = mapped(segment->getEndPt(), full);
                if (segment->isLine())
                    dc->LineTo(point(end));
                else if (segment->isArc())
                    static_cast<CKArcTo*>(segment)->draw(dc, full);
                else if (segment->isCurveTo())
                    static_cast<CKCurveTo*>(segment)->draw(dc, at, full);
                else if (auto* spline = dynamic_cast<CKSplineTo*>(segment))
                    spline->draw(dc, full);
                else
                    dc->MoveTo(point(end));
                // The normal pen returns after each dotted segment. `dot` is true only with a
                // palette, so pen is not null here.
                if (dot)
                    dc->SelectObject(pen);
                // Curves do not store their start, so the mapped end of this segment is carried
                // over for the next one.
                at = end;
            }
        }
        dc->SetBkMode(mode);
        return;
    }
    if (type == CKDoc::TYPE_BITMAP) {
        // The bitmap is given t and not full, which already includes the bitmap's own transformer.
        if (auto* bitmap = dynamic_cast<CKBitmap*>(element))
            bitmap->draw(dc, nullptr, t, flags, clip);
        return;
    }
    // Compounds, the root, texts, localization frames and numbering labels.
    constexpr int containers = 0x08 | 0x10 | 0x80 | 0x1000 | 0x2000;
    auto* compound = dynamic_cast<CKCompound*>(element);
    // The type is tested as a bit mask, so one matching bit is enough, but the element must also
    // really be a compound with a child list.
    if ((type & containers) == 0 || compound == nullptr || compound->getChildElementList() == nullptr)
        return;
    CKObList* children = compound->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (child == nullptr)
            continue;
        if (clip != nullptr) {
            CKRect box = child->getBBox();
            if (full != nullptr)
                full->transform(box);
            // A child whose mapped box misses the clip is skipped with everything below it, which
            // saves walking hidden subtrees.
            if (!box.Intersects(*clip))
                continue;
        }
        // Passing full as the child's t is what accumulates the transformers of nested compounds.
        drawElement(dc, child, palette, full, flags, clip);
    }
}
