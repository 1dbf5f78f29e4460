// CKView: Split Graph (the drawing cut into cells of a fixed width and
// height, for tables smaller than the drawing, with previews of the cells and
// of location markers for each cell) and Smooth PolyLine (runs of nearly
// collinear lines joined into one line).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "orvex/document/document.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_host.h"
#include "platform/dc.h"
#include "platform/pen.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// The grid of the settings over the drawing's box.
struct SplitGrid {
    CKRect box;          // B, the root's box
    double width = 0.0;  // column width
    double height = 0.0; // row height
    bool up = false;     // rows counted from the bottom
    int columns = 0;
    int rows = 0;
    double y0 = 0.0;     // top of the first row

    // Rows run downwards from y0 in both directions: up only moves y0, so row 0 is the top row
    // even when the grid is anchored at the bottom.
    CKRect cell(int column, int row) const
    {
        const double l = box.left + column * width;
        const double t = y0 + row * height;
        return CKRect(l, t, l + width, t + height);
    }
};

// False when there is nothing to split or the cell size is not usable (a
// width or height of 0 or below would never advance the cuts).
bool readGrid(CKDoc* doc, const CKSetting* setting, SplitGrid& g)
{
    if (doc == nullptr || setting == nullptr || setting->m_iDRectWidth <= 0 || setting->m_iDRectHeight <= 0)
        return false;
    CKRootCompound* root = doc->findRootCompound();
    if (root == nullptr)
        return false;
    // When a later check fails the grid is left partly filled, so callers must not use it after
    // false.
    g.box = root->getBBox();
    if (!g.box.isValid())
        return false;
    g.width = setting->m_iDRectWidth;
    g.height = setting->m_iDRectHeight;
    g.up = setting->m_iDDirection == 1;
    // Rounded up, so the cells cover the whole box and the last one may reach past it: a box 250
    // wide with cells of 100 gives 3 columns.
    g.columns = static_cast<int>(std::ceil(g.box.width() / g.width));
    g.rows = static_cast<int>(std::ceil(g.box.height() / g.height));
    // Counting from the bottom lets the surplus stick out at the top. With top 0, bottom 250 and a
    // height of 100 there are 3 rows and y0 is -50, so the cell borders lie at -50, 50, 150 and
    // 250.
    g.y0 = g.up ? g.box.bottom - g.rows * g.height : g.box.top;
    return true;
}

// Rounds to the nearest whole number, halves upwards.
double roundHalfUp(double v)
{
    // A tie goes to the higher value for negative numbers too: -2.5 becomes -2, where std::round
    // would give -3.
    return std::floor(v + 0.5);
}

bool isGroup(CKElement* e)
{
    // The cast is tested besides the type because callers follow a true answer with a static_cast
    // to CKCompound.
    const int type = e->getElementType();
    return (type == CKElement::TYPE_COMPOUND || type == CKElement::TYPE_ROOT_COMPOUND) &&
           dynamic_cast<CKCompound*>(e) != nullptr;
}

// One open piece being built while a path is cut.
struct Piece {
    // Segments know only their end, so a piece has to carry its own start point.
    CKPoint start;
    // Plain pointers that Piece does not delete. Copying a piece shares them, so whoever copies
    // one must clear the source or the segments have two owners.
    std::vector<CKSegment*> segments;
};

// The extent of a segment along the axis (x for vertical cuts).
void segmentExtent(CKSegment* s, const CKPoint& start, int orientation, double& lo, double& hi)
{
    CKPoint end = s->getEndPt();
    auto along = [orientation](const CKPoint& p) { return orientation == 0 ? p.x : p.y; };
    lo = std::min(along(start), along(end));
    hi = std::max(along(start), along(end));
    // The ends alone would hide a bulge. A curve with both ends at x 0 and both control points at
    // x 10 reaches x 7.5, and a cut at 5 would be missed without the exact box.
    if (s->isCurveTo()) {
        auto* c = static_cast<CKCurveTo*>(s);
        const CKRect b = CKCurveTo::getExactBBox(start, c->getControlPt1(), c->getControlPt2(), end);
        lo = orientation == 0 ? b.left : b.top;
        hi = orientation == 0 ? b.right : b.bottom;
    }
}

// Walks the segments of a path and cuts them at the line, keeping the pieces.
class PathCutter {
public:
    // Starts with the head open, the stretch from the path's start point to the first cut.
    // Segments must then be fed in path order, after which either restore or finishInto is called,
    // depending on cutHappened.
    PathCutter(CKPath* path, double c, int orientation, const CKPoint& lineA, const CKPoint& lineB)
        : m_c(c), m_orientation(orientation), m_lineA(lineA), m_lineB(lineB)
    {
        m_head.start = path->getStartPt();
        m_cur = &m_head;
    }

