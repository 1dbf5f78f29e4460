// The grid cells, strips and strip orders of the feeding machines' jobs.
#include "orvex/jobs/strip_partition.h"

#include "shapecore/model/compound.h"
#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>

namespace {

CKElement* elementAt(CObList& list, POSITION& pos) { return static_cast<CKElement*>(list.GetNext(pos)); }

// Copies the pointers only and drops null entries, so code that works on the result can use each
// element without a check. The list itself stays as it was.
std::vector<CKElement*> toVector(CObList& list)
{
    std::vector<CKElement*> out;
    out.reserve(static_cast<size_t>(list.GetCount()));
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        if (CKElement* e = elementAt(list, pos))
            out.push_back(e);
    }
    return out;
}

// Inserts e before the first entry for which `before(entryBox)` holds.
template <class Test>
void insertBefore(CObList& list, CKElement* e, Test before)
{
    // GetNext moves pos on, so the entry's own position is kept in `at` for InsertBefore. The
    // callers test with a strict comparison, so an element equal to existing entries lands behind
    // them and ties keep their order of arrival.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        CKElement* other = elementAt(list, pos);
        if (other != nullptr && before(CKStripPartition::boxOf(other))) {
            list.InsertBefore(at, e);
            return;
        }
    }
    list.AddTail(e);
}

// Places a row by the box of its first element alone, so whoever fills a row decides by its front
// where the row goes. Empty rows are stepped over and do not stop the search.
template <class Test>
void insertRowBefore(std::vector<std::vector<CKElement*>>& rows, std::vector<CKElement*> row, Test before)
{
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (!it->empty() && before(CKStripPartition::boxOf(it->front()))) {
            rows.insert(it, std::move(row));
            return;
        }
    }
    rows.push_back(std::move(row));
}

// The children of a compound that no window can take, counted as the strip
// layout splits them: a compound that fits whole counts nothing.
int countUnfit(CKElement* e, CKTransformer* outer, const CKRect& area)
{
    CKRect box;
    e->updateBBox(box, outer);
    CKStripPartition::zeroTinyRectValues(box);
    if (!CKElement::isBBoxValid(box))
        return 0;
    // Vertically only the height counts, because the strip window moves through the drawing with
    // the feeds. Left and right are compared as positions, because the window keeps the work
    // area's sides: a box from 10 to 90 fits an area from 0 to 80 in width but still fails.
    const bool fits = box.height() <= area.height() && box.left >= area.left && box.right <= area.right;
    if (fits)
        return 0;
    // A single element that does not fit counts one. A compound is opened instead, so one that is
    // too tall but has three children, two of which fit, adds only 1.
    auto* compound = dynamic_cast<CKCompound*>(e);
    if (compound == nullptr)
        return 1;
    if (compound->getChildElementList() == nullptr)
        return 0;
    CKTransformer scratch;
    // The combined transformer takes the children's coordinates to the drawing and becomes `outer`
    // one level down. It may point into `scratch`, which therefore has to live until the loop over
    // the children is done.
    CKTransformer* full = CKTransformer::getCombinedTransformer(compound->getTransformer(), outer, scratch);
    int n = 0;
    CObList& children = *compound->getChildElementList();
    for (POSITION pos = children.GetHeadPosition(); pos != nullptr;) {
        if (CKElement* child = elementAt(children, pos))
            n += countUnfit(child, full, area);
    }
    return n;
}

