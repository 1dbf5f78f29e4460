// CKPathEditor: the view's node editor. It picks a path of the drawing, one
// of its nodes, a control handle or a point on a segment, drags it, adds and
// deletes nodes, moves the start node of closed paths, and paints its
// overlay in XOR over the drawing. It never changes the drawing itself:
// every change is an undoable operation executed through the document's
// history.
//
// Three coordinate spaces are in play: client pixels (the mouse), document
// coordinates (the root compound's children; client through the inverse of
// the view's transformer) and a path's own coordinates (document through
// the inverse of the path's combined transformer: its own followed by the
// root's). The editor keeps the hit point and the drag point in the path's
// own coordinates, since the operations write them into the path.
//
// The editor holds no path or segment: the list positions point into the
// segment list of the path under edit and stay valid across drags, because
// the drag operations exchange segments inside the same list.
#pragma once

#include <functional>
#include <map>

#include "platform/collections.h"
#include "platform/int_geometry.h"
#include "platform/types.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CDC;
class CKArcTo;
class CKColorPalette;
class CKCurveTo;
class CKDoc;
class CKElement;
class CKLineTo;
class CKObList;
class CKOperation;
class CKPath;
class CKSegment;
class CKSplineTo;
class CPen;
class IKOperationView;


class CKPathEditor {
public:
    // What the last hit test found (m_nHitKind).
    static constexpr int HIT_START_NODE = 1;
    static constexpr int HIT_END_NODE = 2;
    static constexpr int HIT_CONTROL1 = 4;
    static constexpr int HIT_CONTROL2 = 8;
    static constexpr int HIT_SEGMENT = 16;
    static constexpr int HIT_ARC_MIDDLE = 32;
    static constexpr int HIT_SPLINE_POINT = 64;

    // The node-edit modes the view keeps while its mode word is MODE_NODE_EDIT.
    static constexpr int NODE_MODE_EDIT = 1;
    static constexpr int NODE_MODE_ADD = 2;
    static constexpr int NODE_MODE_DELETE = 4;
    static constexpr int NODE_MODE_START = 8;
    static constexpr int NODE_MODE_SEPARATE = 16;
    static constexpr int NODE_MODE_CONNECT = 32;
    static constexpr DWORD MODE_NODE_EDIT = 0x2000;

    // Pixel tolerances: the hit test's and Modify Path Start's.
    static constexpr double HIT_PIXELS = 8.0;
    static constexpr double START_PIXELS = 10.0;

    // Makes the operation that moves the start node of a closed path to a
    // node given in the path's own coordinates (the operation leaves open
    // paths as they are). The program installs the real operation; without
    // one, Modify Path Start does nothing.
    using PathStartOperation = std::function<CKOperation*(CKDoc*, IKOperationView*, CKPath*, const CKPoint&)>;
    static void setPathStartOperation(PathStartOperation make);
    static bool hasPathStartOperation();

    // The view's document, the view and its document-to-screen transformer
    // (a member of the view, read at every use).
    CKPathEditor(CKDoc* doc, IKOperationView* view, CKTransformer* transformer);
    virtual ~CKPathEditor();
    CKPathEditor(const CKPathEditor&) = delete;
    CKPathEditor& operator=(const CKPathEditor&) = delete;

    // ---- Life of the edit state
    // Forgets the path under edit and its selection.
    void reset();
    // Forgets the selected node or segment; the path and m_bSelected stay.
    void clearNodeSelection();
    // Before Undo and Redo: the history may replace the segments the
    // positions point at, so nothing stays selected.
    void onHistoryChanged();

    // ---- Hit testing (points in client pixels)
    // The drawing: the handles of the current selection first, then the
    // plain paths among the root's children in list order.
    void hitTest(const POINT& point);
    // One path under its combined transformer t (null for none).
    bool hitTestPath(CKPath* path, const POINT& point, CKTransformer* t);
    // The handles of the selected segments of the path.
    bool hitTestHandles(CKPath* path, const POINT& point, CKTransformer* t);
    bool isSamePath() const { return m_pPath != nullptr && m_pPath == m_pLastPath; }
    bool touchesLastSelection(POSITION a, POSITION b) const { return m_posSeg1 == a || m_posSeg1 == b; }

    // ---- Mouse, by mode (points in client pixels)
    void onEditNodeLButtonDown(const POINT& point);
    void onEditNodeLButtonUp(const POINT& point);
    // dc: a device context of the view's window, held only for the call.
    void onEditNodeMouseMove(const POINT& point, CDC* dc);
    void onAddNodeLButtonDown(const POINT& point);
    void onDeleteNodeLButtonDown(const POINT& point);
    void onModifyStartLButtonDown(const POINT& point);