    // Frees what was never handed out. restore and finishInto empty the lists they pass on, so
    // those segments are not deleted here a second time.
    ~PathCutter()
    {
        for (Piece& p : m_pieces)
            for (CKSegment* s : p.segments)
                delete s;
        for (CKSegment* s : m_open.segments)
            delete s;
        for (CKSegment* s : m_head.segments)
            delete s;
    }

    bool cutHappened() const { return m_bCut; }

    // Takes the segment (owned from now on); more tells whether segments
    // follow it.
    void feed(CKSegment* s, const CKPoint& start, bool more)
    {
        double lo, hi;
        segmentExtent(s, start, m_orientation, lo, hi);
        // A segment the cut line cannot reach goes on whole, without an intersection. The small
        // margin keeps segments that only touch the line in play, since a touch at an end can be a
        // cut.
        if (m_c < lo - 1e-8 || m_c > hi + 1e-8) {
            append(s, start);
            return;
        }
        if (s->isLine())
            feedLine(static_cast<CKLineTo*>(s), start, more);
        else if (s->isCurveTo())
            feedCurve(static_cast<CKCurveTo*>(s), start, more);
        else
            append(s, start);
    }

    // Back into the path when no cut happened (the path then stays).
    void restore(CKPath* path)
    {
        // Without a cut the head never closed and holds all the segments in their old order, so it
        // is the only list to give back.
        for (CKSegment* s : m_head.segments)
            path->getSegmentList()->AddTail(s);
        m_head.segments.clear();
    }

    // The pieces as paths of the given colour, in result order.
    void finishInto(bool closed, int colorIndex, CKObList& out)
    {
        std::vector<Piece> result;
        // A piece is still open unless the last cut fell on the very end of the path.
        const bool open = m_cur != nullptr;
        if (closed) {
            // The piece passing the start point is joined into one.
            if (open) {
                // Take a square from (0,0) by (10,0) and (10,10) to (0,10) and back, cut at x 5.
                // The head is (0,0) to (5,0), and the piece open at the end runs from (5,10) by
                // (0,10) to (0,0). Appending the head makes that one path, so the result is two
                // pieces and not three.
                for (CKSegment* s : m_head.segments)
                    m_cur->segments.push_back(s);
                m_head.segments.clear();
                finish();
            } else if (!m_head.segments.empty()) {
                m_pieces.push_back(m_head);
                m_head.segments.clear();
            }
            result.swap(m_pieces);
        } else {
            // An open path keeps its two loose ends: the head comes first and the other pieces
            // follow in path order.
            if (open)
                finish();
            if (!m_head.segments.empty()) {
                result.push_back(m_head);
                m_head.segments.clear();
            }
            for (Piece& p : m_pieces)
                result.push_back(p);
            m_pieces.clear();
        }
        for (Piece& p : result) {
            auto* path = new CKPath(p.start);
            for (CKSegment* s : p.segments)
                path->addSegment(s);
            // The new path has the segments now, so the piece must let go of them.
            p.segments.clear();
            path->setColorIndex(colorIndex);
            out.AddTail(path);
        }
    }

private:
    void append(CKSegment* s, const CKPoint& start)
    {
        if (m_cur == nullptr)
            startPiece(start);
        m_cur->segments.push_back(s);
    }

    void startPiece(const CKPoint& start)
    {
        m_open = Piece{start, {}};
        m_cur = &m_open;
    }

    // Ends the open piece: the head's end makes the first cut, later pieces
    // go to the results. Nothing stays open afterwards.
    void finish()
    {
        // The head is not moved to the results here, because only finishInto knows whether it
        // stands alone or is joined to the last piece. A later piece without segments is dropped,
        // so no empty path comes out.
        if (m_cur == &m_head) {
            m_bCut = true;
        } else if (m_cur != nullptr && !m_cur->segments.empty()) {
            m_pieces.push_back(*m_cur);
            m_cur->segments.clear();
        }
        m_cur = nullptr;
    }

    // A crossing at a segment's start: the piece so far ends there.
    void cutAtStart(const CKPoint& start)
    {
        // A corner on the cut line is met twice, as the end of one segment and the start of the
        // next. The second time a fresh piece is already open and empty; it is merely started
        // again at the same point, and no extra piece results.
        if (m_cur == nullptr || !m_cur->segments.empty() || m_cur == &m_head)
            finish();
        startPiece(start);
    }