// splitCompoundByWindow with the transformation from the compound's parent
// to the drawing (null at the top).
void splitInto(CKCompound* compound, CKTransformer* outer, const CKRect& window, CKCompound* remainder)
{
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return;
    CKTransformer scratch;
    CKTransformer* full = CKTransformer::getCombinedTransformer(compound->getTransformer(), outer, scratch);
    // The frame may be the scratch of this call: take a copy that the
    // children can keep.
    CKTransformer frame;
    if (full != nullptr)
        frame = *full;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        // The position is saved before GetNext moves on, so that the child can be removed below
        // without disturbing the walk.
        const POSITION at = pos;
        CKElement* child = static_cast<CKElement*>(children->GetNext(pos));
        if (child == nullptr)
            continue;
        CKRect box;
        // The box is taken in drawing coordinates, the ones the window is given in, and not in
        // those of the compound.
        child->updateBBox(box, full != nullptr ? &frame : nullptr);
        CKStripPartition::zeroTinyRectValues(box);
        if (window.Contains(box))
            continue;
        // A nested compound stays in its parent and only its children are sorted out, into a
        // compound of their own under the remainder. That keeps the nesting on both sides of the
        // cut.
        if (auto* sub = dynamic_cast<CKCompound*>(child)) {
            auto* subRemainder = new CKCompound();
            splitInto(sub, full != nullptr ? &frame : nullptr, window, subRemainder);
            remainder->addChildElement(subRemainder);
            sub->invalidateBBox();
            continue;
        }
        children->RemoveAt(at);
        // The remainder compounds get no transformer, so a child that leaves its compound has to
        // take the whole transformation up to the drawing with it. Without this step it would jump
        // to another place.
        if (full != nullptr)
            child->transformTransformer(&frame);
        remainder->addChildElement(child);
    }
    // The compound may have lost children, so a box worked out earlier no longer describes it.
    compound->invalidateBBox();
}

bool hasChildren(CKCompound* c) { return c->getChildElementList() != nullptr && !c->getChildElementList()->IsEmpty(); }

} // namespace

// Clears rounding noise around zero, edge by edge; other values stay untouched. A left edge of
// -0.0000004 becomes 0 and so passes a test against a work area that starts at 0.
void CKStripPartition::zeroTinyRectValues(CKRect& r)
{
    for (double* v : {&r.left, &r.top, &r.right, &r.bottom}) {
        if (std::fabs(*v) <= 1e-6)
            *v = 0.0;
    }
}

CKRect CKStripPartition::boxOf(CKElement* e)
{
    CKRect box = e->getBBox();
    zeroTinyRectValues(box);
    return box;
}

// A null list, an empty one or one with only invalid boxes gives the rectangle of four zeros, so
// callers get a usable box in every case.
CKRect CKStripPartition::unionBoundingBox(CObList* elements)
{
    CKRect box(0.0, 0.0, 0.0, 0.0);
    if (elements == nullptr)
        return box;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        CKElement* e = elementAt(*elements, pos);
        if (e == nullptr)
            continue;
        const CKRect b = boxOf(e);
        if (CKElement::isBBoxValid(b))
            box.unionRect(b);
    }
    return box;
}

// Keeps a list ascending by left edge, provided it was so before the call. The boxes of the
// entries are asked for again on each insertion, so elements must not move while a list is being
// built.
void CKStripPartition::insertByLeft(CObList& list, CKElement* e)
{
    const double left = boxOf(e).left;
    insertBefore(list, e, [&](const CKRect& b) { return b.left > left; });
}

void CKStripPartition::insertByRightDescending(CObList& list, CKElement* e)
{
    const double right = boxOf(e).right;
    insertBefore(list, e, [&](const CKRect& b) { return b.right < right; });
}

void CKStripPartition::insertRowByBottomDescending(std::vector<std::vector<CKElement*>>& rows,
                                                   std::vector<CKElement*> row)
{
    // The bottom is read before the row is moved into the call, since the row can no longer be
    // relied on afterwards. The row must not be empty, because its first element is what gets
    // compared.
    const double bottom = boxOf(row.front()).bottom;
    insertRowBefore(rows, std::move(row), [&](const CKRect& b) { return b.bottom < bottom; });
}

void CKStripPartition::insertRowByTopAscending(std::vector<std::vector<CKElement*>>& rows,
                                               std::vector<CKElement*> row)
{
    const double top = boxOf(row.front()).top;
    insertRowBefore(rows, std::move(row), [&](const CKRect& b) { return b.top > top; });
}

// ---- Grid cells ----

