/*
 * Lines elements up, groups them by containment and fills an area with copies, each as a step that
 * can be undone and redone. An operation takes its inputs when it is built, changes the drawing in
 * execute and keeps what undo needs: saved transformers, a snapshot of the compounds, or the list
 * of copies. Alignment and grouping redo by executing again, which replaces that stored data,
 * while batch copying puts the same copies back. For batch copying the state also decides whether
 * the copies still belong to the operation when it is destroyed.
 */
#include "orvex/editing/arrange_operations.h"

#include <cmath>
#include <unordered_set>

#include "orvex/document/document.h"
#include "orvex/document/generation_budget.h"
#include "orvex/editing/child_places.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/pointer_lists.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpAlign, CKOperation)
IMPLEMENT_DYNAMIC(CKOpAutoCompound, CKOperation)
IMPLEMENT_DYNAMIC(CKOpBatchReproduce, CKOperation)

namespace {

// The pointer lives inside the function so that code installing a pass from its own static
// initialiser finds it ready, whatever order the files are initialised in. The reference lets the
// setter assign through it.
CKAutoGroupOrderPass& orderPass()
{
    static CKAutoGroupOrderPass pass = nullptr;
    return pass;
}

} // namespace

// ---------------------------------------------------------------- CKOpAlign

CKOpAlign::CKOpAlign(CKDoc* doc, IKOperationView* view, const CObList* elements, int kind)
    : CKOperation(doc, view), m_pElements(copyPointerList(elements)), m_iKind(kind)
{
    // Taken once, before anything moves. Redo measures against this same box, whatever is selected
    // by then.
    if (doc != nullptr)
        m_Reference = doc->getSelectionBBox();
}

CKOpAlign::~CKOpAlign()
{
    freePointerList(m_pElements);
}

// With a reference from x 0 to 100 and a box from 30 to 50, left gives 0 - 30 = -30, the
// horizontal centre 50 - 40 = 10 and right 100 - 50 = 50. A kind is compared as a whole value, so
// two kinds added together fall to the default and move nothing.
CKPoint CKOpAlign::computeOffset(const CKRect& b) const
{
    const CKRect& r = m_Reference;
    const double centreX = (r.left + r.right) / 2 - (b.left + b.right) / 2;
    const double centreY = (r.top + r.bottom) / 2 - (b.top + b.bottom) / 2;
    switch (m_iKind) {
    case ALIGN_LEFT:
        return CKPoint(r.left - b.left, 0);
    case ALIGN_HCENTER:
        return CKPoint(centreX, 0);
    case ALIGN_RIGHT:
        return CKPoint(r.right - b.right, 0);
    case ALIGN_TOP:
        return CKPoint(0, r.top - b.top);
    case ALIGN_VCENTER:
        return CKPoint(0, centreY);
    case ALIGN_BOTTOM:
        return CKPoint(0, r.bottom - b.bottom);
    case ALIGN_CENTER:
        return CKPoint(centreX, centreY);
    default:
        return CKPoint(0, 0);
    }
}

void CKOpAlign::execute()
{
    if (m_pDoc != nullptr) {
        m_pDoc->clearSelection();
        m_pDoc->getRootCompound()->invalidateBBox();
    }
    // Redo comes through here again, so entries of the previous run must go first.
    m_Saved.clear();
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        auto* element = static_cast<CKElement*>(m_pElements->GetNext(pos));
        Saved saved{element, nullptr, computeOffset(element->getBBox())};
        // A full copy is kept, not just the offset, so undo restores the exact old values instead
        // of subtracting and gathering rounding errors. A null here tells undo to remove the
        // transformer altogether. The entry holds a bare element pointer, so the element must
        // outlive it.
        if (element->getTransformer() != nullptr)
            saved.transformer = std::make_unique<CKTransformer>(*element->getTransformer());
        CKTransformer move(1, 0, saved.offset.x, 0, 1, saved.offset.y);
        element->transformTransformer(&move);
        m_Saved.push_back(std::move(saved));
        if (m_pDoc != nullptr)
            m_pDoc->addToSelection(element);
    }
    m_iState = STATE_DONE;
}

