// The drawing tools that build one open path piece by piece: Curve/Line
// (lines and cubic Beziers node by node), Arc (circular arcs through three
// points) and Spline (pass points), their rubber bands, and the switch
// among them that continues the same path from its end.
#include <memory>
#include <vector>

#include "orvex/document/spline_to.h"
#include "orvex/editing/path_draw.h"
#include "orvex/editing/path_editor_draw.h"
#include "platform/dc.h"
#include "platform/pen.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

using namespace path_editor_draw;

namespace {

// The cast drops the fraction towards zero: 10.9 becomes 10 and -0.5 becomes 0. Equal input gives
// equal pixels, which the bands rely on when a second drawing has to take the first one off the
// screen.
POINT pixelOf(const CKPoint& p)
{
    return POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
}

void lineBetween(CDC* dc, const CKPoint& a, const CKPoint& b)
{
    dc->MoveTo(pixelOf(a));
    dc->LineTo(pixelOf(b));
}

// Selects the pen, the mix and a transparent background for one band and
// gives the previous state back at the end.
class BandScope {
public:
    // SaveDC has to run before the three settings change, so that the level it answers holds the
    // caller's state. A null pen leaves the pen that is already selected in the dc; the spline
    // band uses this.
    BandScope(CDC* dc, int mix, CPen* pen) : m_pDC(dc), m_iSaved(dc->SaveDC())
    {
        dc->SetROP2(mix);
        dc->SetBkMode(TRANSPARENT);
        if (pen != nullptr)
            dc->SelectObject(pen);
    }
    ~BandScope() { m_pDC->RestoreDC(m_iSaved); }
    // A copy would restore the same saved level a second time.
    BandScope(const BandScope&) = delete;
    BandScope& operator=(const BandScope&) = delete;

private:
    CDC* m_pDC;
    int m_iSaved;
};

} // namespace

// ---------------------------------------------------------- Curve/Line

void CKPathDraw::onPolylineLButtonDown(const POINT& point, int colorIndex)
{
    CKPoint p;
    // A pixel that can't be converted drops the press before any state has changed.
    if (!pixelToPath(point, p))
        return;
    const bool ctrl = isCtrlDown();
    // Measured in pixels, so the reach of a node on the screen is the same at each zoom. In state
    // 1 the value may come from an old node, but that case doesn't read it.
    const bool nearNode = pixelLength(p.distance(m_ptSegEnd)) < SAME_PIXELS;
    // The states form a loop. 1 waits for the first node. 8 means the button is down on a node and
    // a drag pulls its outgoing handle; the release leads to 4, which waits for the next node.
    // With a handle set, that press leads to 16, where a drag pulls the incoming handle, and the
    // release appends the Bezier and leads to 2. Without a handle the press appends a line and
    // returns to 8.
    switch (m_nCurveState) {
    case 1:
        // A path left from before is owned here and is replaced; deleting null does nothing.
        delete m_pPath;
        m_pPath = new CKPath(p);
        m_pPath->setColorIndex(colorIndex);
        m_ptSegStart = m_ptSegEnd = p;
        m_nCurveState = 8;
        break;
    case 4:
        if (nearNode) {
            // The operator grabs the node's outgoing handle again.
            m_nCurveState = 8;
        } else if (ctrl && !m_bHasControl1) {
            // Ctrl sets the outgoing handle by a click instead of a drag. The state stays 4, so
            // the next press finds the handle and places the end node.
            m_ptSegStart = m_ptSegEnd;
            m_ptControl1 = p;
            m_bHasControl1 = true;
        } else if (m_bHasControl1) {
            // Nothing is appended yet: the release decides whether the Bezier also gets an
            // incoming handle.
            m_ptSegEnd = p;
            m_nCurveState = 16;
        } else {
            // Without a handle the segment is a line and can be appended on the press. State 8
            // then lets the same press, if dragged, pull a handle out of the new node.
            m_ptSegEnd = p;
            appendCurveLineSegment();
            m_ptSegStart = m_ptSegEnd;
            m_nCurveState = 8;
        }
        break;
    case 2:
        if (nearNode) {
            m_ptSegStart = m_ptSegEnd;
            m_nCurveState = 8;
        } else if (ctrl) {
            // The same handle click as in state 4, but the state has to change to 4, because state
            // 2 would take the next press as the end of a line.
            m_ptSegStart = m_ptSegEnd;
            m_ptControl1 = p;
            m_bHasControl1 = true;
            m_nCurveState = 4;
        } else {
            m_ptSegEnd = p;
            appendCurveLineSegment();
            m_ptSegStart = p;
            m_nCurveState = 8;
        }
        break;
    default:
        break;
    }
}