std::vector<CKRect> CKStripPartition::gridCells(const CKCellGrid& grid, std::vector<int>* columns,
                                                std::vector<int>* rows)
{
    // Only the size of the work area is used; the cells are counted from 0. Each cell goes in at
    // the front, so the result runs opposite to the order of the loops, and `columns` and `rows`
    // are filled the same way to keep their indexes matched to the cells.
    std::vector<CKRect> cells;
    const double W = grid.workArea.width();
    const double H = grid.workArea.height();
    const int cw = grid.cellWidth;
    const int ch = grid.cellHeight;
    if (cw <= 0 || ch <= 0 || !(W > 0.0) || !(H > 0.0))
        return cells;
    // Partial cells at the far edges count.
    auto countOf = [](double size, int cell) {
        // A size of 1000 with cells of 300 gives 3 by whole division, and as 3 is less than 3.33
        // the count becomes 4. An exact 900 stays at 3.
        int n = static_cast<int>(size) / cell;
        if (n < size / cell)
            ++n;
        return n;
    };
    const int nColumns = countOf(W, cw);
    const int nRows = countOf(H, ch);
    CKRect base(0.0, 0.0, cw, ch);
    // With a direction other than 0 the rows are aligned to the far edge, so the partial row lies
    // at the top. For H = 1000 and cells of 300 there are 4 rows, row 0 goes from -200 to 100 and
    // row 3 ends exactly at 1000.
    if (grid.direction != 0) {
        base.top = H - static_cast<double>(nRows) * ch;
        base.bottom = base.top + ch;
    }
    for (int c = 0; c < nColumns; ++c) {
        for (int i = 0; i < nRows; ++i) {
            const int r = grid.direction == 0 ? i : nRows - 1 - i;
            // The margin of 0.01 on each side lets a cell take elements that lie right on its
            // lines in spite of rounding. Neighbouring cells therefore overlap by 0.02.
            CKRect cell(base.left + c * cw - 0.01, base.top + r * ch - 0.01, base.right + c * cw + 0.01,
                        base.bottom + r * ch + 0.01);
            cells.insert(cells.begin(), cell);
            if (columns != nullptr)
                columns->insert(columns->begin(), c);
            if (rows != nullptr)
                rows->insert(rows->begin(), r);
        }
    }
    return cells;
}

void CKStripPartition::divideIntoCells(const CKCellGrid& grid, CObList& source, bool toOrigin, CObList& out,
                                       std::vector<std::pair<int, int>>* cellIndexes)
{
    std::vector<int> columns;
    std::vector<int> rows;
    std::vector<CKRect> cells = gridCells(grid, &columns, &rows);
    const double x0 = 0.0;
    // This is the top of row 0 as gridCells places it, so that toOrigin moves a cell onto the
    // first cell of its grid and not always onto y = 0.
    const double y0 = grid.direction == 0 ? 0.0
                                          : grid.workArea.height() -
                                                std::ceil(grid.workArea.height() / grid.cellHeight) * grid.cellHeight;
    // Visit in the grid's order (the list holds the output order).
    for (size_t k = cells.size(); k-- > 0;) {
        const CKRect& cell = cells[k];
        auto* compound = new CKCompound();
        if (toOrigin) {
            CKTransformer move;
            move.move(x0 - cell.left, y0 - cell.top);
            compound->setTransformer(move);
        }
        for (POSITION pos = source.GetHeadPosition(); pos != nullptr;) {
            const POSITION at = pos;
            CKElement* e = elementAt(source, pos);
            if (e == nullptr)
                continue;
            const CKRect box = boxOf(e);
            // An element taken by a cell leaves the source at once, so in the overlap of two cells
            // the one visited first gets it. Elements that no cell contains whole remain in the
            // source for the caller.
            if (CKElement::isBBoxValid(box) && cell.Contains(box)) {
                compound->addChildElement(e);
                source.RemoveAt(at);
            }
        }
        if (!hasChildren(compound)) {
            delete compound;
            continue;
        }
        out.AddHead(compound);
        if (cellIndexes != nullptr)
            cellIndexes->insert(cellIndexes->begin(), {columns[k], rows[k]});
    }
}

// Takes the cell compounds apart without deleting the elements, which divideIntoCells moved in
// from the source list and did not duplicate. Their list is taken out and emptied first, so
// neither it nor the compound holds an element when it is deleted. A shift to the origin belongs
// to the compound and goes with it.
void CKStripPartition::detachCells(CObList& cells)
{
    for (POSITION pos = cells.GetHeadPosition(); pos != nullptr;) {
        auto* cell = static_cast<CKCompound*>(cells.GetNext(pos));
        if (cell == nullptr)
            continue;
        if (CKObList* borrowed = cell->removeAllChildElements()) {
            borrowed->RemoveAll();
            delete borrowed;
        }
        delete cell;
    }
    cells.RemoveAll();
}

// ---- Strips ----

void CKStripPartition::splitCompoundByWindow(CKCompound* compound, const CKRect& window, CKCompound* remainder)
{
    splitInto(compound, nullptr, window, remainder);
}