void CKOpAlign::undo()
{
    if (m_pDoc != nullptr) {
        m_pDoc->clearSelection();
        m_pDoc->getRootCompound()->invalidateBBox();
    }
    for (const Saved& saved : m_Saved) {
        if (saved.transformer != nullptr)
            saved.element->setTransformer(*saved.transformer);
        else
            saved.element->removeTransformer();
        if (m_pDoc != nullptr)
            m_pDoc->addToSelection(saved.element);
    }
    refreshView();
    m_iState = STATE_UNDONE;
}

void CKOpAlign::redo()
{
    // Execute leaves the state at done, so the redone state has to be set after it.
    execute();
    refreshView();
    m_iState = STATE_REDONE;
}

// --------------------------------------------------------- CKOpAutoCompound

CKAutoGroupOrderPass setAutoGroupOrderPass(CKAutoGroupOrderPass pass)
{
    const CKAutoGroupOrderPass previous = orderPass();
    orderPass() = pass;
    return previous;
}

CKAutoGroupOrderPass getAutoGroupOrderPass()
{
    return orderPass();
}

CKOpAutoCompound::CKOpAutoCompound(CKDoc* doc, IKOperationView* view, CKSetting* setting, CObList* elements)
    : CKOperation(doc, view), m_pElements(elements), m_pSetting(setting), m_pMoved(new CKObList(10)),
      m_pCreated(new CKObList(10))
{
}

CKOpAutoCompound::~CKOpAutoCompound()
{
    // The new compounds belong to the drawing while done; undo deleted them.
    freePointerList(m_pCreated);
    freePointerList(m_pMoved);
}

// Brings containers in front of what they contain, because group only looks at later elements for
// the contents of the current one. With A inside B and B inside C, the list A, B, C becomes C, A,
// B and then C, B, A. Each pass moves i on by one, whether or not something moved, so the walk
// ends even if equal boxes count as containing each other. Objects that are not elements stay in
// the list with a default box.
void CKOpAutoCompound::sortByContainment(CObList* elements)
{
    if (elements == nullptr)
        return;
    std::vector<CObject*> items;
    std::vector<CKRect> boxes;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        CObject* object = elements->GetNext(pos);
        auto* element = dynamic_cast<CKElement*>(object);
        items.push_back(object);
        boxes.push_back(element != nullptr ? element->getBBox() : CKRect());
    }
    for (size_t i = 0; i < items.size();) {
        size_t container = items.size();
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (boxes[j].Contains(boxes[i]))
                container = j;
        }
        if (container == items.size()) {
            ++i;
            continue;
        }
        // The last container moves to just before the current element, which
        // is examined again one place further on.
        CObject* moved = items[container];
        const CKRect movedBox = boxes[container];
        // The container lies after i, so erasing it does not shift the place it is inserted at.
        // Both vectors get the same move, since an item and its box are matched by index.
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(container));
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(container));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), moved);
        boxes.insert(boxes.begin() + static_cast<std::ptrdiff_t>(i), movedBox);
        ++i;
    }
    elements->RemoveAll();
    for (CObject* object : items)
        elements->AddTail(object);
}

// Must run before group, whose sort already changes the root's order. It walks the tree with a
// stack of its own instead of recursion and records the root and every compound below it, because
// the ordering pass is handed the whole tree.
void CKOpAutoCompound::snapshot(CKCompound* top)
{
    m_Before.clear();
    std::vector<CKCompound*> pending{top};
    while (!pending.empty()) {
        CKCompound* compound = pending.back();
        pending.pop_back();
        CompoundState state{compound, {}, compound->getColorIndex()};
        if (CKObList* children = compound->getChildElementList()) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
                auto* child = static_cast<CKElement*>(children->GetNext(pos));
                state.children.push_back(child);
                if (auto* nested = dynamic_cast<CKCompound*>(child))
                    pending.push_back(nested);
            }
        }
        m_Before.push_back(std::move(state));
    }
}

