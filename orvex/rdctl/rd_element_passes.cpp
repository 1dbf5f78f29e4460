// CKRDLCrunnerbase, element passes: the double-head pass (identical shapes
// of a row paired for both heads, every other element given the head
// nearer to it), the cuts on the cut-box layer, and the cutting of a job
// taller than the work area into areas with the feed after each.
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/document/element_types.h"
#include "orvex/jobs/shape_compare.h"
#include "orvex/jobs/strip_partition.h"
#include "orvex/rdctl/rd_element_order.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/path.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

using namespace element_types;
// Compounds and the root.
constexpr int TYPE_COMPOUNDS = TYPE_COMPOUND | TYPE_ROOT_COMPOUND;

CKRect boxOf(CKElement* e)
{
    CKRect r = e->getBBox();
    CKStripPartition::zeroTinyRectValues(r);
    return r;
}

// Inserts e before the first entry for which `before` holds, else at the tail.
template <class Before> void insertBy(std::vector<CKElement*>& list, CKElement* e, Before before)
{
    // The callers' conditions are strict, so an element with an equal key goes behind those
    // already there and ties keep their input order.
    auto at = std::find_if(list.begin(), list.end(), [&](CKElement* q) { return before(boxOf(q)); });
    list.insert(at, e);
}

// A box inside another, both normalised; sides may touch.
bool inside(const CKRect& outer, const CKRect& r)
{
    return r.left >= outer.left && r.right <= outer.right && r.top >= outer.top && r.bottom <= outer.bottom;
}

bool overlaps(const CKRect& a, const CKRect& b)
{
    // Boxes that merely touch do not overlap, so an element ending exactly on a window's edge
    // neither gets split nor limits the feed.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

// ---- Double-head pass ----

void CKRDLCrunnerbase::visitDoubleHead(CKObList* elements, int flag, int direction)
{
    (void)flag;
    (void)direction;
    if (!passCanWrite(elements))
        return;
    // Measuring visits each element where it stands, without pairing or shifting.
    if (m_bMeasuring) {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
            if (CKElement* e = elementAt(elements, pos))
                e->visit(this, nullptr);
        }
        return;
    }
    // The queue visit starts from the machine's head spacing and then carries m_dHeadDistance from
    // one record to the next.
    m_dHeadDistance = m_dMachineHeadSpace;
    std::vector<CKRdHeadRecord> queue;
    planDoubleHead(elements, queue, 0);
    visitDoubleHeadQueue(queue);
}

