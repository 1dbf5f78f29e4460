// CKPathDraw: the view's drawing tool. It builds one path at a time (Line,
// Curve/Line, Ellipse, Rectangle, Circle, Arc, Spline, Polygon) from the
// mouse events the view hands it and draws the rubber bands that show the
// shape while the operator drags. It never touches the document: the view
// commits the finished path as an undoable operation.
//
// Three coordinate spaces: pixels (the view's client coordinates of the
// cursor), document coordinates (pixels through the inverse of the view's
// transformer) and the path's own coordinates (pixels through the inverse of
// the path's own transformer followed by the view's; the document's when
// the path has none). The tools that extend an open path (Curve/Line, Arc,
// Spline) work in the path's coordinates once a path exists, in document
// coordinates before. Distances that decide are pixel distances.
//
// The two-corner tools (Line, Ellipse, Rectangle, Circle, Polygon) are in
// path_draw.cpp with the painting; the open-path tools and the switch among
// them in path_draw_open.cpp.
#pragma once

#include "orvex/res/string_ids.h"
#include "platform/collections.h"
#include "platform/int_geometry.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CDC;
class CKPath;
class CPen;
class IKOperationView;

// The outline of the rectangle left, top, right, bottom: a MoveTo and four
// LineTo calls in the dc's current pen (the node squares of the tools).
void drawRectOutline(CDC* dc, int left, int top, int right, int bottom);

class CKPathDraw {
public:
    // Tool codes (m_nTool).
    static constexpr int TOOL_LINE = 1;
    static constexpr int TOOL_CURVE_LINE = 2;
    static constexpr int TOOL_ELLIPSE = 4;
    static constexpr int TOOL_RECTANGLE = 8;
    static constexpr int TOOL_CIRCLE = 16;
    static constexpr int TOOL_ARC = 32;
    static constexpr int TOOL_SPLINE = 64;
    static constexpr int TOOL_POLYGON = 128;

    // The message of two corners that fall together.
    // Below this many pixels two points count as one.
    static constexpr double SAME_PIXELS = 2.0;
    // Half the Bezier circle constant, applied to a box's width and height.
    static constexpr double ELLIPSE_FACTOR = 0.2761423749154;
    // The polygon's side count when the setting is outside 3 .. 10000.
    static constexpr int DEFAULT_SIDES = 6;

    // The view's document-to-screen transformer (a member of the view, read
    // at every use) and the view that tells whether Shift and Ctrl are held
    // (null: never).
    explicit CKPathDraw(CKTransformer* transformer, IKOperationView* keys = nullptr);
    virtual ~CKPathDraw();
    CKPathDraw(const CKPathDraw&) = delete;
    CKPathDraw& operator=(const CKPathDraw&) = delete;

    // ---- Two-corner tools (points in pixels). A press starts a drag; a
    // move draws the band on the dc; a release answers -1 when the pointer
    // did not move (nothing built) and 1 when the drag is over (the shape
    // is in the path, or refused with message 63523).
    void onLineLButtonDown(const POINT& point);
    void onEllipseLButtonDown(const POINT& point);
    void onRectangleLButtonDown(const POINT& point);
    void onCircleLButtonDown(const POINT& point);
    void onPolygonLButtonDown(const POINT& point);
    int onLineLButtonUp(int colorIndex);
    int onEllipseLButtonUp(int colorIndex);
    int onRectangleLButtonUp(int colorIndex);
    int onCircleLButtonUp(int colorIndex);
    // sides outside 3 .. 10000 count as 6.
    int onPolygonLButtonUp(int colorIndex, int sides);
    void onLineMouseMove(const POINT& point, CDC* dc);
    void onEllipseMouseMove(const POINT& point, CDC* dc);
    void onRectangleMouseMove(const POINT& point, CDC* dc);
    void onCircleMouseMove(const POINT& point, CDC* dc);
    void onPolygonMouseMove(const POINT& point, CDC* dc, int sides);