    // A crossing at a segment's end (the segment already appended).
    void cutAtEnd(const CKPoint& end, bool more)
    {
        // After the last segment no new piece is opened. The null m_cur that remains tells
        // finishInto that nothing waits to be joined with the head.
        finish();
        if (more)
            startPiece(end);
    }

    void feedLine(CKLineTo* line, const CKPoint& start, bool more)
    {
        int kind = 0;
        double t = 0.0, tLine = 0.0;
        CKPoint hit;
        const CKPoint end = line->getEndPt();
        const bool met = CKLineTo::lineLineIntersect(start, end, m_lineA, m_lineB, &kind, &t, &tLine, &hit);
        // A line along the cut line is not cut.
        if (!met || kind != 1 || t < -1e-8 || t > 1.0 + 1e-8) {
            append(line, start);
            return;
        }
        // The parameter t tells where on the line the crossing lies: near 0 the cut comes before
        // the line, near 1 after it, and neither divides it. Dividing there would leave a line of
        // almost no length.
        if (std::fabs(t) <= 1e-8) {
            cutAtStart(start);
            m_cur->segments.push_back(line);
        } else if (std::fabs(t - 1.0) <= 1e-8) {
            append(line, start);
            cutAtEnd(end, more);
        } else {
            // A line from x 0 to x 10 cut at x 4 has t 0.4. The new line ends at x 4 and closes
            // the piece so far, while the old object opens the next piece and still ends at x 10.
            auto* first = new CKLineTo();
            line->subDivide(start, t, *first);
            first->setSegmentStyle(line->getSegmentStyle());
            append(first, start);
            const CKPoint cut = first->getEndPt();
            finish();
            startPiece(cut);
            m_cur->segments.push_back(line);  // the second half keeps the end
        }
    }

    void feedCurve(CKCurveTo* curve, const CKPoint& start, bool more)
    {
        double tc[CKCurveTo::MAX_INTERSECTIONS], tl[CKCurveTo::MAX_INTERSECTIONS];
        CKPoint points[CKCurveTo::MAX_INTERSECTIONS];
        int count = 0, flag = 0;
        const bool met = curve->intersectLine(start, m_lineA, m_lineB, tc, tl, points, count, 1e-8, flag);
        if (!met || flag == 7 || count <= 0) {
            append(curve, start);
            return;
        }
        // The crossings must be in rising order, because the loop cuts the curve from its start
        // and keeps only the remainder for the next one.
        std::vector<double> ts(tc, tc + std::min(count, CKCurveTo::MAX_INTERSECTIONS));
        std::sort(ts.begin(), ts.end());
        const int style = curve->getSegmentStyle();
        // The remainder is a copy that the loop replaces after each division, so the original can
        // be deleted at once. Its style was read before that and is set on every part, since the
        // divided curves do not get it otherwise in this code.
        auto* rest = new CKCurveTo(*curve);
        delete curve;
        CKPoint restStart = start;
        double previous = 0.0;
        bool endHit = false;
        for (double t : ts) {
            if (t < -1e-8 || t > 1.0 + 1e-8)
                continue;
            if (std::fabs(t) <= 1e-8) {
                if (previous == 0.0)
                    cutAtStart(start);
                continue;
            }
            if (std::fabs(t - 1.0) <= 1e-8) {
                // Only noted here: cutAtEnd needs the last part to be in the piece already, and
                // that part is appended after the loop.
                endHit = true;
                continue;
            }
            // Two crossings at the same place, as where the curve touches the line, make one cut.
            if (t <= previous + 1e-8)
                continue;
            // The crossings refer to the whole curve, but the division works on the remainder, so
            // t is rescaled. With crossings at 0.25 and 0.5, the second lies at (0.5 - 0.25) / (1
            // - 0.25), one third of the remainder.
            const double local = (t - previous) / (1.0 - previous);
            CKCurveTo left, right;
            rest->subDivide(restStart, local, left, right);
            auto* piece = new CKCurveTo(left);
            piece->setSegmentStyle(style);
            append(piece, restStart);
            restStart = left.getEndPt();
            finish();
            startPiece(restStart);
            delete rest;
            rest = new CKCurveTo(right);
            rest->setSegmentStyle(style);
            previous = t;
        }
        append(rest, restStart);
        if (endHit)
            cutAtEnd(rest->getEndPt(), more);
    }

