// The drawing tool's life, coordinates, pens, the two-corner tools (Line,
// Ellipse, Rectangle, Circle, Polygon) and the painting of the path under
// construction.
#include "orvex/editing/path_draw.h"

#include <cmath>
#include <cstdlib>

#include "orvex/document/spline_to.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/path_editor_draw.h"
#include "platform/dc.h"
#include "platform/message_box.h"
#include "platform/pen.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

using namespace path_editor_draw;

namespace {

// Whole pixels of a pixel point, truncated as the device calls take them.
int whole(double v)
{
    return static_cast<int>(v);
}

// Moves the current position of the DC, so a caller that continues a line from elsewhere must call
// MoveTo again.
void lineBetween(CDC* dc, const CKPoint& a, const CKPoint& b)
{
    dc->MoveTo(whole(a.x), whole(a.y));
    dc->LineTo(whole(b.x), whole(b.y));
}

// The 4-pixel square (plus and minus 2) around a pixel point.
void nodeSquare(CDC* dc, const CKPoint& p)
{
    const int x = whole(p.x), y = whole(p.y);
    drawRectOutline(dc, x - 2, y - 2, x + 2, y + 2);
}

} // namespace

// Draws four separate lines instead of calling Rectangle, so the inside stays untouched whatever
// brush is selected; draw() relies on this, as it selects no hollow brush. The current position
// ends at the left top corner.
void drawRectOutline(CDC* dc, int left, int top, int right, int bottom)
{
    dc->MoveTo(left, top);
    dc->LineTo(right, top);
    dc->LineTo(right, bottom);
    dc->LineTo(left, bottom);
    dc->LineTo(left, top);
}

// ------------------------------------------------------------------ life

CKPathDraw::CKPathDraw(CKTransformer* transformer, IKOperationView* keys) : m_pTransformer(transformer), m_pKeys(keys)
{
}

// Deletes a path that is still held, so a finished path that was handed on must first be let go of
// through resetAfterFinish.
CKPathDraw::~CKPathDraw()
{
    cancelPath();
    clearPoints();
    releasePens();
}

// Throws away the path under construction and puts the curve tool's state back to its start.
// Clearing the pointer makes a repeated call harmless. The collected spline points stay;
// clearPoints removes those.
void CKPathDraw::cancelPath()
{
    delete m_pPath;
    m_pPath = nullptr;
    m_bHasControl1 = false;
    m_bHasControl2 = false;
    m_bContinuing = false;
    m_nCurveState = 1;
}

void CKPathDraw::deletePath()
{
    delete m_pPath;
}

void CKPathDraw::clearPoints()
{
    // GetNext moves pos on before the point is deleted, and RemoveAll then drops the list nodes,
    // which hold bare pointers and would not free the points themselves.
    for (POSITION pos = m_splinePoints.GetHeadPosition(); pos != nullptr;)
        delete static_cast<CKPoint*>(m_splinePoints.GetNext(pos));
    m_splinePoints.RemoveAll();
}

// The list holds heap copies that belong to this object until clearPoints deletes them.
void CKPathDraw::addPoint(const CKPoint& p)
{
    m_splinePoints.AddTail(new CKPoint(p));
}

// Walks the list from its head. An index past the end gives (-1, -1), the same mark
// resetAfterFinish puts into the corner points.
CKPoint CKPathDraw::getPoint(int index) const
{
    const POSITION pos = m_splinePoints.FindIndex(index);
    return pos != nullptr ? *static_cast<const CKPoint*>(m_splinePoints.GetAt(pos)) : CKPoint(-1, -1);
}

void CKPathDraw::setLastMousePixel(const CKPoint& p)
{
    m_nLastX = whole(p.x);
    m_nLastY = whole(p.y);
}

// Forgets the path without deleting it: by now it must belong to someone else or have been
// deleted, otherwise it leaks. The spline points are still owned here and are freed.
void CKPathDraw::resetAfterFinish()
{
    m_pPath = nullptr;
    m_bContinuing = false;
    m_ptStart = m_ptEnd = m_ptMiddle = CKPoint(-1, -1);
    m_bDragActive = false;
    m_bJustClicked = true;
    m_nTool = 0;
    clearPoints();
}

// ------------------------------------------------------- coordinates, pens