void CKStripPartition::divideIntoStrips(CObList* elements, const CKRect& workArea, CObList& strips,
                                        std::vector<double>& feeds, CObList* leftOut)
{
    if (elements == nullptr || elements->IsEmpty())
        return;
    // The strips are cut from the largest y towards smaller ones. The first window ends at the
    // bottom of the content, has the height of the work area and keeps its left and right sides
    // throughout.
    const CKRect B = unionBoundingBox(elements);
    const double H = workArea.height();
    CKRect window(workArea.left, B.bottom - H, workArea.right, B.bottom);
    // The cut line is the y up to which the material is finished after this window. It starts at
    // the window's top and moves towards its bottom when something crossing the top has to wait.
    double cutLine = window.top;
    double currentBottom = B.bottom;

    // The pool: duplicates, a compound replaced by its children.
    CKObList pool(64);
    // The strips are built from duplicates, so splitting and reordering them leaves the caller's
    // elements as they are. An element that cannot be duplicated is left out.
    auto addDuplicate = [&](CKElement* e, CKTransformer* outer) {
        CKElement* twin = e->duplicate();
        if (twin == nullptr)
            return;
        if (outer != nullptr)
            twin->transformTransformer(outer);
        pool.AddTail(twin);
    };
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        CKElement* e = elementAt(*elements, pos);
        if (e == nullptr)
            continue;
        auto* compound = dynamic_cast<CKCompound*>(e);
        if (compound == nullptr) {
            addDuplicate(e, nullptr);
            continue;
        }
        // The children keep the compound's transformation.
        if (CKObList* children = compound->getChildElementList()) {
            for (POSITION c = children->GetHeadPosition(); c != nullptr;) {
                if (CKElement* child = elementAt(*children, c))
                    addDuplicate(child, compound->getTransformer());
            }
        }
    }

    while (B.top < currentBottom) {
        auto* strip = new CKCompound();
        // Remainders are collected apart and join the pool after the pass. Added at once, they
        // would be reached by the same walk and tested against the window that has just cut them
        // off.
        std::vector<CKCompound*> remainders;
        for (POSITION pos = pool.GetHeadPosition(); pos != nullptr;) {
            const POSITION at = pos;
            CKElement* e = elementAt(pool, pos);
            if (e == nullptr)
                continue;
            const CKRect box = boxOf(e);
            if (window.Contains(box)) {
                pool.RemoveAt(at);
                strip->addChildElement(e);
                continue;
            }
            if (!window.Intersects(box))
                continue;
            // The part of a compound inside the window goes into this strip and the rest waits as
            // a compound of its own. The compound leaves the pool either way, and whichever half
            // has no children is deleted.
            if (auto* compound = dynamic_cast<CKCompound*>(e)) {
                auto* remainder = new CKCompound();
                splitCompoundByWindow(compound, window, remainder);
                pool.RemoveAt(at);
                if (!hasChildren(remainder)) {
                    delete remainder;
                    remainder = nullptr;
                } else {
                    remainders.push_back(remainder);
                }
                if (hasChildren(compound))
                    strip->addChildElement(compound);
                else
                    delete compound;
                if (remainder != nullptr) {
                    const CKRect rest = boxOf(remainder);
                    // The remainder moves the cut line only when its bottom lies within the
                    // window. The next window then starts no higher than that bottom and can take
                    // the piece whole.
                    if (window.Intersects(rest) && rest.bottom >= cutLine && rest.bottom <= window.bottom)
                        cutLine = rest.bottom;
                }
            } else if (e->isElementType(CKElement::TYPE_PATH)) {
                // A path across the window's top waits for a later strip,
                // whose window then starts at its bottom. One reaching past
                // the window's bottom too is taller than the work area and
                // never fits: it leaves the cut line where it is.
                if (box.bottom >= cutLine && box.bottom <= window.bottom)
                    cutLine = box.bottom;
            }
        }
        // A window without an element feeds the material on by its height,
        // or only up to the bottom of what crosses its top, which is then
        // cut whole in the next window.
        double feed = currentBottom - cutLine > 1e-9 ? currentBottom - cutLine : H;
        if (hasChildren(strip)) {
            const CKRect S = boxOf(strip);
            // Empty material above the strip's content is fed along with it. If the strip's top is
            // at 820 and the cut line at 760, the cut line becomes 820 and the next window ends
            // there.
            cutLine = std::max(cutLine, S.top);
            feed = currentBottom - cutLine;
            feeds.push_back(feed);
            orderStripRows(strip);
            strips.AddTail(strip);
        } else {
            delete strip;
            // Feeds and strips correspond one to one, so the feed of an empty window is added to
            // that of the strip before it. Ahead of the first strip there is no entry to add it
            // to.
            if (!strips.IsEmpty())
                feeds.back() += feed;
        }
        currentBottom -= feed;
        for (CKCompound* r : remainders)
            pool.AddTail(r);
        if (pool.IsEmpty())
            break;
        // The window moves by the same feed as currentBottom, so its bottom and currentBottom stay
        // equal from round to round.
        window.bottom -= feed;
        window.top = window.bottom - H;
        cutLine = window.top;
    }
    if (leftOut != nullptr) {
        // What no strip could take is handed to the caller, and the pool then lets go of it so
        // that the elements stand in one list only.
        leftOut->AddTail(&pool);
        pool.RemoveAll();
    }
}