// Turns the list into records: kind 4 is a pair cut by both heads, stored as its left element and
// the distance to the other, and kind 3 is a single element. Repeats of a shape are grouped,
// groups are gathered into rows, partners are sought within a group, and the records finally
// return to list order.
void CKRDLCrunnerbase::planDoubleHead(CKObList* elements, std::vector<CKRdHeadRecord>& queue, int order)
{
    queue.clear();
    if (elements == nullptr || elements->IsEmpty())
        return;
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    const double space = m_dMachineHeadSpace;
    const CKRect box = getOutputBBox(elements, true);
    double headDistance = space;
    // The ratio is a percentage of the job's width: width 800 at 50 looks for partners 400 apart.
    if (others != nullptr && others->m_iBothHeadHalf != 0)
        headDistance = box.width() * others->m_dBothHeadHalfRatio * 0.01;
    bool leftToRight = box.width() / 2.0 > m_ptCurrent.x;
    // The same value serves as the tolerance of the shape comparison here and of the partner
    // distance in findNextAcrossBands.
    const double tolerance = others != nullptr ? others->m_dDegree : 0.1;

    // 1. Groups of repeats: one shape within a quarter of the first's
    // height of its bottom, ordered by left.
    std::vector<CKElement*> rest;
    // Remembers each element's place in the list for the final sort.
    std::map<CKElement*, size_t> order0;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        if (CKElement* e = elementAt(elements, pos)) {
            order0.emplace(e, rest.size());
            rest.push_back(e);
        }
    }
    std::vector<std::vector<CKElement*>> groups;
    while (!rest.empty()) {
        CKElement* first = rest.front();
        rest.erase(rest.begin());
        const CKRect r = boxOf(first);
        std::vector<CKElement*> group{first};
        for (auto it = rest.begin(); it != rest.end();) {
            const CKRect q = boxOf(*it);
            // Each candidate is compared with the group's first element, not with its neighbour,
            // so small differences cannot add up along a group. A first element of height 40
            // accepts bottoms up to and including 10 away.
            if (std::fabs(q.bottom - r.bottom) <= r.height() / 4.0 && isSameShape(first, *it, tolerance, nullptr, nullptr)) {
                const double left = q.left;
                insertBy(group, *it, [left](const CKRect& b) { return b.left > left; });
                it = rest.erase(it);
            } else {
                ++it;
            }
        }
        // 2. Groups by the bottom (order flag) or the top of their first.
        const CKRect g = boxOf(group.front());
        // With the flag set, lower groups come first (larger bottom); otherwise higher ones do
        // (smaller top).
        auto at = std::find_if(groups.begin(), groups.end(), [&](const std::vector<CKElement*>& other) {
            const CKRect o = boxOf(other.front());
            return order != 0 ? o.bottom < g.bottom : o.top > g.top;
        });
        groups.insert(at, std::move(group));
    }

    // 3. Rows of groups whose first tops lie within a quarter of the row's
    // first height; elements ordered by left or right alternately.
    std::vector<std::vector<std::vector<CKElement*>>> bands;
    std::vector<std::vector<CKElement*>> rows;
    std::vector<bool> backward;
    // The inner loop advances i. Its test for an empty band lets the first group in
    // unconditionally, so each round uses at least one group even when the seed has height 0.
    for (size_t i = 0; i < groups.size();) {
        const CKRect seed = boxOf(groups[i].front());
        std::vector<std::vector<CKElement*>> band;
        std::vector<CKElement*> row;
        for (; i < groups.size(); ++i) {
            const CKRect g = boxOf(groups[i].front());
            if (!band.empty() && !(std::fabs(g.top - seed.top) < seed.height() / 4.0))
                break;
            // The same elements are held twice: flat in the row, which gives the visiting order,
            // and grouped in the band, where partners are looked up. Pairing has to remove them
            // from both.
            for (CKElement* e : groups[i]) {
                const CKRect b = boxOf(e);
                if (leftToRight)
                    insertBy(row, e, [&](const CKRect& q) { return q.left > b.left; });
                else
                    insertBy(row, e, [&](const CKRect& q) { return q.right < b.right; });
            }
            band.push_back(groups[i]);
        }
        bands.push_back(std::move(band));
        rows.push_back(std::move(row));
        // The direction is stored per row because the partner search must walk its groups the way
        // the row is walked.
        backward.push_back(!leftToRight);
        leftToRight = !leftToRight;
    }

    // 4. Pairing.
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<CKElement*>& row = rows[r];
        for (size_t k = 0; k < row.size(); ++k) {
            CKElement* e = row[k];
            // The search removes e and any candidate from the bands, so neither is offered to a
            // later element.
            CKElement* partner = findNextAcrossBands(bands, e, headDistance, backward[r]);
            const double distance = partner != nullptr ? std::fabs(boxOf(partner).left - boxOf(e).left) : 0.0;
            // The heads cannot come closer than space, while the search may answer a nearer
            // element through its tolerance or a smaller half-mode distance. With space 300, a
            // candidate at 299.95 leaves e single, and the candidate stays in the row for its own
            // turn.
            if (partner != nullptr && distance >= space) {
                CKElement* left = boxOf(partner).left < boxOf(e).left ? partner : e;
                queue.push_back({left, 4, distance});
                // A partner comes from e's own group, hence from this row, and elements handled
                // earlier have left the group. It therefore stands after k, and erasing it there
                // keeps k valid and stops it being queued again.
                auto at = std::find(row.begin() + static_cast<std::ptrdiff_t>(k) + 1, row.end(), partner);
                if (at != row.end())
                    row.erase(at);
            } else {
                queue.push_back({e, 3, 0.0});
            }
        }
    }

    // 5. Back into the order of the list.
    std::stable_sort(queue.begin(), queue.end(), [&](const CKRdHeadRecord& a, const CKRdHeadRecord& b) {
        return order0[a.element] < order0[b.element];
    });
}