// Rebuilds the root's list from one pass over the sorted elements. Suppose it holds path A, an
// element T that is neither path nor compound, and path B inside A. A takes B into a new compound,
// T is skipped, and the root ends up as T followed by the compound. A path or compound that
// contains nothing and was not taken goes to the results as it is.
void CKOpAutoCompound::group()
{
    CKRootCompound* root = m_pDoc->getRootCompound();
    CObList* list = root->getChildElementList();
    sortByContainment(list);
    std::vector<CKElement*> items;
    std::vector<CKRect> boxes;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* element = static_cast<CKElement*>(list->GetNext(pos));
        items.push_back(element);
        boxes.push_back(element->getBBox());
    }
    const int groupable = CKElement::TYPE_PATH | CKElement::TYPE_COMPOUND;
    std::vector<bool> taken(items.size(), false);
    std::vector<CKElement*> skipped;
    std::vector<CKElement*> results;
    for (size_t i = 0; i < items.size(); ++i) {
        if (taken[i])
            continue;
        CKElement* element = items[i];
        if (!element->isElementType(groupable)) {
            skipped.push_back(element);
            continue;
        }
        std::vector<CKElement*> inside;
        // Grouping is flat: if A contains B and B contains C, A takes both, and the taken flag
        // keeps B from forming a compound of its own. A compound that is taken goes in whole, as a
        // nested child.
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (!taken[j] && items[j]->isElementType(groupable) && boxes[i].Contains(boxes[j])) {
                taken[j] = true;
                inside.push_back(items[j]);
            }
        }
        if (inside.empty()) {
            results.push_back(element);
            continue;
        }
        auto* compound = new CKCompound;
        inside.insert(inside.begin(), element);
        for (CKElement* member : inside) {
            compound->addChildElement(member);
            member->setParent(compound);
            m_pMoved->AddTail(member);
        }
        m_pCreated->AddTail(compound);
        results.push_back(compound);
    }
    list->RemoveAll();
    for (CKElement* element : skipped)
        list->AddTail(element);
    for (CKElement* element : results) {
        // Compounds that existed before also pass here, even when they took nothing in, and get
        // colour 0 and a new child order. This is why the snapshot keeps the colour and children
        // of old compounds as well.
        if (element->isElementType(CKElement::TYPE_COMPOUND)) {
            element->setColorIndex(0);
            static_cast<CKCompound*>(element)->sortChildElements();
        }
        list->AddTail(element);
        element->setParent(root);
    }
    root->invalidateBBox();
}

void CKOpAutoCompound::execute()
{
    if (m_pDoc == nullptr)
        return;
    CKRootCompound* root = m_pDoc->getRootCompound();
    if (root->getChildElementList() == nullptr || root->getChildElementList()->IsEmpty())
        return;
    // After a redo the lists must describe the latest run only; undo deletes exactly what
    // m_pCreated holds.
    m_pMoved->RemoveAll();
    m_pCreated->RemoveAll();
    snapshot(root);
    group();
    // Set before the pass runs, because the pass receives these settings. Undo does not put the
    // old values back.
    if (m_pSetting != nullptr) {
        CKOrderPara* order = m_pSetting->getOrderPara();
        order->m_iOrderType = 0;
        order->m_dRowHeight = 10.0;
    }
    if (CKAutoGroupOrderPass pass = orderPass())
        pass(m_pDoc, m_pView, root, m_pSetting);
    m_iState = STATE_DONE;
}

