// CKViewCtrl: a small preview control without windows. It shows owned copies
// of elements on a black work rectangle, with the main view's rulers, scroll
// bars, fitting and wheel zoom, double-buffered, and draws every path in the
// pen colour of its colour index (a small table instead of the document's
// palettes). An optional selection can be moved, scaled, sheared and rotated
// by nine handles, without undo. Its window is an IKViewHost: the control
// window of orvex/view/ui/ or a stand-in.
#pragma once

#include <memory>
#include <vector>

#include "platform/back_buffer.h"
#include "platform/font.h"
#include "platform/int_geometry.h"
#include "platform/pen.h"
#include "platform/scroll_info.h"
#include "platform/types.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CDC;
class CImageDC;
class CKElement;
class CKPath;
class IKViewHost;

class CKViewCtrl {
public:
    // Modes: selecting, and dragging a handle.
    static constexpr int MODE_SELECT = 0;
    static constexpr int MODE_HANDLE = 4;
    static constexpr UINT_PTR TIMER_SCROLL = 1;
    // The window style the owner creates the control with: child, visible,
    // both scroll bars.
    static constexpr DWORD WINDOW_STYLE = 0x50300000;

    CKViewCtrl();
    virtual ~CKViewCtrl();
    CKViewCtrl(const CKViewCtrl&) = delete;
    CKViewCtrl& operator=(const CKViewCtrl&) = delete;

    // The window the control lives in (not owned; null: none yet).
    void setHost(IKViewHost* host) { m_pHost = host; }
    IKViewHost* getHost() const { return m_pHost; }

    // The tick length in pixels at a ruler value: n = trunc(|v| / step +
    // 0.5); 7 when n is a multiple of 10, 3 for a multiple of 5, else 2.
    static int tickLength(double value, double step);
    // The ruler's tick step at a zoom: the main view's, but never below 1 mm.
    static double tickStep(double zoom);
    // The client rectangle without the rulers (left and top in by 20).
    CRect getDrawRect() const;

    // ---- Operations of the owner
    // The work rectangle (0, 0, width, height) in millimetres; no repaint.
    void setWorkSize(unsigned width, unsigned height);
    // The outline colour (0x00BBGGRR) of a colour index; the table grows
    // as needed (new entries white). A negative index changes nothing.
    void setPenColor(int index, COLORREF colour);
    // The fill colour of engraving areas by colour index (new entries red).
    void setFillColor(int index, COLORREF colour);
    // Switching selection off also empties the selection; repaints.
    void setSelectable(bool selectable);
    // Appends copies (recoloured to 0 with m_bRecolor); repaints.
    void addElements(const CKObList* list);
    // Appends a copy of one element (recoloured to 1 with m_bRecolor).
    void addElement(CKElement* element);
    // Deletes every element shown (and forgets the selection).
    void clearElements();
    // Fits the work rectangle, updates the scroll bars and repaints.
    void fitAll();
    // Zooms to the bounds of the elements shown (to the work rectangle when
    // nothing with an extent is shown), updates the scroll bars, repaints.
    void zoomToFit();

    // ---- Messages of the window
    void onCreate();
    void onPaint(CDC* paintDC);
    BOOL onEraseBkgnd(CDC* /*dc*/) { return TRUE; }
    void onHScroll(UINT code, UINT pos) { onScroll(true, code, pos); }
    void onVScroll(UINT code, UINT pos) { onScroll(false, code, pos); }
    bool onMouseWheel(UINT flags, short delta, POINT screen);
    void onLButtonDown(UINT flags, CPoint point);
    void onLButtonUp(UINT flags, CPoint point);
    void onMouseMove(UINT flags, CPoint point);
    // True when the control set a handle cursor (else the default).
    bool onSetCursor(UINT hitTest);
    void onTimer(UINT_PTR id);

    // The scene into any device context (the paint's buffer).
    virtual void drawScene(CDC* dc);
    // One element and its children under t (pixels), flags bit 1 closed
    // and bit 2 open paths, clip in pixels (may be null).
    void drawElement(CKElement* element, CDC* dc, CKTransformer* t, int flags, const CKRect* clip);

    // ---- State
    const CKObList& getElements() const { return elements(); }
    const CObList& getSelection() const { return m_selection; }
    const CKTransformer& transformer() const { return m_transformer; }
    const CKRect& getWorkRect() const { return m_workRect; }
    double getZoom() const { return m_transformer.getZoomFactor(); }
    int getMode() const { return m_nMode; }
    bool isRotateMode() const { return m_bRotateMode; }
    const CKPoint& getCentre() const { return m_ptCentre; }
    const SCROLLINFO& getScrollInfo(bool horz) const { return horz ? m_hScroll : m_vScroll; }
    size_t getPenCount() const { return m_penColors.size(); }
    CImageDC* getMemDC() const { return m_Buffer.get(); }
    // The selection's box in millimetres and in pixels (invalid without).
    CKRect selectionBox();
    CKRect selectionPixelBox();

    // Flags the owner sets after creation.
    bool m_bFitOnPaint = true;
    bool m_bSelectable = true;
    bool m_bShowHandles = true;
    bool m_bRotateToggle = true;
    bool m_bRecolor = false;

private:
    CKObList& elements() const;
    void onScroll(bool horz, UINT code, UINT pos);
    void fitWork();
    void updateScrollBars();
    void scrollFrames(CKRect& area, CKRect& extent) const;
    void invalidate();
    void drawRulers(CDC* dc);
    void drawRulerMarks(CDC* dc, const CPoint& point);
    void drawPath(CKPath* path, CDC* dc, CKTransformer* t, int flags, int width);
    void drawEngraveArea(CKElement* area, CDC* dc, CKTransformer* t);
    CKPoint toDoc(const CPoint& p) const;
    bool isSelected(CKElement* e) const;
    void toggle(CKElement* e);
    void selectRelease(UINT flags);
    void applyHandle(const CPoint& release);
    // The corners of the selection's pixel box as the release at `cursor`
    // would leave them.
    bool handleOutline(const CPoint& cursor, POINT quad[4]);
    void xorQuad(CDC* dc, const POINT quad[4]);
    void xorBand(CDC* dc, const CPoint& a, const CPoint& b);
    void startAutoScroll(const CPoint& point);
    void stopAutoScroll();

    IKViewHost* m_pHost = nullptr;
    // The elements shown (owned copies) as the children of a compound, so
    // that picking by rectangle is the compound's own search.
    CKCompound m_holder;
    CObList m_selection{10};
    CKRect m_workRect;
    CKTransformer m_transformer;
    int m_nMode = MODE_SELECT;
    CPoint m_ptAnchor{-1, -1};
    CPoint m_ptLast{-1, -1};
    bool m_bDragging = false;
    std::vector<COLORREF> m_penColors{0xFFFFFF};
    std::vector<COLORREF> m_fillColors{0x0000FF};
    bool m_bXorShown = false;
    bool m_bRotateMode = true;
    int m_nHandle = 0;
    CKPoint m_ptCentre{0.0, 0.0};
    COLORREF m_handleColor = 0xFFFFFF;
    CPoint m_ptRulerMark{0, 0};
    HFONT m_hVertRulerFont = nullptr;
    HFONT m_hHorzRulerFont = nullptr;
    platform::CBackBuffer m_Buffer;
    SCROLLINFO m_hScroll;
    SCROLLINFO m_vScroll;
    CSize m_dragBorder{1, 1};
    CPen m_dragPen;
    POINT m_lastQuad[4] = {};
    int m_nScrollTimer = 0;
    CPoint m_ptScroll{-1, -1};
    int m_scrollEdges = 0;
};