bool CKPathDraw::pixelToDocument(const POINT& point, CKPoint& out) const
{
    // The view transform maps document to pixels, so a mouse point needs its inverse. When there
    // is no inverse the result is false and out keeps its old value.
    CKTransformer back;
    if (!invert(flatten(m_pTransformer), back))
        return false;
    out = apply(back, CKPoint(point.x, point.y));
    return true;
}

CKTransformer CKPathDraw::pathToPixel() const
{
    // The order matters: the path's own transform comes first, then the view's, so that path
    // coordinates pass through document coordinates to pixels.
    CKTransformer t = flatten(m_pPath != nullptr ? m_pPath->getTransformer() : nullptr);
    const CKTransformer view = flatten(m_pTransformer);
    t.transformedBy(&view);
    return t;
}

bool CKPathDraw::pixelToPath(const POINT& point, CKPoint& out) const
{
    // Unlike pixelToDocument this also undoes the path's own transform, giving a point in the
    // coordinates the segments are stored in.
    CKTransformer back;
    if (!invert(pathToPixel(), back))
        return false;
    out = apply(back, CKPoint(point.x, point.y));
    return true;
}

double CKPathDraw::pixelLength(double pathLength) const
{
    return pathToPixel().transform(pathLength);
}

bool CKPathDraw::isShiftDown() const
{
    // Without a key source the key counts as not held.
    return m_pKeys != nullptr && m_pKeys->isShiftDown();
}

bool CKPathDraw::isCtrlDown() const
{
    return m_pKeys != nullptr && m_pKeys->isCtrlDown();
}

// The pen is created at first use and kept for later paints. It stays owned here, so callers must
// not delete it, and releasePens must not run while it is selected in a DC.
CPen* CKPathDraw::getSolidPen()
{
    if (m_pSolidPen == nullptr)
        m_pSolidPen = new CPen(PS_SOLID, 1, RGB(255, 255, 255));
    return m_pSolidPen;
}

CPen* CKPathDraw::getDotPen()
{
    if (m_pDotPen == nullptr)
        m_pDotPen = new CPen(PS_DOT, 1, RGB(255, 255, 255));
    return m_pDotPen;
}

// Setting the pointers to null lets the getters create new pens after a release.
void CKPathDraw::releasePens()
{
    delete m_pSolidPen;
    delete m_pDotPen;
    m_pSolidPen = nullptr;
    m_pDotPen = nullptr;
}

// ------------------------------------------------------- two-corner tools

void CKPathDraw::onLineLButtonDown(const POINT& point)
{
    beginCorners(point);
}

void CKPathDraw::onEllipseLButtonDown(const POINT& point)
{
    beginCorners(point);
}

void CKPathDraw::onRectangleLButtonDown(const POINT& point)
{
    beginCorners(point);
}

void CKPathDraw::onCircleLButtonDown(const POINT& point)
{
    beginCorners(point);
}

void CKPathDraw::onPolygonLButtonDown(const POINT& point)
{
    beginCorners(point);
}

int CKPathDraw::onLineLButtonUp(int colorIndex)
{
    return endCorners(TOOL_LINE, colorIndex, 0);
}

int CKPathDraw::onEllipseLButtonUp(int colorIndex)
{
    return endCorners(TOOL_ELLIPSE, colorIndex, 0);
}

int CKPathDraw::onRectangleLButtonUp(int colorIndex)
{
    return endCorners(TOOL_RECTANGLE, colorIndex, 0);
}

int CKPathDraw::onCircleLButtonUp(int colorIndex)
{
    return endCorners(TOOL_CIRCLE, colorIndex, 0);
}

int CKPathDraw::onPolygonLButtonUp(int colorIndex, int sides)
{
    // The sides go through the same check here as in the mouse move, so the finished polygon has
    // as many sides as the band that was shown.
    return endCorners(TOOL_POLYGON, colorIndex, validSides(sides));
}

void CKPathDraw::onLineMouseMove(const POINT& point, CDC* dc)
{
    moveCorners(TOOL_LINE, point, dc, 0);
}

void CKPathDraw::onEllipseMouseMove(const POINT& point, CDC* dc)
{
    moveCorners(TOOL_ELLIPSE, point, dc, 0);
}

void CKPathDraw::onRectangleMouseMove(const POINT& point, CDC* dc)
{
    moveCorners(TOOL_RECTANGLE, point, dc, 0);
}

void CKPathDraw::onCircleMouseMove(const POINT& point, CDC* dc)
{
    moveCorners(TOOL_CIRCLE, point, dc, 0);
}