void CKStripPartition::orderStripRows(CKCompound* strip)
{
    CKObList* children = strip->getChildElementList();
    if (children == nullptr)
        return;
    std::vector<CKElement*> remaining = toVector(*children);
    std::vector<std::vector<CKElement*>> rows;
    while (!remaining.empty()) {
        CKElement* opener = remaining.front();
        remaining.erase(remaining.begin());
        const CKRect ob = boxOf(opener);
        CObList row;
        row.AddTail(opener);
        for (auto it = remaining.begin(); it != remaining.end();) {
            // The first remaining element opens a row and its height sets the tolerance. With a
            // bottom of 400 and a height of 50, a bottom of 391 joins and 390 does not, because
            // the comparison is strict.
            if (std::fabs(boxOf(*it).bottom - ob.bottom) < ob.height() / 5.0) {
                insertByLeft(row, *it);
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
        // The row is sorted by left edge at this point, so its place among the rows follows the
        // bottom of its leftmost element, which need not be the opener.
        insertRowByBottomDescending(rows, toVector(row));
        row.RemoveAll();
    }
    children->RemoveAll();
    for (const auto& row : rows) {
        for (CKElement* e : row)
            children->AddTail(e);
    }
    strip->invalidateBBox();
}

void CKStripPartition::orderSerpentine(bool bottomFirst, CObList& list, double headX)
{
    const CKRect B = unionBoundingBox(&list);
    // Decides the direction of the first row. For content 600 wide, a headX of 200 starts left to
    // right and a headX of 300 starts right to left.
    bool leftToRight = B.width() / 2.0 > headX;
    std::vector<CKElement*> remaining = toVector(list);
    std::vector<std::vector<CKElement*>> rows;
    while (!remaining.empty()) {
        CKElement* opener = remaining.front();
        remaining.erase(remaining.begin());
        const CKRect ob = boxOf(opener);
        CObList row;
        row.AddTail(opener);
        for (auto it = remaining.begin(); it != remaining.end();) {
            // The tolerance is a quarter of the opener's height and includes the limit, so an
            // opener without height still gathers elements with exactly the same bottom.
            if (std::fabs(boxOf(*it).bottom - ob.bottom) <= ob.height() / 4.0) {
                insertByLeft(row, *it);
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
        if (bottomFirst)
            insertRowByBottomDescending(rows, toVector(row));
        else
            insertRowByTopAscending(rows, toVector(row));
        row.RemoveAll();
    }
    list.RemoveAll();
    for (const auto& row : rows) {
        CObList ordered;
        for (CKElement* e : row) {
            // The rows were built by left edge only to find their place. Each is now sorted again
            // for its own direction, by left edge ascending or by right edge descending, and the
            // direction flips after every row.
            if (leftToRight)
                insertByLeft(ordered, e);
            else
                insertByRightDescending(ordered, e);
        }
        list.AddTail(&ordered);
        ordered.RemoveAll();
        leftToRight = !leftToRight;
    }
}

int CKStripPartition::countUnfitForStrips(CObList* elements, const CKRect& workArea)
{
    int n = 0;
    if (elements == nullptr)
        return 0;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        if (CKElement* e = elementAt(*elements, pos))
            n += countUnfit(e, nullptr, workArea);
    }
    return n;
}