void CKPathDraw::onPolylineLButtonUp(const POINT& point)
{
    CKPoint r;
    if (!pixelToPath(point, r))
        return;
    if (m_nCurveState == 8) {
        // A drag away from the node gives it an outgoing handle.
        if (pixelLength(r.distance(m_ptSegStart)) > SAME_PIXELS) {
            m_ptControl1 = r;
            m_bHasControl1 = true;
        } else {
            // The mouse move of state 8 sets this flag on the smallest movement, so a drag that
            // ends 2 pixels or less from the node has to take it back. A drag of 3 pixels keeps
            // the handle.
            m_bHasControl1 = false;
        }
        m_nCurveState = 4;
    } else if (m_nCurveState == 16) {
        // A drag away from the end node gives the Bezier its incoming handle.
        if (pixelLength(r.distance(m_ptSegEnd)) > SAME_PIXELS) {
            m_ptControl2 = r;
            m_bHasControl2 = true;
        } else {
            m_bHasControl2 = false;
        }
        // The segment may take m_ptSegStart as its first control point, so the start moves on only
        // after the append.
        appendCurveLineSegment();
        m_ptSegStart = m_ptSegEnd;
        m_nCurveState = 2;
    }
}

// The two handle flags choose the segment: none gives a line, otherwise a cubic Bezier in which a
// missing handle is replaced by the node on its side. Both flags are cleared afterwards so that
// the next segment doesn't inherit a handle. Without a path nothing happens and the flags stay.
void CKPathDraw::appendCurveLineSegment()
{
    if (m_pPath == nullptr)
        return;
    CKSegment* segment;
    if (!m_bHasControl1 && !m_bHasControl2)
        segment = new CKLineTo(m_ptSegEnd);
    else if (!m_bHasControl1)
        segment = new CKCurveTo(m_ptSegStart, m_ptControl2, m_ptSegEnd);
    else if (!m_bHasControl2)
        segment = new CKCurveTo(m_ptControl1, m_ptSegEnd, m_ptSegEnd);
    else
        segment = new CKCurveTo(m_ptControl1, m_ptControl2, m_ptSegEnd);
    m_pPath->addSegment(segment);
    m_bHasControl1 = false;
    m_bHasControl2 = false;
}

void CKPathDraw::drawBezierBand(CDC* dc, const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e)
{
    // PolyBezierTo starts at the current position, so only the two control points and the end are
    // passed.
    const POINT points[3] = {pixelOf(c1), pixelOf(c2), pixelOf(e)};
    dc->MoveTo(pixelOf(s));
    dc->PolyBezierTo(points, 3);
}

void CKPathDraw::drawCurveLineBand(CDC* dc, const CKTransformer& t, const CKPoint& end, bool ctrl)
{
    const CKPoint node = apply(t, m_ptSegEnd);
    if (m_nCurveState == 2) {
        BandScope scope(dc, R2_XORPEN, ctrl && !m_bHasControl1 ? getDotPen() : getSolidPen());
        lineBetween(dc, node, end);
    } else if (!ctrl || m_bHasControl1) {
        BandScope scope(dc, R2_XORPEN, getSolidPen());
        // With neither handle set the control points fall on the node and the cursor, and the
        // Bezier looks like a straight line.
        drawBezierBand(dc, node, m_bHasControl1 ? apply(t, m_ptControl1) : node,
                       m_bHasControl2 ? apply(t, m_ptControl2) : end, end);
    } else {
        BandScope scope(dc, R2_XORPEN, getDotPen());
        lineBetween(dc, node, end);
    }
}