void CKPathDraw::onPolygonMouseMove(const POINT& point, CDC* dc, int sides)
{
    moveCorners(TOOL_POLYGON, point, dc, validSides(sides));
}

// Values from 3 to 10000 pass unchanged; 2 or 10001 gives DEFAULT_SIDES.
int CKPathDraw::validSides(int sides)
{
    // A settings file may hold any number; 0 would divide by zero.
    return sides >= 3 && sides <= 10000 ? sides : DEFAULT_SIDES;
}

void CKPathDraw::beginCorners(const POINT& point)
{
    CKPoint q;
    if (!pixelToDocument(point, q))
        return;
    // Each press flips the drag, so a figure can also be drawn with two clicks: the first sets
    // both corners to the pressed point, the second stops the moves and leaves the corners as they
    // are for the release.
    m_bDragActive = !m_bDragActive;
    if (m_bDragActive) {
        m_bJustClicked = true;
        m_ptStart = m_ptEnd = q;
    }
}

// Works in pixels: s is the start already taken through the view and point is the mouse. The
// ellipse is not constrained and ends exactly at the mouse.
CKPoint CKPathDraw::constrainCorner(int tool, const CKPoint& s, const POINT& point, int sides) const
{
    CKPoint m(point.x, point.y);
    const double dx = m.x - s.x, dy = m.y - s.y;
    // The square of the smaller side, in the drag's quadrant.
    const auto square = [&] {
        // With the start at (100, 100) and the mouse at (180, 70), dx is 80 and dy is -30, so the
        // side is 30 and the corner becomes (130, 70). copysign keeps the direction of the drag on
        // each axis.
        const double side = std::min(std::fabs(dx), std::fabs(dy));
        m.x = s.x + std::copysign(side, dx);
        m.y = s.y + std::copysign(side, dy);
    };
    switch (tool) {
    case TOOL_LINE:
        // A line is always horizontal or vertical, without any key. From (100, 100) to a mouse at
        // (180, 130) it ends at (180, 100); equal distances give a horizontal line.
        if (std::fabs(dy) <= std::fabs(dx))
            m.y = s.y;
        else
            m.x = s.x;
        break;
    case TOOL_RECTANGLE:
        if (isCtrlDown())
            square();
        break;
    case TOOL_CIRCLE:
        square();
        break;
    case TOOL_POLYGON:
        if (isCtrlDown()) {
            // The first vertex half a step left of the top: a horizontal
            // edge along the top.
            const double r = s.distance(m);
            // The mouse only sets the radius here. With 4 sides and r = 100 the vertex lies about
            // 70.7 left of and 70.7 above the centre; the next one, a quarter turn on, lies 70.7
            // right at the same height.
            m = CKPoint(s.x - r * std::sin(M_PI / sides), s.y - r * std::cos(M_PI / sides));
        }
        break;
    default:
        break;
    }
    return m;
}

void CKPathDraw::moveCorners(int tool, const POINT& point, CDC* dc, int sides)
{
    if (!m_bDragActive || m_nTool != tool || dc == nullptr)
        return;
    // During the drag m_ptStart stays a document point and is converted anew at each move, while
    // m_ptEnd holds the constrained corner in pixels.
    const CKPoint s = apply(flatten(m_pTransformer), m_ptStart);
    const CKPoint m = constrainCorner(tool, s, point, sides);
    // The band to erase ends at m_ptEnd, but right after a press that is still a document point.
    // The start pixel then takes its place, giving a band of no size, which drawCornerBand skips.
    CKPoint o = m_ptEnd;
    if (!m_bBandShown) {
        m_bBandShown = true;
        o = s;
    } else if (m_bJustClicked) {
        m_bJustClicked = false;
        o = s;
    }
    // The mix, the background setting and the brush come back with the
    // saved state.
    const int saved = dc->SaveDC();
    // R2_NOT inverts the pixels, so drawing the same band a second time restores what was below
    // it. The hollow brush keeps Ellipse and Rectangle from inverting their inside as well.
    dc->SetROP2(R2_NOT);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectStockObject(HOLLOW_BRUSH);
    drawCornerBand(tool, dc, s, o, sides);
    drawCornerBand(tool, dc, s, m, sides);
    m_ptEnd = m;
    dc->RestoreDC(saved);
}