    double m_c;
    int m_orientation;
    CKPoint m_lineA, m_lineB;
    // From the path's start point to the first cut; kept apart from the other pieces until
    // finishInto.
    Piece m_head;
    Piece m_open;
    // Points at m_head or m_open inside this same object, or is null when no piece is open. A
    // copied cutter would still point into the one it was copied from.
    Piece* m_cur;
    std::vector<Piece> m_pieces;
    bool m_bCut = false;
};

// Every path of W cut at the lines of one direction (step 4 or 5 of the
// command); W keeps its order, each path replaced by its pieces.
void cutAll(std::vector<CKPath*>& work, const SplitGrid& g, int orientation)
{
    std::vector<CKPath*> result;
    for (CKPath* p : work) {
        // The paths that p has become so far. A cut replaces an entry by its pieces in place,
        // which keeps the order of the whole drawing.
        std::vector<CKPath*> list{p};
        size_t i = 0;
        while (i < list.size()) {
            CKPath* q = list[i];
            const CKRect b = q->getBBox();
            bool restart = false;
            double step, v;
            if (orientation == 0) {
                step = g.width;
                // The walk starts at the grid line nearest to the path's left edge. With lines
                // every 100 from 0, a path starting at 130 begins with the line at 100, which
                // misses it and does nothing, and goes on to 200; one starting at 170 begins at
                // 200 directly.
                v = g.box.left + roundHalfUp((b.left - g.box.left) / step) * step;
            } else if (!g.up) {
                step = g.height;
                v = g.box.top + roundHalfUp((b.top - g.box.top) / step) * step;
            } else {
                step = -g.height;
                // Here the lines are measured from the bottom of the box and walked upwards, to
                // match the y0 of readGrid. For a bottom of 250 and a height of 100 they are 250,
                // 150 and 50.
                v = g.box.bottom - roundHalfUp((g.box.bottom - b.bottom) / g.height) * g.height;
            }
            // The walk ends once the line leaves the drawing's box or passes the far side of this
            // path. The margin at the drawing's edge absorbs the rounding of repeated steps.
            auto more = [&]() {
                if (orientation == 0)
                    return (v < g.box.right || std::fabs(v - g.box.right) <= 1e-8) && v < b.right;
                if (!g.up)
                    return (v < g.box.bottom || std::fabs(v - g.box.bottom) <= 1e-8) && v < b.bottom;
                return (v > g.box.top || std::fabs(v - g.box.top) <= 1e-8) && v > b.top;
            };
            // The box b is read once for the path and stays valid for the whole walk, because a
            // path that falls into pieces ends it.
            for (; more(); v += step) {
                CKObList pieces;
                CKView::splitPathAtLine(q, v, orientation, pieces);
                const INT_PTR n = pieces.GetCount();
                // The result takes the place of q even if it is the same path, because
                // splitPathAtLine may have deleted the one it was given. With no result at all the
                // path was not touched and q remains valid.
                if (n == 1) {
                    q = static_cast<CKPath*>(pieces.RemoveHead());
                    list[i] = q;
                } else if (n >= 2) {
                    std::vector<CKPath*> replaced;
                    while (!pieces.IsEmpty())
                        replaced.push_back(static_cast<CKPath*>(pieces.RemoveHead()));
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), replaced.begin(), replaced.end());
                    // The list has changed under the index, so it is gone through again from its
                    // beginning. This comes to an end because finished pieces only touch the lines
                    // at their edges, where splitPathAtLine does not cut.
                    restart = true;
                    break;
                }
            }
            i = restart ? 0 : i + 1;
        }
        result.insert(result.end(), list.begin(), list.end());
    }
    work.swap(result);
}