    // ---- Curve/Line tool (code 2)
    void onPolylineLButtonDown(const POINT& point, int colorIndex);
    void onPolylineLButtonUp(const POINT& point);
    void onPolylineMouseMove(const POINT& point, CDC* dc);

    // ---- Arc tool (code 32): -1 after the first and second point, 1 after
    // the third (arc appended, or refused and the end point asked again).
    int onArcLButtonDown(const POINT& point, int colorIndex);
    void onArcMouseMove(const POINT& point, const RECT& client, CDC* dc);

    // ---- Spline tool (code 64)
    void onSplineLButtonDown(const POINT& point, int colorIndex);
    void onSplineMouseMove(const POINT& point, CDC* dc);
    // Enter: the clicked points become a line (two) or a spline (more).
    void finishSpline(int colorIndex);
    // Escape: -1 when fewer than two points are listed (the list is then
    // cleared), else the last point is dropped and 1 answered.
    int removeLastSplinePoint(int colorIndex);

    // The open path goes on with m_nTool (already set) after `previous`:
    // false when there is no path to continue.
    bool continueWithTool(int previous);

    // ---- Painting: the path under construction with its nodes, in XOR.
    void draw(CDC* dc, const RECT& client);

    // ---- The path and the view's protocol
    // Deletes the path and clears it, both handle flags and the continuing
    // flag; the Curve/Line state goes back to 1.
    void cancelPath();
    CKPath* getPath() const { return m_pPath; }
    // Stores the pointer only (the view passes null after committing, or a
    // copy to continue).
    void setPath(CKPath* path) { m_pPath = path; }
    // Deletes the path without clearing the pointer.
    void deletePath();
    void clearPoints();
    void addPoint(const CKPoint& p);
    int getPointCount() const { return static_cast<int>(m_splinePoints.GetCount()); }
    void setStartPoint(const CKPoint& p) { m_ptStart = p; }
    void setMiddlePoint(const CKPoint& p) { m_ptMiddle = p; }
    void setEndPoint(const CKPoint& p) { m_ptEnd = p; }
    CKPoint getLastMousePoint() const { return m_ptEnd; }
    void setSegmentStartPoint(const CKPoint& p) { m_ptSegStart = p; }
    void setSegmentEndPoint(const CKPoint& p) { m_ptSegEnd = p; }
    // The pixel of a press, whole pixels, for the Curve/Line band.
    void setLastMousePixel(const CKPoint& p);
    // What the view's finish leaves: no path, no points, the corners unset,
    // no drag, m_bJustClicked set and no tool.
    void resetAfterFinish();

    // The fields the view reads and sets.
    int getTool() const { return m_nTool; }
    void setTool(int tool) { m_nTool = tool; }
    int getCurveState() const { return m_nCurveState; }
    void setCurveState(int state) { m_nCurveState = state; }
    int getArcState() const { return m_nArcState; }
    void setArcState(int state) { m_nArcState = state; }
    bool isContinuing() const { return m_bContinuing; }
    void setContinuing(bool on) { m_bContinuing = on; }
    bool hasControl1() const { return m_bHasControl1; }
    bool hasControl2() const { return m_bHasControl2; }
    void clearHandles()
    {
        m_bHasControl1 = false;
        m_bHasControl2 = false;
    }
    bool isBandShown() const { return m_bBandShown; }
    void setBandShown(bool on) { m_bBandShown = on; }
    bool isDragActive() const { return m_bDragActive; }
    void setDragActive(bool on) { m_bDragActive = on; }
    bool isJustClicked() const { return m_bJustClicked; }
    void setJustClicked(bool on) { m_bJustClicked = on; }
    CKPoint getStartPoint() const { return m_ptStart; }
    CKPoint getMiddlePoint() const { return m_ptMiddle; }
    CKPoint getSegmentStartPoint() const { return m_ptSegStart; }
    CKPoint getSegmentEndPoint() const { return m_ptSegEnd; }
    CKPoint getControl1() const { return m_ptControl1; }
    CKPoint getControl2() const { return m_ptControl2; }
    // The listed spline point of an index (0 first).
    CKPoint getPoint(int index) const;

private:
    // ---- Two-corner tools (path_draw.cpp)
    void beginCorners(const POINT& point);
    // The band's cursor of the tool under its constraint, relative to S.
    CKPoint constrainCorner(int tool, const CKPoint& s, const POINT& point, int sides) const;
    void moveCorners(int tool, const POINT& point, CDC* dc, int sides);
    // The band of the tool for the corners s and m (pixels); nothing for
    // equal corners.
    void drawCornerBand(int tool, CDC* dc, const CKPoint& s, const CKPoint& m, int sides);
    int endCorners(int tool, int colorIndex, int sides);
    CKPath* buildCornerPath(int tool, int sides) const;
    static void drawPolygonBand(CDC* dc, const CKPoint& centre, const CKPoint& vertex, int sides);
    static int validSides(int sides);