void CKPathDraw::drawCornerBand(int tool, CDC* dc, const CKPoint& s, const CKPoint& m, int sides)
{
    // Compares whole pixels, as the device calls get them: (10.2, 5.1) and (10.9, 5.8) are both
    // (10, 5) and nothing is drawn.
    if (whole(s.x) == whole(m.x) && whole(s.y) == whole(m.y))
        return;
    switch (tool) {
    case TOOL_LINE:
        lineBetween(dc, s, m);
        break;
    case TOOL_ELLIPSE:
    case TOOL_CIRCLE:
        dc->Ellipse(whole(s.x), whole(s.y), whole(m.x), whole(m.y));
        break;
    case TOOL_RECTANGLE:
        dc->Rectangle(whole(s.x), whole(s.y), whole(m.x), whole(m.y));
        break;
    case TOOL_POLYGON: {
        // Under R2_NOT the pen's colour has no effect, only its dash pattern. The pen is declared
        // before the scope that selects it and so outlives that scope.
        CPen dashDot(PS_DASHDOT, 0, RGB(0, 0, 0));
        PenScope pen(dc, &dashDot);
        drawPolygonBand(dc, s, m, sides);
        break;
    }
    default:
        break;
    }
}

void CKPathDraw::drawPolygonBand(CDC* dc, const CKPoint& centre, const CKPoint& vertex, int sides)
{
    // Each vertex is the previous one turned by one step about the centre. With 6 sides, centre
    // (0, 0) and vertex (100, 0), the next is about (50, 86.6). The coordinates stay unrounded
    // between steps, and only the drawing truncates them.
    const double a = 2 * M_PI / sides;
    const double c = std::cos(a), s = std::sin(a);
    CKPoint v = vertex;
    dc->MoveTo(whole(v.x), whole(v.y));
    for (int i = 1; i < sides; ++i) {
        v = CKPoint(centre.x + (v.x - centre.x) * c - (v.y - centre.y) * s,
                    centre.y + (v.y - centre.y) * c + (v.x - centre.x) * s);
        dc->LineTo(whole(v.x), whole(v.y));
    }
    // The last side goes back to the given vertex instead of a computed one, so rounding cannot
    // leave the outline open.
    dc->LineTo(whole(vertex.x), whole(vertex.y));
}

// Returns -1 when the mouse has not moved since the press, so the caller can let the drag go on. A
// result of 1 says that the release was dealt with, not that a path was built: it also covers
// corners too close together and a view that cannot be inverted.
int CKPathDraw::endCorners(int tool, int colorIndex, int sides)
{
    // No move since the press: the end is still the pressed document point.
    if (m_ptEnd == m_ptStart)
        return -1;
    // From here both corners are in pixels, as the distance test and buildCornerPath need. The
    // conversion must happen once per drag, since a second one would transform a pixel point.
    m_ptStart = apply(flatten(m_pTransformer), m_ptStart);
    if (m_ptStart.distance(m_ptEnd) < SAME_PIXELS) {
        AfxMessageBox(IDS_SAME_POINT, MB_OK);
        return 1;
    }
    CKTransformer back;
    if (!invert(flatten(m_pTransformer), back))
        return 1;
    CKPath* path = buildCornerPath(tool, sides);
    if (path == nullptr)
        return 1;
    path->setColorIndex(colorIndex);
    // The figure was built in pixels, so the inverse of the view brings it into document
    // coordinates.
    path->transform(&back);
    // The old path is deleted only once the new one is complete; the early returns above leave it
    // in place.
    delete m_pPath;
    m_pPath = path;
    return 1;
}