    // ---- Command tests (asked in Edit Node mode)
    bool canConvertToCurve() const;
    bool canConvertToLine() const;
    bool hasSelectedSegment() const { return m_bSelected && m_nHitKind == HIT_SEGMENT; }

    // ---- Adding and deleting nodes and segments
    // Splits the segment starting at `start` at the point of it nearest to
    // m_ptHit (moved onto that point): the piece index of a spline that was
    // split, else -1. The new segments belong to the caller; both stay null
    // for a segment kind that cannot be split.
    int splitSegmentAt(const CKPoint& start, CKSegment* segment, CKSegment*& first, CKSegment*& second);
    void insertNode();
    void deleteNode();
    // The "Delete Segment" command.
    void deleteSelectedSegment();

    // ---- Bridges (path_editor_bridge.cpp): a gap of `width` drawing units
    // cut into a path where it is clicked.
    // The bridge mode's press (after the view's own hit test).
    void onBridgeLButtonDown(UINT flags, const POINT& point, double width);
    // Cuts the bridge at the current hit and hands the pieces to one
    // operation. Nothing changes unless exactly one gap could be cut.
    void insertBridge(double width);
    // Builds the pieces of the path under edit with the gap about the point
    // of S (from s) nearest to m_ptHit into `pieces`; answers whether
    // exactly one gap was cut (else `pieces` stays empty).
    bool cutBridgeGap(const CKPoint& s, CKObList* pieces, CKSegment* segment, double width, int colorIndex);
    // The point of a segment (from start) nearest to p.
    static void nearestPointOnSegment(CKPoint& out, CKSegment* segment, const CKPoint& start, const CKPoint& p);
    // The closed path of the ellipse about centre through the axis point,
    // the other axis `ratio` times as long; direction set: the quarters run
    // first towards the axis point turned by +90 degrees.
    static CKPath* makeEllipsePath(const CKPoint& centre, const CKPoint& axisPoint, double ratio, bool direction);
    static void makeEllipseCurves(const CKPoint& centre, const CKPoint& axisPoint, double ratio, bool direction,
                                  CKCurveTo* curves[4]);
    // Arcs and splines of the path replaced by Beziers, in place.
    static void flattenSpecialSegments(CKPath* path);

    // ---- Node commands (path_editor_commands.cpp)
    // To Curve: the two lines at the selected node become one Bezier.
    void convertToCurve();
    // To Line: the selected curved segment becomes a line.
    void convertToLine();
    void onSeparateLButtonDown(UINT flags, const POINT& point);
    // Cuts the path under edit open at the current hit.
    void separateAtSelection();
    void onConnectLButtonDown(UINT flags, const POINT& point);
    // The Connect rubber band (XOR) from the first pick to the cursor;
    // first: no band of an earlier move is on the screen.
    void onConnectMouseMove(CDC* dc, CKTransformer* view, const POINT& point, bool first);
    bool isConnectPicked() const { return m_bConnectPicked; }

    // ---- Painting (the view's paint device context)
    // The overlay of the path under edit.
    void drawEditedPath(CDC* dc);
    // The node marks of every plain path in the element tree, under t (the
    // tree's transformers are followed down to each path). filter: paths of
    // hidden layers are skipped; clip: children whose box misses it are
    // skipped. type 0 takes the element's own type.
    void drawNodes(CKElement* element, CDC* dc, CKColorPalette* filter, CKTransformer* t, const CKRect* clip,
                   int type);

    // ---- Shared routines
    static int segmentIndex(CKPath* path, POSITION position);
    static CKPoint getSegmentStartPoint(CKPath* path, POSITION position);
    static CKPoint getArcMidPoint(const CKArcTo& arc);
    static CKPoint projectOntoArc(const CKArcTo& arc, const CKPoint& p);
    // A dotted pen of width 1 in the colour of the dc's current pen.
    void makeHandlePen(CDC* dc);
    // The outline of the square (x - 2, y - 2) .. (x + 2, y + 2), in whole
    // pixels, in the dc's current pen.
    static void drawSmallSquare(const CKPoint& p, CDC* dc);
    // The outline of the square (x - 4, y - 4) .. (x + 4, y + 4).
    static void drawFrame(const CKPoint& p, CDC* dc);

    // The path's own transformer followed by the root's; false (t the
    // identity) when there is none.
    static CKTransformer combinedTransformer(CKPath* path);
    // The path-to-client transformer of a path.
    CKTransformer pathToClient(CKPath* path) const;