CKElement* CKRDLCrunnerbase::findNextAcrossBands(std::vector<std::vector<std::vector<CKElement*>>>& bands,
                                                 CKElement* e, double x, bool backward)
{
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    const double tolerance = others != nullptr ? others->m_dDegree : 0.1;
    const bool half = others != nullptr && others->m_iBothHeadHalf != 0;
    for (auto& band : bands) {
        if (band.empty())
            continue;
        // Only the band holding e can answer; in the others e is not found and the search goes on.
        CKElement* found = takeNextInBand(band, e, x, backward, tolerance);
        if (found == nullptr)
            continue;
        if (half) {
            const CKRect a = boxOf(found);
            const CKRect b = boxOf(e);
            // In half mode x is also read as a coordinate, the line between the heads' halves, and
            // a pair wholly on one side of it is refused. With x 400, boxes 0 to 50 and 400 to 450
            // are accepted, but 450 to 500 and 850 to 900 are not.
            if ((x > a.right && x > b.right) || (x < a.left && x < b.left))
                return nullptr;
        }
        return found;
    }
    return nullptr;
}

// Visits the records in order and sets the head state before each visit: sub type 4 for both
// heads, 1 for the head at the current position, 2 for the one further right. The hook sees that
// state just before the element is visited. The queue is empty afterwards.
void CKRDLCrunnerbase::visitDoubleHeadQueue(std::vector<CKRdHeadRecord>& queue)
{
    if (queue.empty())
        return;
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    const double space = m_dMachineHeadSpace;
    const double half = others != nullptr && others->m_iBothHeadHalf != 0 ? m_dHeadDistance : space;
    const double workWidth = device != nullptr ? device->getWorkAreaSize().x : 0.0;
    m_iHeadType = 4;
    m_iSubHeadType = 4;
    // Clears the flag on the way out even when a visit throws.
    struct Fixed {
        bool& flag;
        ~Fixed() { flag = false; }
    } fixed{m_bHeadsFixed};
    m_bHeadsFixed = true;
    auto visit = [this](CKElement* e, CKTransformer* t) {
        if (m_headVisitHook)
            m_headVisitHook(e, m_iSubHeadType, m_dHeadDistance);
        e->visit(this, t);
    };
    for (size_t i = 0; i < queue.size(); ++i) {
        const CKRdHeadRecord record = queue[i];
        CKElement* e = record.element;
        const CKRect box = boxOf(e);
        m_rcElementBox = box;
        m_iHeadType = 4;
        if (record.kind == 4) {
            m_iSubHeadType = 4;
            // This distance stays in force for the single elements that follow, until one of them
            // changes it.
            m_dHeadDistance = std::max(record.distance, space);
            visit(e, nullptr);
            continue;
        }
        const double c = (box.left + box.right) / 2.0;
        const double x = m_ptCurrent.x;
        const double d1 = std::fabs(c - x);
        const double d2 = std::fabs(c - (x + half));
        // The second head must be nearer to the box's centre, and the box must begin to its right
        // or between half and x + half. With x 0 and half 300, a box from 350 to 400 goes to the
        // second head; one from 280 to 340 does not, although its centre is nearer.
        const bool second =
            d2 < d1 && (x + half < box.left || (half < box.left && box.left < x + half));
        // Bitmaps and engraved areas stay with the first head, wherever they lie.
        const bool engraved = e->isElementType(TYPE_BITMAP | TYPE_ENGRAVE_AREA);
        if (!second || engraved) {
            m_iSubHeadType = 1;
            // If the room right of the box is narrower than the head distance, the distance falls
            // back to space: width 1000, right side 800 and distance 400 leave only 200.
            if (workWidth - box.right < m_dHeadDistance)
                m_dHeadDistance = space;
            m_dHeadDistance = std::max(m_dHeadDistance, space);
            visit(e, nullptr);
            if (!(second && engraved))
                m_iSubHeadType = 4;
            continue;
        }
        m_iSubHeadType = 2;
        // Reduces the distance to the box's left side, so that the shift below does not push the
        // element past 0: distance 400 and left 350 give 350. A negative result falls back to
        // space.
        if (m_dHeadDistance > box.left) {
            m_dHeadDistance = m_dHeadDistance - std::fabs(m_dHeadDistance - box.left);
            if (m_dHeadDistance < 0.0)
                m_dHeadDistance = space;
        }
        // The shift goes in as a transformer, so the element itself is not moved. A box at 350
        // with distance 350 is output at 0 for a head standing 350 further right.
        CKTransformer moved;
        moved.move(-m_dHeadDistance, 0.0);
        m_dHeadDistance = std::max(m_dHeadDistance, space);
        visit(e, &moved);
        m_iSubHeadType = 4;
    }
    queue.clear();
}

