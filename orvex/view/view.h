// CKView: the main view of a document, without windows. It keeps the one
// coordinate system of the screen (the view transformer from document
// millimetres to client pixels), fits, zooms and scrolls it, paints the
// rulers, the machine's work area, the grid and the drawing into any device
// context, and handles the view's bus messages and commands. Its window is an
// IKViewHost: the program's view window (orvex/view/ui/) or a stand-in.
//
// The view transformer: pixel = (zoom * x + x0, zoom * y + y0) of a document
// point in millimetres (the document's y grows downwards like the screen's);
// it never rotates or shears.
#pragma once

#include <memory>

#include "orvex/app/message_bus.h"
#include "orvex/editing/operation_view.h"
#include "platform/cmd_target.h"
#include "platform/collections.h"
#include "platform/font.h"
#include "platform/pen.h"
#include "platform/scroll_info.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CDC;
class CImageDC;
class CKBitmap;
class CKColorPalette;
class CKDoc;
class CKElement;
class CKPath;
class CKRootCompound;
class CKSetting;
class IKViewHost;

// The view's commands.
inline constexpr UINT ID_VIEW_ALL = 32771;
inline constexpr UINT ID_VIEW_REGION = 32772;
inline constexpr UINT ID_VIEW_ZOOM = 32788;

class CKView : public CCmdTarget, public CKMessageSubcriber, public IKOperationView {
public:
    // Width of the rulers along the top and the left of the client area.
    static constexpr int RULER_SIZE = 20;
    // Zoom limits in pixels per millimetre: zooming in is allowed up to and
    // including the first, zooming out down to and including the second.
    static constexpr double MAX_ZOOM = 100.0;
    static constexpr double MIN_ZOOM = 0.05;

    // Mode bits the view itself reads (the rest belong to the tools).
    static constexpr DWORD MODE_ZOOM = 0x2;
    static constexpr DWORD MODE_PAN = 0x8;
    static constexpr DWORD MODE_LOCATE = 0x20;
    static constexpr DWORD MODE_IMPORT_PLACE = 0x40;
    static constexpr DWORD MODE_ORDER = 0x200;
    static constexpr DWORD MODE_POLY_AREA = 0x400;
    static constexpr DWORD MODE_DRAW = 0x1000;
    static constexpr DWORD MODE_NODE_EDIT = 0x2000;
    static constexpr DWORD MODE_MEASURE = 0x40000;

    // Subscribes to the publisher (may be null), keeps the host, the
    // document and the settings (none of which it owns) and sets the first
    // paint to fit the drawing.
    CKView(IKViewHost* host, CKDoc* doc, CKSetting* setting, CKMessagePublisher* publisher);
    ~CKView() override;
    CKView(const CKView&) = delete;
    CKView& operator=(const CKView&) = delete;

    CKDoc* getDocument() const { return m_pDoc; }
    IKViewHost* getHost() const { return m_pHost; }
    CKSetting* getSetting() const { return m_pSetting; }

    // ---- Message bus: 1130, 1131, 1132 handled (true), others not.
    bool onMessage(CKMessage* message, CView* view, int value) override;

    // ---- IKOperationView
    void resetMode() override;
    void setMode(DWORD mode) override;
    DWORD getMode() const override { return m_nMode; }
    DWORD getPrevMode() const { return m_nPrevMode; }
    void updateAndRedraw() override;
    void invalidate(bool erase) override;

    // ---- The window, for the tools.
    CDC* GetDC();
    void ReleaseDC(CDC* dc);
    void GetClientRect(RECT* rect) const;
    void Invalidate(BOOL erase = TRUE) { invalidate(erase != FALSE); }

    // ---- Coordinates
    CKTransformer* getTransformer() { return &m_transformer; }
    const CKTransformer& transformer() const { return m_transformer; }
    double getZoom() const { return m_transformer.getZoomFactor(); }
    // The client rectangle without the rulers (left and top moved in by 20).
    CRect getDrawRect() const;
    static CRect getDrawRect(const CRect& client);
    // The current device's work area widened by half its size on every side.
    CKRect getScrollExtent() const;
    // Fits r (millimetres) into the drawing area with 10 pixels to spare
    // on each side; a rectangle narrower and lower than 0.0001 changes
    // nothing.
    void fitRect(const CKRect& r);
    void updateScrollBars();
    const SCROLLINFO& getScrollInfo(int bar) const { return bar == SB_VERT ? m_vScroll : m_hScroll; }
    bool isMode(DWORD mask) const { return (m_nMode & mask) != 0; }
    bool isPlacing() const;
    // One zoom step about a centre pixel (in: x2 while the zoom is at most
    // 100; out: x0.5 while it is at least 0.05); a refused step beeps and
    // answers false.
    bool zoomStep(bool in, const CKPoint& centre);

    // ---- Small shared operations
    void refreshAttributeBar();
    static void recolorLeaves(CKElement* element, int colorIndex);
    // atan(y / x), plus pi for x < 0; pi / 2 or -pi / 2 for x = 0.
    static double vectorAngle(double x, double y);
    // Erases `last` (when given) and draws `rect` as XOR drag rectangles.
    void drawDragRect(CDC* dc, const CRect* rect, const CRect* last);
    void removeLastPolyPoint();
    CPtrList& getPolyPoints() { return m_polyPoints; }