void CKOpAutoCompound::undo()
{
    // The selection may hold compounds that are deleted below, so it is emptied first.
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    // Every compound that existed gets its children, their order and its
    // colour back, which also takes the new compounds out of the tree.
    for (const CompoundState& state : m_Before) {
        CKObList* children = state.compound->getChildElementList();
        if (children != nullptr) {
            children->RemoveAll();
            for (CKElement* child : state.children) {
                children->AddTail(child);
                child->setParent(state.compound);
            }
        }
        state.compound->setColorIndex(state.colour);
        state.compound->invalidateBBox();
    }
    m_Before.clear();
    for (POSITION pos = m_pCreated->GetHeadPosition(); pos != nullptr;) {
        auto* compound = static_cast<CKCompound*>(m_pCreated->GetNext(pos));
        // By now the old parents list these elements again. The compound gives up its own list
        // before it is deleted, so the elements survive; only the list object is freed.
        freePointerList(compound->removeAllChildElements());
        delete compound;
    }
    m_pCreated->RemoveAll();
    m_iState = STATE_UNDONE;
}

void CKOpAutoCompound::redo()
{
    execute();
    m_iState = STATE_REDONE;
}

// ------------------------------------------------------- CKOpBatchReproduce

CKOpBatchReproduce::CKOpBatchReproduce(CKDoc* doc, IKOperationView* view, const CObList* selection, int columns,
                                       int rows, double columnStep, double rowStep, const CKRect& box, int workWidth,
                                       int workHeight, int mode, double areaHeight, double areaWidth)
    : CKOperation(doc, view), m_pSources(copyPointerList(selection)), m_iColumns(columns), m_iRows(rows),
      m_dColumnStep(columnStep), m_dRowStep(rowStep), m_iMode(mode), m_dTop(box.top), m_dBottom(box.bottom),
      m_dLeft(box.left), m_dRight(box.right), m_iWorkWidth(workWidth), m_iWorkHeight(workHeight),
      m_dAreaHeight(areaHeight), m_dAreaWidth(areaWidth)
{
    // Rounding can leave an edge at something like -3e-10. Without this, positions would take such
    // a box for one outside the area, choose another search and reject places that touch the edge.
    for (double* edge : {&m_dLeft, &m_dRight, &m_dTop, &m_dBottom}) {
        if (std::fabs(*edge) < 1e-8)
            *edge = 0.0;
    }
}

CKOpBatchReproduce::~CKOpBatchReproduce()
{
    // While done or redone, the copies are the drawing's, so the list lets go of them before it is
    // deleted. After an undo they are still in the list, because the drawing no longer holds them.
    if (m_pCopies != nullptr && (m_iState == STATE_DONE || m_iState == STATE_REDONE))
        m_pCopies->RemoveAll();
    delete m_pCopies;
    freePointerList(m_pSources);
}