CPoint toPixel(const CKTransformer& t, double x, double y)
{
    CKPoint p(x, y);
    t.transform(p);
    // Rounded to the nearest pixel, not cut off, so lines shared by neighbouring cells fall on the
    // same pixels.
    return CPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

void line(CDC* dc, const CPoint& a, const CPoint& b)
{
    dc->MoveTo(a);
    dc->LineTo(b);
}

// The legs of the four L-shaped markers of a cell in millimetres (vertical
// leg, then horizontal leg, for top left, top right, bottom left, bottom
// right).
struct Leg {
    CKPoint a, b;
    bool vertical;
    int corner;  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
};

std::vector<Leg> markerLegs(const CKRect& cell, double h, double v, double s)
{
    // h and v set the marker's corner in from the cell's sides and s is the length of a leg. In a
    // cell from (0,0) to (100,100) with h 5, v 5 and s 10, the top left corner is at (5,5) with
    // legs to (5,15) and (15,5); the bottom right one is at (95,95) with legs from (95,85) and
    // (85,95).
    const double l = cell.left, t = cell.top, r = cell.right, b = cell.bottom;
    return {
        {CKPoint(l + h, t + v), CKPoint(l + h, t + v + s), true, 0},
        {CKPoint(l + h, t + v), CKPoint(l + h + s, t + v), false, 0},
        {CKPoint(r - h, t + v), CKPoint(r - h, t + v + s), true, 1},
        {CKPoint(r - h - s, t + v), CKPoint(r - h, t + v), false, 1},
        {CKPoint(l + h, b - v - s), CKPoint(l + h, b - v), true, 2},
        {CKPoint(l + h, b - v), CKPoint(l + h + s, b - v), false, 2},
        {CKPoint(r - h, b - v - s), CKPoint(r - h, b - v), true, 3},
        {CKPoint(r - h - s, b - v), CKPoint(r - h, b - v), false, 3},
    };
}

}  // namespace

// The result lies between -180 and 180, so two nearly equal directions can differ by almost 360
// and callers have to fold the difference. A line of no length gives 0.
double lineAngleDegrees(const CKPoint& from, const CKPoint& to)
{
    // Over the whole circle, so that a line turning straight back has the
    // opposite direction and never continues a run.
    return std::atan2(to.y - from.y, to.x - from.x) * 180.0 / M_PI;
}

// ------------------------------------------------------------ flattening

void CKView::collectSplitPaths(CKElement* element, CKTransformer* inherited, CKObList& out, CKObList* kept)
{
    if (element == nullptr)
        return;
    if (isGroup(element)) {
        CKTransformer combined;
        // The group's own transformer is combined with what came from above and handed down, so a
        // path deep inside several groups receives the placement of all of them. Children get a
        // copy that lives in this call, or null when there is nothing to apply.
        CKTransformer* passed = CKTransformer::getCombinedTransformer(element->getTransformer(), inherited, combined);
        CKTransformer copy;
        if (passed != nullptr)
            copy = *passed;
        if (CKObList* children = static_cast<CKCompound*>(element)->getChildElementList())
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                collectSplitPaths(static_cast<CKElement*>(children->GetNext(pos)), passed != nullptr ? &copy : nullptr,
                                  out, kept);
        return;
    }
    if (auto* path = dynamic_cast<CKPath*>(element); path != nullptr && element->isElementType(CKElement::TYPE_PATH)) {
        // The work is done on a duplicate without a parent, so the drawing is unchanged until the
        // operation is executed.
        CKPath* dup = path->duplicate();
        dup->setParent(nullptr);
        dup->toCurve();
        if (inherited != nullptr)
            dup->transformTransformer(inherited);
        // The path's own placement is worked into its points and then reset. The cuts compare
        // plain coordinates with the grid, and a transformer left in place would move the finished
        // pieces a second time.
        if (CKTransformer* own = dup->getTransformer()) {
            CKTransformer geometry(*own);
            geometry.setInnerTransformer(nullptr);
            dup->transform(&geometry);
            own->reset();
        }
        // The cuts rely on getBBox, which must not return the box from before the points moved.
        dup->invalidateBBox();
        out.AddTail(dup);
        return;
    }
    // Bitmaps, engraving areas, texts and the like are not cut: inside a
    // group they are kept as copies where the group put them.
    if (kept != nullptr) {
        CKElement* copy = element->duplicate();
        if (copy != nullptr) {
            copy->setParent(nullptr);
            if (inherited != nullptr)
                copy->transformTransformer(inherited);
            kept->AddTail(copy);
        }
    }
}

// ------------------------------------------------------------ one cut