void CKPathDraw::onPolylineMouseMove(const POINT& point, CDC* dc)
{
    if (dc == nullptr || m_pPath == nullptr || m_nCurveState == 1)
        return;
    CKPoint cursor;
    if (!pixelToPath(point, cursor))
        return;
    const CKTransformer t = pathToPixel();
    // The raw pixel is for drawing, while the cursor in path coordinates is what gets stored as a
    // handle. Mixing them up would misplace the handle as soon as the view is zoomed.
    const CKPoint c(point.x, point.y);
    const bool ctrl = isCtrlDown();
    switch (m_nCurveState) {
    case 2:
    case 4:
        // XOR removes a band when it is drawn a second time, so the band at the last pixel goes
        // first. On the first move there is none, and only the flag is set.
        if (m_bBandShown)
            drawCurveLineBand(dc, t, CKPoint(m_nLastX, m_nLastY), ctrl);
        else
            m_bBandShown = true;
        drawCurveLineBand(dc, t, c, ctrl);
        m_nLastX = point.x;
        m_nLastY = point.y;
        break;
    case 8: {
        BandScope scope(dc, R2_XORPEN, getDotPen());
        const CKPoint node = apply(t, m_ptSegEnd);
        // The handle flag also tells that a handle line is on the screen: it is off at the first
        // move, when there is nothing to remove.
        if (m_bHasControl1)
            lineBetween(dc, node, apply(t, m_ptControl1));
        lineBetween(dc, node, c);
        m_ptControl1 = cursor;
        m_bHasControl1 = true;
        break;
    }
    case 16: {
        const CKPoint s = apply(t, m_ptSegStart);
        const CKPoint c1 = apply(t, m_ptControl1);
        const CKPoint e = apply(t, m_ptSegEnd);
        // Here the incoming handle's flag plays the same part: once set, the old handle line and
        // the old Bezier are drawn again to remove them before the new pair appears.
        if (m_bHasControl2) {
            const CKPoint old = apply(t, m_ptControl2);
            {
                BandScope dotted(dc, R2_XORPEN, getDotPen());
                lineBetween(dc, e, old);
            }
            BandScope solid(dc, R2_XORPEN, getSolidPen());
            drawBezierBand(dc, s, c1, old, e);
        }
        {
            BandScope dotted(dc, R2_XORPEN, getDotPen());
            lineBetween(dc, e, c);
        }
        {
            BandScope solid(dc, R2_XORPEN, getSolidPen());
            drawBezierBand(dc, s, c1, c, e);
        }
        m_ptControl2 = cursor;
        m_bHasControl2 = true;
        break;
    }
    default:
        break;
    }
}

// ------------------------------------------------------------------ Arc

int CKPathDraw::onArcLButtonDown(const POINT& point, int colorIndex)
{
    CKPoint p;
    if (!pixelToPath(point, p))
        return -1;
    // Tells the next mouse move that the band on the screen belongs to the step before this click.
    m_bJustClicked = true;
    switch (m_nArcState) {
    case 1:
        m_ptStart = m_ptMiddle = p;
        m_nArcState = 2;
        return -1;
    case 2:
        m_ptMiddle = p;
        m_ptEnd = p;
        m_nArcState = 4;
        return -1;
    case 4:
        // The answer is 1 even when no arc was made; m_nArcState then stays 4 and the next click
        // gives another end point.
        m_ptEnd = p;
        appendArcBy3Points(colorIndex);
        return 1;
    default:
        return -1;
    }
}

bool CKPathDraw::appendArcBy3Points(int colorIndex)
{
    // The arc is built before the path is touched, so a refusal leaves the path as it was and the
    // pointer frees the arc.
    auto arc = std::make_unique<CKArcTo>();
    if (!arc->createBy3PointOnArc(m_ptStart, m_ptMiddle, m_ptEnd)) {
        // No circle through the three points: the end point is asked again.
        m_ptEnd = m_ptMiddle;
        // With the flag off, the next move doesn't draw over the straight band of the second point
        // once more.
        m_bJustClicked = false;
        return false;
    }
    // A path without segments is replaced, since its start may differ from the arc's. One with
    // segments is continued.
    if (m_pPath == nullptr || m_pPath->getSegmentCount() == 0) {
        delete m_pPath;
        m_pPath = new CKPath(m_ptStart);
        m_pPath->setColorIndex(colorIndex);
    }
    m_pPath->addSegment(arc.release());
    // The next arc starts where this one ends, so from now on two clicks make an arc instead of
    // three.
    m_ptStart = m_ptMiddle = m_pPath->getEndPt();
    m_nArcState = 2;
    return true;
}

void CKPathDraw::onArcMouseMove(const POINT& point, const RECT& client, CDC* dc)
{
    if (dc == nullptr)
        return;
    CKPoint cursor;
    if (!pixelToPath(point, cursor))
        return;
    const CKTransformer t = pathToPixel();
    if (m_nArcState == 2)
        onArcSecondPointMove(cursor, dc, t);
    else if (m_nArcState == 4)
        onArcEndPointMove(cursor, client, dc, t);
}