// ---- Cuts on the cut-box layer ----

void CKRDLCrunnerbase::cutOnBoxLayer(CKElement* e, CKTransformer* t, CKCutSetting* setting, int layer)
{
    if (e == nullptr || setting == nullptr)
        return;
    CKCutSetting* remembered = m_pCutSetting;
    const bool wasInProgress = m_bBoxCutInProgress;
    const int colour = e->getColorIndex();
    // The element's own colour and the runner's cut state come back however
    // the cut ends.
    struct Restore {
        CKRDLCrunnerbase& r;
        CKElement* e;
        int colour;
        CKCutSetting* setting;
        bool inProgress;
        // Starting the former layer again matters because beginCutLayer below has switched to the
        // box setting; without it, later cuts would go on under that one. With no former setting
        // there is nothing to restart.
        ~Restore()
        {
            e->setColorIndex(colour);
            r.m_pCutSetting = setting;
            r.m_bBoxCutInProgress = inProgress;
            if (setting != nullptr)
                r.beginCutLayer(setting, r.getDevice());
        }
    } restore{*this, e, colour, remembered, wasInProgress};
    m_pCutSetting = setting;
    m_bBoxCutInProgress = true;
    // A measuring run writes no layer parameters and skips the visit, but still goes through the
    // change of colour and layer.
    if (!m_bMeasuring) {
        check(RD_wPListVel(layer, setting->m_dCuttingSpeedS), "RD_wPListVel");
        check(RD_wPListMinP(layer, 1, setting->getEnergyLightOut(100.0f, 1)), "RD_wPListMinP");
        check(RD_wPListMinP(layer, 2, setting->getEnergyLightOut2(100.0f, 1)), "RD_wPListMinP");
        // Maximum powers are capped at 100: an energy of 120 is written as 100.
        check(RD_wPListMaxP(layer, 1, std::min(setting->m_fEnergy, 100.0f)), "RD_wPListMaxP");
        check(RD_wPListMaxP(layer, 2, std::min(setting->m_fEnergy2, 100.0f)), "RD_wPListMaxP");
        check(RD_wPListColor(layer, 255), "RD_wPListColor");
    }
    // For the visit the element carries the layer number as its colour, matching the parameters
    // written above; Restore puts its own colour back.
    e->setColorIndex(layer);
    beginCutLayer(setting, getDevice());
    if (!m_bMeasuring)
        e->visit(this, t);
}