    // ---- State, for the view and the tests
    int getHitKind() const { return m_nHitKind; }
    int getSplinePoint() const { return m_nSplinePoint; }
    CKPath* getPath() const { return m_pPath; }
    CKPath* getLastPath() const { return m_pLastPath; }
    POSITION getSeg1() const { return m_posSeg1; }
    POSITION getSeg2() const { return m_posSeg2; }
    CKPoint getHitPoint() const { return m_ptHit; }
    bool isSelected() const { return m_bSelected; }
    bool isSelectOnly() const { return m_bSelectOnly; }
    bool isDragging() const { return m_bDragging; }
    bool isNodeAdded() const { return m_bNodeAdded; }

private:
    // A drag's change (path_editor_drag.cpp): the replacement segments and
    // the new start point, made by the routine of the hit kind from the new
    // position p and the offset d. The commit hands it to one operation;
    // the feedback draws it.
    struct DragPlan;
    bool planDrag(const CKPoint& p, const CKVector& d, DragPlan& plan);
    void dragStartNode(const CKPoint& p, const CKVector& d, DragPlan& plan);
    void dragEndNode(const CKPoint& p, const CKVector& d, DragPlan& plan);
    void dragControl1(const CKPoint& p, DragPlan& plan);
    void dragControl2(const CKPoint& p, DragPlan& plan);
    bool dragSplinePoint(const CKVector& d, DragPlan& plan);
    bool dragArcMiddle(const CKPoint& p, DragPlan& plan);
    void dragSegmentBody(const CKVector& d, DragPlan& plan);
    void dragClosedPair(const CKVector& d, DragPlan& plan);
    void commitDrag(const CKPoint& p, const CKVector& d);
    // Feedback of one mouse move: the change at offset o (erasing what the
    // previous move drew) and then at offset n.
    void showDrag(CDC* dc, CKTransformer& t, const CKVector& o, const CKVector& n);
    void showDragPass(CDC* dc, CKTransformer& t, const DragPlan& plan);
    void showFirstMove(CDC* dc, CKTransformer& t);
    bool isClosedPair() const;

    // The crossings of one segment with the cutter (bridge cut).
    struct Crossings;
    static void findCutterCrossings(Crossings& out, const CKPoint& start, CKSegment* segment, CKPath* cutter);
    static void findLineBezierCrossings(std::map<double, CKPoint>& out, const CKPoint& lineStart,
                                        const CKPoint& lineEnd, const CKCurveTo& bezier, const CKPoint& bezierStart);
    static void ignoreOpenEndCrossings(CKPath* cutter, CKPath* path, POSITION segment, Crossings& crossings);

    // Segment drawing under XOR (points in path coordinates through t).
    void drawLineFeedback(CDC* dc, CKTransformer& t, const CKPoint& start, CKLineTo& line, CPen* pen);
    void drawCurveFeedback(CDC* dc, CKTransformer& t, const CKPoint& start, CKCurveTo& curve, CPen* pen);
    void drawCurveHandles(CDC* dc, CKTransformer& t, const CKPoint& start, CKCurveTo& curve);
    void drawSplinePoints(CDC* dc, CKTransformer& t, const CKSplineTo& spline, int index);
    void drawSplineFeedback(CDC* dc, CKTransformer& t, CKSplineTo& spline, CPen* pen);
    void drawArcFeedback(CDC* dc, CKTransformer& t, const CKArcTo& arc, CPen* pen);
    // Any segment kind with the routine of its kind.
    void drawSegmentFeedback(CDC* dc, CKTransformer& t, const CKPoint& start, CKSegment* segment, CPen* pen);
    void drawPathNodes(CDC* dc, CKPath* path, const CKTransformer& t);
    // The layer pen of m_pPath (the cut palette's cached pen); null when
    // its layer has none.
    CPen* layerPen(CKPath* path) const;
    COLORREF layerColor(CKPath* path) const;

    // The view's transformer and its inverse; false when it has none.
    bool clientToDocument(const POINT& point, CKPoint& q) const;
    // The client point in the coordinates of m_pPath.
    bool clientToPath(const POINT& point, CKPoint& p) const;

    CKDoc* m_pDoc;
    IKOperationView* m_pView;
    CKTransformer* m_pTransformer;
    CPen* m_pHandlePen = nullptr;
    int m_nHitKind = 0;
    int m_nSplinePoint = 0;
    CKPath* m_pLastPath = nullptr;
    CKPath* m_pPath = nullptr;
    POSITION m_posPath = nullptr;
    CKPoint m_ptHit{-1, -1};
    bool m_bSelected = false;
    bool m_bSelectOnly = true;
    bool m_bFirstMove = true;
    bool m_bDragging = false;
    bool m_bNodeAdded = false;
    POSITION m_posSeg1 = nullptr;
    POSITION m_posLastSeg1 = nullptr;
    POSITION m_posSeg2 = nullptr;
    CKPoint m_ptDrag{-1, -1};
    bool m_bConnectPicked = false;
    int m_nConnectFirstKind = 0;
    CKPoint m_ptConnectFirst;
    CKPoint m_ptConnectLast;
    CKPath* m_pConnectFirstPath = nullptr;
    CKPath* m_pConnectSecondPath = nullptr;
};