bool CKOpBatchReproduce::positions(std::vector<std::pair<long long, long long>>& out, long long limit) const
{
    out.clear();
    if (m_iMode == MODE_GRID) {
        for (long long j = 0; j < m_iRows; ++j) {
            for (long long i = 0; i < m_iColumns; ++i) {
                // Position (0, 0) is the selection itself. Three columns and two rows give five
                // positions: (1,0), (2,0), (0,1), (1,1) and (2,1).
                if (i == 0 && j == 0)
                    continue;
                if (static_cast<long long>(out.size()) >= limit)
                    return false;
                out.emplace_back(i, j);
            }
        }
        return true;
    }
    const bool fillArea = m_iMode == MODE_FILL_AREA;
    const double W = fillArea ? m_dAreaWidth : m_iWorkWidth;
    const double H = fillArea ? m_dAreaHeight : m_iWorkHeight;
    const double l = m_dLeft, r = m_dRight, t = m_dTop, b = m_dBottom;
    const double cs = m_dColumnStep, rs = m_dRowStep;
    // The free gap between neighbouring copies; it is negative when the step is smaller than the
    // box.
    const double hI = cs - (r - l);
    const double vI = rs - (b - t);
    if (fillArea && (b - t > H || r - l > W))
        return true;
    // A step of 0 or less would never reach a stop test.
    if (!(cs > 0) || !(rs > 0))
        return true;

    using Test = bool (*)(double edge, double offset, double interval, double limit);
    // Asked after a position has been visited, to end the run. With a box from 0 to 10, a step of
    // 12 (gap 2) and a width of 50, column 3 ends at 46 and is kept; column 4 ends at 58, and 58 -
    // 2 > 50 stops the run. With a gap of 0 or more, a position that stops a run lies outside
    // itself.
    const Test beyondHigh = [](double edge, double offset, double interval, double lim) {
        return edge + offset - interval > lim;
    };
    const Test beyondLow = [](double edge, double offset, double interval, double) {
        return edge + offset + interval < 0;
    };
    struct Run {
        long long start;
        int direction;
        Test test;
        double edge;
    };
    const Run colRight{0, 1, beyondHigh, r};
    // In fill mode the runs to the left test the right edge, and rowsDownLast and its twin the
    // bottom edge. They stop no earlier than with the near edge, and the inside test drops
    // whatever they visit outside the area.
    const Run colLeftFrom0{0, -1, beyondLow, fillArea ? r : l};
    const Run colLeft{-1, -1, beyondLow, fillArea ? r : l};
    const Run rowsUp{0, 1, beyondHigh, b};
    const Run rowsUpFrom1{1, 1, beyondHigh, b};
    const Run rowsDownTop{-1, -1, beyondLow, t};
    const Run rowsDownTopFrom0{0, -1, beyondLow, t};
    const Run rowsDownLast{-1, -1, beyondLow, fillArea ? b : t};
    const Run rowsDownLastFrom0{0, -1, beyondLow, fillArea ? b : t};

    // Every visit is bounded too: a step tiny against the area would take
    // forever even where little is copied.
    const long long visitLimit = 50 * (limit + 1000);
    // Counted over all sweeps of one call. A limit of 100000 allows 5,050,000 visits; after that
    // the answer is false, and the && chains below start no further sweep.
    long long visits = 0;
    auto sweep = [&](const Run& rows, const Run& cols, bool skipOrigin) {
        for (long long j = rows.start;; j += rows.direction) {
            const double y = static_cast<double>(j) * rs;
            for (long long i = cols.start;; i += cols.direction) {
                const double x = static_cast<double>(i) * cs;
                if (++visits > visitLimit)
                    return false;
                const bool inside = l + x >= 0 && r + x <= W && t + y >= 0 && b + y <= H;
                if (inside && !(skipOrigin && i == 0 && j == 0)) {
                    if (static_cast<long long>(out.size()) >= limit)
                        return false;
                    out.emplace_back(i, j);
                }
                if (cols.test(cols.edge, x, hI, W))
                    break;
            }
            if (rows.test(rows.edge, y, vI, H))
                break;
        }
        return true;
    };
    // The four sweeps cover the quadrants around the selection without visiting a cell twice,
    // since the runs start at 0 on one side and at -1 on the other. A box from 10 to 20 on both
    // axes, steps of 10 and an area of 40 by 40 give columns and rows -1 to 2: 16 cells, less the
    // origin, is 15 copies.
    if (l >= 0 && r <= W && t >= 0 && b <= H)
        return sweep(rowsUp, colRight, true) && sweep(rowsDownTop, colRight, false) && sweep(rowsUp, colLeft, false) &&
               sweep(rowsDownLast, colLeft, false);
    // From here on the box sticks out of the area, so the origin fails the inside test and needs
    // no skipping. Each case leaves out the direction that leads further away: above 0 only rows
    // from 0 upwards can fit, left of 0 only columns to the right, and so on. The last return is
    // left for a box beyond the right edge.
    if (t < 0)
        return sweep(rowsUp, colRight, false) && sweep(rowsUp, colLeft, false);
    if (l < 0)
        return sweep(rowsUp, colRight, false) && sweep(rowsDownTop, colRight, false);
    if (b > H)
        return sweep(rowsDownTopFrom0, colRight, false) && sweep(rowsDownLastFrom0, colLeft, false);
    return sweep(rowsDownLastFrom0, colLeftFrom0, false) && sweep(rowsUpFrom1, colLeftFrom0, false);
}