void CKPathDraw::onArcSecondPointMove(const CKPoint& cursor, CDC* dc, const CKTransformer& t)
{
    // R2_NOT inverts the pixels under the line whatever the pen's colour, so the same line drawn
    // twice restores the screen.
    BandScope scope(dc, R2_NOT, getDotPen());
    const CKPoint s = apply(t, m_ptStart);
    if (m_bBandShown)
        lineBetween(dc, s, apply(t, m_ptMiddle));
    else
        m_bBandShown = true;
    lineBetween(dc, s, apply(t, cursor));
    m_ptMiddle = cursor;
}

void CKPathDraw::drawArcBand(CDC* dc, const CKTransformer& t, const CKPoint& end, const RECT& client) const
{
    CKArcTo arc;
    // When no arc fits, nothing is drawn; the later call that removes the band for the same end is
    // refused as well, so drawing and removing stay paired.
    if (!arc.createBy3PointOnArc(m_ptStart, m_ptMiddle, end))
        return;
    CKTransformer terms = t;
    const CKRect clip(client.left, client.top, client.right, client.bottom);
    dc->MoveTo(pixelOf(apply(t, m_ptStart)));
    arc.draw98(dc, &terms, &clip);
}

void CKPathDraw::onArcEndPointMove(const CKPoint& cursor, const RECT& client, CDC* dc, const CKTransformer& t)
{
    // Two equal points define no circle. The band and m_ptEnd both stay, so the next move still
    // removes the right arc.
    if (cursor == m_ptMiddle || cursor == m_ptStart)
        return;
    BandScope scope(dc, R2_NOT, getDotPen());
    if (m_bJustClicked) {
        // The straight band of the second point goes.
        lineBetween(dc, apply(t, m_ptStart), apply(t, m_ptMiddle));
        m_bJustClicked = false;
    } else if (m_bBandShown) {
        drawArcBand(dc, t, m_ptEnd, client);
    } else {
        m_bBandShown = true;
    }
    drawArcBand(dc, t, cursor, client);
    m_ptEnd = cursor;
}

// --------------------------------------------------------------- Spline

void CKPathDraw::onSplineLButtonDown(const POINT& point, int colorIndex)
{
    m_bJustClicked = true;
    CKPoint p;
    if (m_pPath == nullptr) {
        if (!pixelToDocument(point, p))
            return;
        m_pPath = new CKPath(p);
        m_pPath->setColorIndex(colorIndex);
    } else if (!pixelToPath(point, p)) {
        return;
    }
    if (!m_splinePoints.IsEmpty()) {
        // Closer than 2 pixels to the last point: the click is dropped.
        CKTransformer back;
        // 2 pixels as a length in the path's coordinates: 0.5 when one unit covers 4 pixels. With
        // no inverse the limit is 0, and no click is dropped.
        const double limit = invert(pathToPixel(), back) ? back.transform(SAME_PIXELS) : 0.0;
        if (p.distance(*static_cast<CKPoint*>(m_splinePoints.GetTail())) < limit)
            return;
    }
    addPoint(p);
    m_ptEnd = p;
}

void CKPathDraw::drawSplineBand(CDC* dc, const CKTransformer& t, const CKPoint* extra) const
{
    std::vector<CKPoint> points;
    for (POSITION pos = m_splinePoints.GetHeadPosition(); pos != nullptr;)
        points.push_back(*static_cast<const CKPoint*>(m_splinePoints.GetNext(pos)));
    if (extra != nullptr)
        points.push_back(*extra);
    // One point draws nothing, both when showing and when removing.
    if (points.size() < 2)
        return;
    const CKSplineTo band(points);
    CKTransformer terms = t;
    dc->MoveTo(pixelOf(apply(t, points.front())));
    band.draw(dc, &terms);
}