void CKView::splitPathAtLine(CKPath* path, double c, int orientation, CKObList& out)
{
    if (path == nullptr)
        return;
    // The path is given up to this function once a cut happens: it is deleted and the pieces in
    // out take its place. Otherwise it survives, either returned in out or, when the line does not
    // pass through its box, left with the caller and out unchanged.
    const CKRect box = path->getBBox();
    const double lo = orientation == 0 ? box.left : box.top;
    const double hi = orientation == 0 ? box.right : box.bottom;
    // A line within 0.0001 of an edge would only shave off a sliver. This is also what keeps
    // cutAll from cutting a finished piece again along the line that made it.
    if (std::fabs(c - lo) <= 0.0001 || std::fabs(c - hi) <= 0.0001 || !(c > lo && c < hi))
        return;
    CKObList* segments = path->getSegmentList();
    if (segments == nullptr || segments->IsEmpty()) {
        out.AddTail(path);
        return;
    }
    // The cut line reaches 1 beyond the box on both sides, so a crossing right at the box's edge
    // is not at the line's own end.
    const CKPoint a = orientation == 0 ? CKPoint(c, box.top - 1.0) : CKPoint(box.left - 1.0, c);
    const CKPoint b = orientation == 0 ? CKPoint(c, box.bottom + 1.0) : CKPoint(box.right + 1.0, c);
    const bool closed = path->isClosed();
    PathCutter cutter(path, c, orientation, a, b);
    CKPoint current = path->getStartPt();
    while (!segments->IsEmpty()) {
        auto* s = static_cast<CKSegment*>(segments->RemoveHead());
        const CKPoint end = s->getEndPt();
        // The segment is taken out of the path before it is fed, so that path and cutter never own
        // it together. The list then tells whether another one follows.
        cutter.feed(s, current, !segments->IsEmpty());
        current = end;
    }
    // The line can pass through the box without meeting a segment, for instance through a gap
    // between them. The segments go back and the same path is returned.
    if (!cutter.cutHappened()) {
        cutter.restore(path);
        path->invalidateBBox();
        out.AddTail(path);
        return;
    }
    cutter.finishInto(closed, path->getColorIndex(), out);
    // Its segments were moved to the cutter, so only the empty path is deleted.
    delete path;
}

// ------------------------------------------------------------ the command

bool CKView::canSplitGraph()
{
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    return root != nullptr && root->getChildElementList() != nullptr && !root->getChildElementList()->IsEmpty();
}

void CKView::splitGraphCommand()
{
    if (m_pSetting == nullptr || !canSplitGraph())
        return;
    {
        CKDivideModel dialog(this, m_pSetting);
        if (dialog.runModal(dialog) != IDOK)
            return;
    }
    // Read after the dialog has closed, so the grid follows the settings as they stand then.
    SplitGrid g;
    if (!readGrid(m_pDoc, m_pSetting, g))
        return;
    CKRootCompound* root = m_pDoc->findRootCompound();
    std::vector<CKPath*> work;
    // Three sets are gathered: work holds copies of paths to be cut, kept holds copies of other
    // elements found inside groups, and replaced holds the drawing's own children that the copies
    // stand for.
    auto* kept = new CKObList;
    auto* replaced = new CKObList;
    for (POSITION pos = root->getChildElementList()->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(root->getChildElementList()->GetNext(pos));
        if (child == nullptr)
            continue;
        // A child that holds no path stays in the drawing as it is.
        const bool leaf = !isGroup(child) && !child->isElementType(CKElement::TYPE_PATH);
        if (leaf)
            continue;
        CKObList paths, others;
        collectSplitPaths(child, nullptr, paths, &others);
        // A group without paths stays as it is.
        if (paths.IsEmpty())
            continue;
        // Groups are dissolved by the command: their paths join one flat list, and the pieces end
        // up directly under the root.
        while (!paths.IsEmpty())
            work.push_back(static_cast<CKPath*>(paths.RemoveHead()));
        while (!others.IsEmpty())
            kept->AddTail(others.RemoveHead());
        replaced->AddTail(child);
    }
    // The second pass works on the pieces of the first, so a path crossing a corner of the grid is
    // cut both ways.
    cutAll(work, g, 0);
    cutAll(work, g, 1);
    if (work.empty()) {
        // The list is emptied before it is deleted, as its entries would be elements of the
        // drawing and not copies.
        replaced->RemoveAll();
        delete replaced;
        delete kept;
    } else {
        auto* pieces = new CKObList;
        for (CKPath* p : work)
            pieces->AddTail(p);
        while (!kept->IsEmpty())
            pieces->AddTail(kept->RemoveHead());
        delete kept;
        // Adding and removing go into one operation, which takes both lists; they are not used
        // here afterwards.
        m_pDoc->executeOperation(new CKOpAddAndDelElement(m_pDoc, this, root, nullptr, pieces, replaced));
        // The selection could otherwise still refer to elements that were just taken out.
        m_pDoc->clearSelection();
    }
    // The window is repainted at once. Were the repaint left pending, it would wipe out the grid
    // lines drawn below.
    invalidate(true);
    if (m_pHost != nullptr)
        m_pHost->updateWindow();
    // The grid as feedback until the next repaint.
    CDC* dc = GetDC();
    if (dc == nullptr)
        return;
    const int saved = dc->SaveDC();
    CPen green(PS_SOLID, 1, RGB(0, 255, 0));
    dc->SelectObject(&green);
    // The lines start from the same side as the cuts. For a box from 0 to 250 and a height of 100
    // they lie at 0, 100 and 200, or at 250, 150 and 50 when counted from the bottom.
    if (!g.up) {
        for (double y = g.box.top; y <= g.box.bottom; y += g.height)
            line(dc, toPixel(m_transformer, g.box.left, y), toPixel(m_transformer, g.box.right, y));
    } else {
        for (double y = g.box.bottom; y >= g.box.top; y -= g.height)
            line(dc, toPixel(m_transformer, g.box.left, y), toPixel(m_transformer, g.box.right, y));
    }
    for (double x = g.box.left; x <= g.box.right; x += g.width)
        line(dc, toPixel(m_transformer, x, g.box.top), toPixel(m_transformer, x, g.box.bottom));
    // Puts the former pen back before green is destroyed at the end of the function; a pen must
    // not be deleted while it is selected.
    dc->RestoreDC(saved);
    ReleaseDC(dc);
}