void CKRDLCrunnerbase::cutRectOnBoxLayer(const CKRect& r, CKTransformer* t, CKCutSetting* setting, int layer)
{
    // The path is temporary and must outlive the call, since the restore step in cutOnBoxLayer
    // still writes its colour.
    std::unique_ptr<CKPath> path(new CKPath(r));
    path->setColorIndex(layer);
    cutOnBoxLayer(path.get(), t, setting, layer);
}

// ---- Areas ----

bool CKRDLCrunnerbase::cutIntoAreas(CKObList* elements, std::vector<CKObList*>& areas, std::vector<double>& feeds)
{
    splitIntoAreas(elements, areas, feeds);
    return !areas.empty();
}

// Moves what does not lie wholly inside area from c to out and leaves the rest in c. Nested
// compounds are divided recursively, so both sides keep the nesting. Other elements are never cut:
// one crossing the border moves as a whole.
void CKRDLCrunnerbase::splitCompoundByArea(CKCompound* c, const CKRect& area, CKCompound* out)
{
    if (c == nullptr || out == nullptr)
        return;
    // This precedes the box comparisons and the moves, because out is not given c's transformer.
    c->applyTransformer(nullptr);
    CKObList* children = c->getChildElementList();
    if (children == nullptr)
        return;
    // The loop works on a copy of the list because it removes children from c as it goes.
    std::vector<CKElement*> list;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        list.push_back(static_cast<CKElement*>(children->GetNext(pos)));
    for (CKElement* child : list) {
        if (child == nullptr || inside(area, boxOf(child)))
            continue;
        auto* sub = dynamic_cast<CKCompound*>(child);
        if (sub != nullptr && child->isElementType(TYPE_COMPOUNDS)) {
            auto* part = new CKCompound();
            splitCompoundByArea(sub, area, part);
            if (part->getChildElementList() == nullptr || part->getChildElementList()->IsEmpty())
                delete part;
            else
                out->addChildElement(part);
            // A nested compound with nothing left inside is detached before it is deleted, so c
            // keeps no pointer to it.
            if (sub->getChildElementList() == nullptr || sub->getChildElementList()->IsEmpty()) {
                c->removeChildElement(sub);
                delete sub;
            }
        } else {
            c->removeChildElement(child);
            out->addChildElement(child);
        }
    }
}