void CKPathDraw::onSplineMouseMove(const POINT& point, CDC* dc)
{
    if (dc == nullptr || m_nTool != TOOL_SPLINE || m_splinePoints.IsEmpty())
        return;
    CKPoint cursor;
    if (!pixelToPath(point, cursor))
        return;
    const CKTransformer t = pathToPixel();
    BandScope scope(dc, R2_NOT, nullptr);
    if (!m_bBandShown) {
        m_bBandShown = true;
        m_bJustClicked = false;
    } else if (!m_bJustClicked) {
        // m_ptEnd holds the cursor of the last move, so this repeats exactly the band that was
        // drawn then.
        drawSplineBand(dc, t, &m_ptEnd);
    } else {
        // A point was just added: the band on the screen ran through it.
        drawSplineBand(dc, t, nullptr);
        m_bJustClicked = false;
    }
    drawSplineBand(dc, t, &cursor);
    m_ptEnd = cursor;
}

void CKPathDraw::finishSpline(int colorIndex)
{
    if (m_splinePoints.GetCount() < 2) {
        clearPoints();
        return;
    }
    std::vector<CKPoint> points;
    // The list owns its points, so each is copied and then deleted; the list ends empty.
    while (!m_splinePoints.IsEmpty()) {
        auto* p = static_cast<CKPoint*>(m_splinePoints.RemoveHead());
        points.push_back(*p);
        delete p;
    }
    if (m_pPath == nullptr) {
        m_pPath = new CKPath(points.front());
        m_pPath->setColorIndex(colorIndex);
    }
    // The first point is where the path already stands, so a line needs only the second one, while
    // the spline takes the whole list.
    if (points.size() == 2)
        m_pPath->addSegment(new CKLineTo(points[1]));
    else
        m_pPath->addSegment(new CKSplineTo(points));
}

int CKPathDraw::removeLastSplinePoint(int colorIndex)
{
    // With one point listed, finishSpline clears the list and -1 is answered. With three, one
    // goes, two remain and the answer is 1.
    if (m_splinePoints.GetCount() < 2) {
        finishSpline(colorIndex);
        return -1;
    }
    delete static_cast<CKPoint*>(m_splinePoints.RemoveTail());
    return 1;
}

// ---------------------------------------------------------- continuation

void CKPathDraw::flushSplinePoints()
{
    // A single point is only the place where the spline would start, so there is nothing to
    // append. Two points become a spline here too, not a line as in finishSpline.
    if (m_splinePoints.GetCount() > 1 && m_pPath != nullptr) {
        std::vector<CKPoint> points;
        for (POSITION pos = m_splinePoints.GetHeadPosition(); pos != nullptr;)
            points.push_back(*static_cast<CKPoint*>(m_splinePoints.GetNext(pos)));
        m_pPath->addSegment(new CKSplineTo(points));
    }
    clearPoints();
}

bool CKPathDraw::continueAsCurveLine()
{
    if (m_pPath == nullptr)
        return false;
    // The path's end serves as a node already placed, so the tool enters at state 4 and skips the
    // first click.
    m_ptSegStart = m_ptSegEnd = m_pPath->getEndPt();
    m_nCurveState = 4;
    return true;
}

bool CKPathDraw::continueAsArc()
{
    if (m_pPath == nullptr)
        return false;
    // The path's end counts as the first of the three points, hence state 2.
    m_ptStart = m_ptMiddle = m_pPath->getEndPt();
    m_nArcState = 2;
    return true;
}

bool CKPathDraw::continueAsSpline()
{
    if (m_pPath == nullptr)
        return false;
    clearPoints();
    // The path's end becomes the first pass point, so the next click already gives a second one.
    addPoint(m_pPath->getEndPt());
    m_bJustClicked = true;
    return true;
}

bool CKPathDraw::continueWithTool(int previous)
{
    switch (previous) {
    case TOOL_CURVE_LINE:
        if (m_nTool == TOOL_ARC)
            return continueAsArc();
        if (m_nTool == TOOL_SPLINE)
            return continueAsSpline();
        break;
    case TOOL_ARC:
        if (m_nTool == TOOL_CURVE_LINE)
            return continueAsCurveLine();
        if (m_nTool == TOOL_SPLINE)
            return continueAsSpline();
        break;
    case TOOL_SPLINE:
        if (m_nTool == TOOL_CURVE_LINE) {
            // The listed points have to be in the path first, because the continuation starts from
            // the path's end.
            flushSplinePoints();
            return continueAsCurveLine();
        }
        if (m_nTool == TOOL_ARC) {
            flushSplinePoints();
            return continueAsArc();
        }
        break;
    default:
        break;
    }
    // Other pairs of tools change nothing and count as continued, unless there was no tool before.
    return previous != 0;
}