    // ---- Window messages, forwarded by the window.
    void onCreate();
    void onHScroll(UINT code, UINT pos) { onScroll(SB_HORZ, code, pos); }
    void onVScroll(UINT code, UINT pos) { onScroll(SB_VERT, code, pos); }
    // The wheel at a screen position; answers whether it zoomed.
    bool onMouseWheel(UINT flags, short delta, POINT screen);
    BOOL onEraseBkgnd(CDC* /*dc*/) { return TRUE; }
    // The paint: the scene into the double buffer, then onto the window's
    // paint DC (straight into it when no buffer can be made).
    void onPaint(CDC* paintDC);

    // ---- Commands
    void onViewAll();
    void onViewRegion();
    void onZoom();
    bool canViewAll();
    bool canViewRegion() const;

    // ---- Painting (view_paint.cpp)
    void paintScene(CDC* dc);
    void drawRulers(CDC* dc);
    void drawWorkArea(CDC* dc);
    void drawGrid(CDC* dc);
    void drawRulerMarks(CDC* dc, const CPoint& point);
    // Draws one element and its children: palette null draws paths with the
    // DC's pen; flags bit 1 closed paths, bit 2 open paths; clip in pixels
    // or null; typeOverride 0 takes the element's own type.
    void drawElement(CKElement* element, CDC* dc, CKColorPalette* palette, CKTransformer* t, int flags,
                     const CKRect* clip, bool selected, int typeOverride = 0);
    void drawSelectionMarks(CDC* dc, const CRect& box, bool single);
    void drawOrdinals(CDC* dc, CKElement* group, CKTransformer* t);
    double tickStep() const;
    static double tickStep(double zoom);

    // ---- Rasterising (view_raster.cpp)
    // A new 1-bit bitmap element (colour index 0, owned by the caller) of
    // an engraving area over its bounding box at width x height pixels,
    // filled by the areas' rules: the region to engrave 1, holes 0, open
    // paths 1-pixel lines. Null for another element, a size of 0 or less,
    // a box under 1 mm either way, or when no bitmap can be made.
    CKBitmap* rasterizeElement(CKElement* element, int width, int height);

    // ---- State other Parts read and set
    bool m_bFitOnPaint = true;
    bool m_bXorShown = false;
    bool m_bRubberBand = false;
    CPoint m_ptAnchor{-1, -1};
    CPoint m_ptLast{-1, -1};
    CPoint m_ptMouse{0, 0};
    CPoint m_ptRulerMark{0, 0};
    COLORREF m_selColor = 0xFFFFFF;
    bool m_bRotateHandles = false;
    int m_nHandle = 0;
    bool m_bHandleOutlineShown = false;
    CKPoint m_ptCentre{0.0, 0.0};
    int m_nNodeTool = 0;
    int m_nBridgeTool = 0;
    double m_dBridgeWidth = 1.0;
    int m_bProfileDialog = 1;
    int m_nCtrlRepeat = 0;
    CKPoint m_ptPanAnchor{0.0, 0.0};
    CKElement* m_pOrderGroup = nullptr;   // not owned
    CKElement* m_pNewOrder = nullptr;     // not owned
    bool m_bMouseOrderRunning = false;
    CKPoint* m_pLocateMark = nullptr;     // owned
    CKElement* m_pPreviewLgp = nullptr;   // not owned
    int m_nScrollTimer = 0;
    CPoint m_ptScroll{-1, -1};

    // The double buffer (for tests): its picture and pixel size.
    CImageDC* getMemDC() const { return m_pMemDC.get(); }
    int getMemWidth() const { return m_nMemWidth; }
    int getMemHeight() const { return m_nMemHeight; }

private:
    void onScroll(int bar, UINT code, UINT pos);
    // The drawing area and the scroll extent in pixels.
    void scrollFrames(CKRect& area, CKRect& extent) const;
    // The box View All fits, or an invalid box.
    CKRect viewAllBox();
    void drawPath(CKPath* path, CDC* dc, CKColorPalette* palette, CKTransformer* t, int flags, bool selected);
    void drawEngraveArea(CKElement* area, CDC* dc, CKTransformer* t, const CKRect* clip);
    void drawDirectionArrow(CKPath* path, CDC* dc, CKTransformer* t);
    void drawRulerLabels(CDC* dc, bool top, double first, double step, const CRect& client);

    IKViewHost* m_pHost;
    CKDoc* m_pDoc;
    CKSetting* m_pSetting;

    CKTransformer m_transformer;
    DWORD m_nMode = MODE_SELECT;
    DWORD m_nPrevMode = MODE_SELECT;
    CPtrList m_polyPoints{10};  // owned CKPoint*

    std::unique_ptr<CImageDC> m_pMemDC;
    int m_nMemWidth = 0;
    int m_nMemHeight = 0;

    SCROLLINFO m_hScroll;
    SCROLLINFO m_vScroll;
    CSize m_dragBorder{1, 1};
    CPen m_dragPen;
    CPen m_rulerMarkPen;
    HFONT m_hVertRulerFont = nullptr;
    HFONT m_hHorzRulerFont = nullptr;
};

// The largest multiple of step not above value (step * trunc(value / step)
// for value >= 0, else step * trunc(value / step - 0.9999999)).
double floorToStep(double value, double step);