// Slides a window of the work area's height from the job's bottom towards its top. Each step
// collects what fits, moves it onto the work area and records the feed that follows. Areas and
// feeds grow in step, one feed per area. The caller receives the lists with the duplicates in
// them; the given elements stay unchanged.
void CKRDLCrunnerbase::splitIntoAreas(CKObList* elements, std::vector<CKObList*>& areas, std::vector<double>& feeds)
{
    if (elements == nullptr || elements->IsEmpty())
        return;
    const CKRect work = m_pSettings != nullptr ? m_pSettings->getWorkArea() : noDeviceWorkArea();
    // The height is also the window's step, so zero would never end the loop; the negated test
    // refuses NaN as well.
    const double H = work.height();
    if (!(H > 0.0))
        throw CKException("The work area has no height: the job cannot be cut into areas.");
    // The working list owns duplicates of the elements.
    std::vector<std::unique_ptr<CKElement>> working;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        CKElement* e = elementAt(elements, pos);
        if (e == nullptr)
            continue;
        CKElement* copy = e->duplicate();
        if (copy != nullptr)
            working.emplace_back(copy);
    }
    auto boxOfList = [](const std::vector<std::unique_ptr<CKElement>>& list) {
        // Needs a list with at least one element, which the loop condition below provides.
        CKRect r = boxOf(list.front().get());
        for (const auto& e : list)
            r.unionRect(boxOf(e.get()));
        return r;
    };
    const CKRect job = getOutputBBox(elements, false);
    double L = job.bottom;
    CKRect window(work.left, L - H, work.right, L);
    double U = window.top;
    const double tiny = 1e-9;
    while (job.top < L && !working.empty()) {
        if (!feeds.empty()) {
            const double bottom = boxOfList(working).bottom;
            // A blank strip below the next element is skipped by lengthening the previous feed:
            // window bottom 1300 and next bottom 800 add 500. Before the first area there is no
            // feed to lengthen.
            if (bottom != window.bottom) {
                feeds.back() += window.bottom - bottom;
                window.bottom = bottom;
                window.top = bottom - H;
            }
        }
        auto list = std::make_unique<CKObList>(16);
        std::vector<std::unique_ptr<CKElement>> waiting;
        std::vector<CKElement*> inArea;
        for (auto& owned : working) {
            CKElement* e = owned.get();
            const CKRect b = boxOf(e);
            if (inside(window, b)) {
                // Ownership passes from the working list to the area here.
                inArea.push_back(owned.release());
                continue;
            }
            // A compound crossing the window is divided: its inner part joins this area and the
            // remainder waits as a new compound. One left empty stays with the working list and is
            // destroyed when that list is replaced.
            if (overlaps(window, b) && e->isElementType(TYPE_COMPOUNDS) && dynamic_cast<CKCompound*>(e) != nullptr) {
                auto* c = static_cast<CKCompound*>(e);
                auto rest = std::make_unique<CKCompound>();
                splitCompoundByArea(c, window, rest.get());
                if (c->getChildElementList() != nullptr && !c->getChildElementList()->IsEmpty())
                    inArea.push_back(owned.release());
                if (rest->getChildElementList() != nullptr && !rest->getChildElementList()->IsEmpty()) {
                    const CKRect rb = boxOf(rest.get());
                    if (overlaps(window, rb))
                        U = std::max(U, rb.bottom);
                    waiting.emplace_back(rest.release());
                }
                continue;
            }
            // U is the highest line the next window may start from. An element reaching into this
            // window pushes it down to its own bottom, so that the next window covers it whole.
            if (overlaps(window, b))
                U = std::max(U, b.bottom);
            waiting.push_back(std::move(owned));
        }
        double r = H;
        if (!inArea.empty()) {
            CKRect areaBox = boxOf(inArea.front());
            for (CKElement* e : inArea)
                areaBox.unionRect(boxOf(e));
            // With height 600 and elements at 450 to 1000 and 0 to 500, the first window is 400 to
            // 1000. The second element sets U to 500, the feed is 1000 - 500 = 500, and the next
            // window, -100 to 500, holds that element completely.
            U = std::max(U, areaBox.top);
            r = L - U;
            feeds.push_back(r);
            std::vector<CKElement*> rows;
            // This empties inArea, so the area's box has to be taken before it.
            groupIntoRows(inArea, rows);
            CKTransformer down;
            // Every area is moved so that its lowest edge meets the work area's bottom: bottoms
            // 600 and 1000 give a move of -400.
            down.move(0.0, work.bottom - areaBox.bottom);
            for (CKElement* e : rows) {
                e->transform(&down);
                list->AddTail(e);
            }
            areas.push_back(list.release());
        } else if (!feeds.empty()) {
            // A window that took nothing produces no area; its full height is added to the
            // previous feed.
            feeds.back() += H;
        }
        // An element taller than the window never fits into an area: the
        // window would stop moving (or move past it and drop it).
        if (!(r > tiny)) {
            for (const auto& w : waiting) {
                if (boxOf(w.get()).height() > H)
                    throw CKException("An element is taller than the work area: the job cannot be cut into areas.");
            }
            r = H;
        }
        L -= r;
        working = std::move(waiting);
        window.bottom -= r;
        window.top = window.bottom - H;
        U = window.top;
    }
    // Elements still waiting once the window has passed the job's top would be lost, so the job is
    // refused. A lone element of height 700 with H 600 ends here: it fits neither window, and no
    // area was made.
    if (!working.empty())
        throw CKException("An element is taller than the work area: the job cannot be cut into areas.");
}