CKPath* CKPathDraw::buildCornerPath(int tool, int sides) const
{
    // For most figures the two points are opposite corners or line ends; for the polygon the first
    // is the centre and the second a vertex.
    const double x1 = m_ptStart.x, y1 = m_ptStart.y, x2 = m_ptEnd.x, y2 = m_ptEnd.y;
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    switch (tool) {
    case TOOL_LINE: {
        auto* path = new CKPath(x1, y1);
        path->addSegment(new CKLineTo(x2, y2));
        return path;
    }
    case TOOL_RECTANGLE: {
        auto* path = new CKPath(x1, y1);
        path->addSegment(new CKLineTo(x2, y1));
        path->addSegment(new CKLineTo(x2, y2));
        path->addSegment(new CKLineTo(x1, y2));
        path->addSegment(new CKLineTo(x1, y1));
        return path;
    }
    case TOOL_ELLIPSE: {
        // The factor applies to the full width and height, not to the half axes. Both products
        // keep their sign, so the control points also fall on the right side when the drag goes
        // left or up.
        const double e = ELLIPSE_FACTOR * (x2 - x1), f = ELLIPSE_FACTOR * (y2 - y1);
        // Four quarter curves, starting at the middle of the side where the drag began. For
        // corners (0, 0) and (100, 60) they run from (0, 30) through (50, 0), (100, 30) and (50,
        // 60) back to (0, 30).
        auto* path = new CKPath(x1, cy);
        path->addSegment(new CKCurveTo(CKPoint(x1, cy - f), CKPoint(cx - e, y1), CKPoint(cx, y1)));
        path->addSegment(new CKCurveTo(CKPoint(cx + e, y1), CKPoint(x2, cy - f), CKPoint(x2, cy)));
        path->addSegment(new CKCurveTo(CKPoint(x2, cy + f), CKPoint(cx + e, y2), CKPoint(cx, y2)));
        path->addSegment(new CKCurveTo(CKPoint(cx - e, y2), CKPoint(x1, cy + f), CKPoint(x1, cy)));
        return path;
    }
    case TOOL_CIRCLE: {
        // Takes the radius from the x values alone and relies on constrainCorner having made the
        // box square. Corners (100, 100) and (160, 160) give centre (130, 130) and two half
        // circles between (100, 130) and (160, 130).
        const CKPoint left(x1, cy), right(x2, cy), centre(cx, cy);
        auto* path = new CKPath(left);
        path->addSegment(new CKArcTo(left, right, centre));
        path->addSegment(new CKArcTo(right, left, centre));
        return path;
    }
    case TOOL_POLYGON: {
        const double a = 2 * M_PI / sides;
        const double c = std::cos(a), s = std::sin(a);
        const CKPoint v0(x2, y2);
        CKPoint v = v0;
        auto* path = new CKPath(v0);
        // The same turning steps as in drawPolygonBand, so the path matches the band; the closing
        // line again ends exactly at the first vertex.
        for (int i = 1; i < sides; ++i) {
            v = CKPoint(x1 + (v.x - x1) * c - (v.y - y1) * s, y1 + (v.y - y1) * c + (v.x - x1) * s);
            path->addSegment(new CKLineTo(v));
        }
        path->addSegment(new CKLineTo(v0));
        return path;
    }
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- painting

void CKPathDraw::draw(CDC* dc, const RECT& client)
{
    if (m_pPath == nullptr || dc == nullptr)
        return;
    // The pen, the mix and the background mode come back with the saved state.
    const int saved = dc->SaveDC();
    // The pens are white, so the XOR mix inverts the pixels: painting an unchanged path again
    // removes it from the screen.
    dc->SetROP2(R2_XORPEN);
    dc->SetBkMode(TRANSPARENT);
    CKTransformer t = pathToPixel();
    // The dotted line to the control point is drawn only while Shift is up.
    if (m_bHasControl1 && !isShiftDown()) {
        dc->SelectObject(getDotPen());
        const CKPoint handle = apply(t, m_ptControl1);
        lineBetween(dc, apply(t, m_ptSegStart), handle);
        nodeSquare(dc, handle);
    }
    dc->SelectObject(getSolidPen());
    CKPoint at = apply(t, m_pPath->getStartPt());
    nodeSquare(dc, at);
    const CKRect clip(client.left, client.top, client.right, client.bottom);
    if (CKObList* list = m_pPath->getSegmentList()) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            auto* segment = static_cast<CKSegment*>(list->GetNext(pos));
            if (segment == nullptr)
                continue;
            const CKPoint end = apply(t, segment->getEndPt());
            nodeSquare(dc, end);
            // nodeSquare has moved the current position, so it must return to the segment's start
            // before LineTo.
            dc->MoveTo(whole(at.x), whole(at.y));
            if (dynamic_cast<CKLineTo*>(segment) != nullptr)
                dc->LineTo(whole(end.x), whole(end.y));
            else if (auto* curve = dynamic_cast<CKCurveTo*>(segment))
                curve->draw(dc, at, &t);
            else if (auto* arc = dynamic_cast<CKArcTo*>(segment))
                arc->draw98(dc, &t, &clip);
            else if (auto* spline = dynamic_cast<CKSplineTo*>(segment))
                spline->draw(dc, &t);
            // Segments store only where they end, so the end of one is carried over as the start
            // of the next.
            at = end;
        }
    }
    // Also takes the tool's pens out of the DC, which must happen before releasePens can delete
    // them.
    dc->RestoreDC(saved);
}