// ------------------------------------------------------------ previews

namespace {

void drawCells(CKView& view, const SplitGrid& g, bool markers, const CKSetting& setting)
{
    CDC* dc = view.GetDC();
    if (dc == nullptr)
        return;
    const int saved = dc->SaveDC();
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    dc->SelectObject(&red);
    // No fill, so only outlines can cover the drawing.
    dc->SelectStockObject(NULL_BRUSH);
    const CKTransformer& t = view.transformer();
    for (int i = 0; i < g.columns; ++i)
        for (int j = 0; j < g.rows; ++j) {
            const CKRect cell = g.cell(i, j);
            const CPoint lt = toPixel(t, cell.left, cell.top), rb = toPixel(t, cell.right, cell.bottom);
            // A polyline does not close itself, so the first corner is repeated as the fifth
            // point.
            const POINT outline[] = {{lt.x, lt.y}, {rb.x, lt.y}, {rb.x, rb.y}, {lt.x, rb.y}, {lt.x, lt.y}};
            dc->Polyline(outline, 5);
            if (!markers)
                continue;
            for (const Leg& leg : markerLegs(cell, setting.m_iDRectCrossLeft, setting.m_iDRectCrossTop,
                                             setting.m_iDRectCrossSize))
                line(dc, toPixel(t, leg.a.x, leg.a.y), toPixel(t, leg.b.x, leg.b.y));
        }
    dc->RestoreDC(saved);
    view.ReleaseDC(dc);
}

}  // namespace

void CKView::previewSplitBorder()
{
    SplitGrid g;
    if (!readGrid(m_pDoc, m_pSetting, g))
        return;
    // The pending repaint is carried out first, so it removes an earlier preview and does not
    // erase the one drawn next. The preview is only on the screen and goes with the next repaint.
    invalidate(true);
    if (m_pHost != nullptr)
        m_pHost->updateWindow();
    drawCells(*this, g, false, *m_pSetting);
}

void CKView::previewSplitMarkers()
{
    SplitGrid g;
    if (!readGrid(m_pDoc, m_pSetting, g))
        return;
    invalidate(true);
    if (m_pHost != nullptr)
        m_pHost->updateWindow();
    drawCells(*this, g, true, *m_pSetting);
}

void CKView::addSplitMarkers()
{
    SplitGrid g;
    if (!readGrid(m_pDoc, m_pSetting, g))
        return;
    const int h = m_pSetting->m_iDRectCrossLeft, v = m_pSetting->m_iDRectCrossTop;
    auto* legs = new CKObList;
    for (int i = 0; i < g.columns; ++i)
        for (int j = 0; j < g.rows; ++j)
            for (const Leg& leg : markerLegs(g.cell(i, j), h, v, m_pSetting->m_iDRectCrossSize)) {
                // Legs on a shared cell border are made by one cell only.
                const bool left = leg.corner == 0 || leg.corner == 2;
                const bool top = leg.corner == 0 || leg.corner == 1;
                // With h 0 the left vertical legs of a cell coincide with the right ones of the
                // cell before it, so only the first column keeps its own. Three cells in one row
                // with h 0 and v above 0 thus give 20 legs instead of 24. The next test does the
                // same for top legs and rows.
                if (leg.vertical && left && h == 0 && i != 0)
                    continue;
                if (!leg.vertical && top && v == 0 && j != 0)
                    continue;
                auto* path = new CKPath(leg.a);
                path->addSegment(new CKLineTo(leg.b));
                path->setColorIndex(0);
                legs->AddTail(path);
            }
    if (legs->IsEmpty()) {
        delete legs;
        return;
    }
    m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, m_pDoc->getRootCompound(), nullptr, legs));
    m_pDoc->clearSelection();
}