    // ---- Open-path tools (path_draw_open.cpp)
    void appendCurveLineSegment();
    // One cubic Bezier in pixels: MoveTo its start, PolyBezierTo the rest.
    static void drawBezierBand(CDC* dc, const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e);
    // The Curve/Line band of states 2 and 4 towards the pixel end.
    void drawCurveLineBand(CDC* dc, const CKTransformer& t, const CKPoint& end, bool ctrl);
    bool appendArcBy3Points(int colorIndex);
    void onArcSecondPointMove(const CKPoint& cursor, CDC* dc, const CKTransformer& t);
    void onArcEndPointMove(const CKPoint& cursor, const RECT& client, CDC* dc, const CKTransformer& t);
    // The arc through start, middle and end drawn on the dc (when one exists).
    void drawArcBand(CDC* dc, const CKTransformer& t, const CKPoint& end, const RECT& client) const;
    // The spline through the listed points and, when given, one more.
    void drawSplineBand(CDC* dc, const CKTransformer& t, const CKPoint* extra) const;
    bool continueAsCurveLine();
    bool continueAsArc();
    bool continueAsSpline();
    // Appends a spline through the listed points (more than one) and clears
    // the list.
    void flushSplinePoints();

    // ---- Coordinates and pens (path_draw.cpp)
    // The view's terms and the pixel point in document coordinates.
    bool pixelToDocument(const POINT& point, CKPoint& out) const;
    // Path (document without a path) to pixels.
    CKTransformer pathToPixel() const;
    // The pixel point in the path's coordinates (document without a path).
    bool pixelToPath(const POINT& point, CKPoint& out) const;
    // A length in the path's coordinates in pixels.
    double pixelLength(double pathLength) const;
    bool isShiftDown() const;
    bool isCtrlDown() const;
    CPen* getSolidPen();
    CPen* getDotPen();
    void releasePens();

    CKTransformer* m_pTransformer;
    CPtrList m_splinePoints{10};
    CKPath* m_pPath = nullptr;
    CKPoint m_ptControl1;
    CKPoint m_ptControl2;
    CPen* m_pSolidPen = nullptr;
    CPen* m_pDotPen = nullptr;
    bool m_bContinuing = false;
    bool m_bHasControl1 = false;
    bool m_bHasControl2 = false;
    CKPoint m_ptStart{-1, -1};
    CKPoint m_ptMiddle{-1, -1};
    CKPoint m_ptEnd{-1, -1};
    bool m_bJustClicked = true;
    CKPoint m_ptSegStart;
    CKPoint m_ptSegEnd;
    bool m_bBandShown = false;
    bool m_bDragActive = false;
    int m_nLastX = -1;
    int m_nLastY = -1;
    int m_nTool = 0;
    int m_nCurveState = 1;
    int m_nArcState = 0;
    IKOperationView* m_pKeys;
};