// Makes one copy of every source for a single position, so three sources at ten positions give
// thirty elements; MAX_COPIES counts positions. Column 2 with a step of 12.5 moves a copy by 25
// from its source. A source whose duplicate is null is left out.
void CKOpBatchReproduce::copyAt(long long column, long long row)
{
    CKRootCompound* root = m_pDoc->getRootCompound();
    CKTransformer move(1, 0, static_cast<double>(column) * m_dColumnStep, 0, 1, static_cast<double>(row) * m_dRowStep);
    for (POSITION pos = m_pSources->GetHeadPosition(); pos != nullptr;) {
        CKElement* copy = static_cast<CKElement*>(m_pSources->GetNext(pos))->duplicate();
        if (copy == nullptr)
            continue;
        copy->transformTransformer(&move);
        copy->syncParent(root);
        root->addChildElement(copy);
        m_pCopies->AddTail(copy);
    }
}

void CKOpBatchReproduce::execute()
{
    if (m_pDoc == nullptr)
        return;
    // Only a first run builds copies. Redo must not come through here, as it puts back the
    // elements already in this list.
    delete m_pCopies;
    m_pCopies = new CKObList(16);
    m_pDoc->getRootCompound()->invalidateBBox();
    if (const CString why = refusal(); !why.IsEmpty()) {
        AfxMessageBox(why.GetString(), MB_OK | MB_ICONWARNING);
        return;
    }
    std::vector<std::pair<long long, long long>> at;
    // The answer can be ignored: refusal made the same search with the same limit and would have
    // returned a text had it failed.
    positions(at, MAX_COPIES);
    if (at.empty())
        return;
    for (const auto& [column, row] : at)
        copyAt(column, row);
    m_pDoc->addListToSelection(m_pCopies);
    m_iState = STATE_DONE;
}

CString CKOpBatchReproduce::refusal() const
{
    if (m_pDoc == nullptr)
        return {};
    std::vector<std::pair<long long, long long>> at;
    if (!positions(at, MAX_COPIES))
        return L"Batch replicate would make more than 100000 copies; nothing was copied.";
    // Copies of grids draw on the document's budget: copies that would pass
    // it are refused before one is made, as opening the saved document would.
    return at.empty() ? CString() : generationRefusalToAdd(m_pDoc->findRootCompound(), *m_pSources, at.size());
}

void CKOpBatchReproduce::undo()
{
    if (m_pDoc != nullptr) {
        m_pDoc->clearSelection();
        CKRootCompound* root = m_pDoc->getRootCompound();
        root->invalidateBBox();
        if (m_pCopies != nullptr && !m_pCopies->IsEmpty() && m_iState != STATE_NEW) {
            std::unordered_set<const CKElement*> copies;
            for (POSITION pos = m_pCopies->GetHeadPosition(); pos != nullptr;)
                copies.insert(static_cast<CKElement*>(m_pCopies->GetNext(pos)));
            // The copies leave the root but stay in m_pCopies, so redo can add the same elements
            // again without duplicating or counting anything.
            takeChildrenOut(root, copies);
        }
        m_pDoc->addListToSelection(m_pSources);
    }
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    // An execute that copied nothing stays a history entry that only
    // reselects; its copies list (empty) never belongs to the drawing.
    m_iState = STATE_UNDONE;
}

void CKOpBatchReproduce::redo()
{
    if (m_pDoc != nullptr) {
        m_pDoc->clearSelection();
        CKRootCompound* root = m_pDoc->getRootCompound();
        root->invalidateBBox();
        if (m_pCopies != nullptr) {
            // The copies still carry the translation from copyAt, so only their place in the root
            // and their parent are set.
            for (POSITION pos = m_pCopies->GetHeadPosition(); pos != nullptr;) {
                auto* copy = static_cast<CKElement*>(m_pCopies->GetNext(pos));
                root->addChildElement(copy);
                copy->setParent(root);
            }
        }
        m_pDoc->addListToSelection(m_pSources);
        m_pDoc->addListToSelection(m_pCopies);
    }
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_REDONE;
}