// ------------------------------------------------------- Smooth PolyLine

void CKView::mergeCollinearLines(const CKObList* selection, CKObList& newPaths, CKObList& replaced)
{
    if (selection == nullptr)
        return;
    for (POSITION pos = selection->GetHeadPosition(); pos != nullptr;) {
        // Only paths selected directly are smoothed; a selected group or other element is passed
        // over, as is a path without segments.
        auto* path = dynamic_cast<CKPath*>(selection->GetNext(pos));
        if (path == nullptr || path->getSegmentList() == nullptr || path->getSegmentList()->IsEmpty())
            continue;
        std::vector<CKSegment*> segments;
        for (POSITION s = path->getSegmentList()->GetHeadPosition(); s != nullptr;)
            segments.push_back(static_cast<CKSegment*>(path->getSegmentList()->GetNext(s)));
        // The duplicate keeps what it carries besides its segments, which are dropped and built
        // anew. The vector above points to the segments of the original, so clearing the duplicate
        // does not affect it.
        CKPath* dup = path->duplicate();
        dup->getSegmentList()->DeleteAll();
        CKPoint current = path->getStartPt();
        size_t i = 0;
        while (i < segments.size()) {
            CKSegment* s = segments[i];
            const bool last = i + 1 == segments.size();
            // Curves are copied as they are and end a run. A line that comes last has nothing
            // after it to join and is copied too; a run never continues past the path's start
            // point, even in a closed path.
            if (!s->isLine() || last) {
                dup->addSegment(s->duplicate());
                current = s->getEndPt();
                ++i;
                continue;
            }
            // Later lines are compared with the first line of the run, not with their neighbour,
            // so small turns cannot add up. Lines at 0, 1.5 and 3 degrees join only the first two,
            // and the third begins a new run.
            const double a0 = lineAngleDegrees(current, s->getEndPt());
            CKPoint runEnd = s->getEndPt();
            ++i;
            while (i < segments.size() && segments[i]->isLine()) {
                const CKPoint end = segments[i]->getEndPt();
                // Folded over the half circle: 179.5 and -179.5 differ by 359 as numbers but by
                // only 1 degree in direction, so they join.
                double d = std::fabs(lineAngleDegrees(runEnd, end) - a0);
                if (d > 180.0)
                    d = 360.0 - d;
                if (!(d < 2.0))
                    break;
                runEnd = end;
                ++i;
            }
            // One line from the run's start to its last end point replaces the run and takes the
            // style of its first line; the points in between are lost.
            auto* run = new CKLineTo(runEnd);
            run->setSegmentStyle(s->getSegmentStyle());
            dup->addSegment(run);
            current = runEnd;
        }
        dup->invalidateBBox();
        // Both lists grow together, so each new path has its original at the same position. The
        // original is only referred to and not changed.
        newPaths.AddTail(dup);
        replaced.AddTail(path);
    }
}

void CKView::smoothPolylineCommand()
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    auto* added = new CKObList;
    auto* removed = new CKObList;
    mergeCollinearLines(m_pDoc->getSelectList(), *added, *removed);
    // Nothing to smooth means no operation, so the document is not touched by a selection without
    // usable paths.
    if (added->IsEmpty()) {
        delete added;
        removed->RemoveAll();
        delete removed;
        return;
    }
    m_pDoc->executeOperation(new CKOpAddAndDelElement(m_pDoc, this, m_pDoc->getRootCompound(), nullptr, added, removed));
}

void CKView::registerSplitCommands()
{
    OnCommandId(ID_SPLIT_GRAPH, [this] { splitGraphCommand(); });
    // The menu state uses the same test that the command makes itself, so an enabled item does not
    // end at that check.
    OnUpdateId(ID_SPLIT_GRAPH, [this](CCmdUI* ui) { ui->Enable(canSplitGraph()); });
    OnCommandId(ID_SMOOTH_POLYLINE, [this] { smoothPolylineCommand(); });
    OnUpdateId(ID_SMOOTH_POLYLINE,
               [this](CCmdUI* ui) { ui->Enable(m_pDoc != nullptr && m_pDoc->getSelectCount() > 0); });
}
