// CKViewCtrl: the preview control's elements, fitting, scrolling, paint,
// selection and handle transforms.
#include "orvex/view/view_ctrl.h"

#include <algorithm>
#include <cmath>

#include "orvex/document/bitmap.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/outline_paint.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/view/view.h"
#include "orvex/view/view_host.h"
#include "platform/brush.h"
#include "platform/dc.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"

namespace {

constexpr int RULER = CKView::RULER_SIZE;
constexpr int HANDLE_NONE = CKView::HANDLE_NONE;
constexpr int HANDLE_CENTRE = CKView::HANDLE_CENTRE;
// Auto-scroll: the timer's period and the pixels each expiry moves.
constexpr UINT SCROLL_PERIOD_MS = 80;
// With the period above, this asks for about 1000 pixels of scrolling per second.
constexpr int SCROLL_STEP = 80;
constexpr COLORREF kAreaGrey = RGB(0x90, 0x90, 0x90);

// Handle numbers are single bits, but a drag holds one handle at a time, so they are compared for
// equality and not masked. HANDLE_NONE and HANDLE_CENTRE are tested by name elsewhere.
bool isCorner(int h)
{
    return h == 1 || h == 4 || h == 64 || h == 256;
}

bool isMiddle(int h)
{
    return h == 2 || h == 8 || h == 32 || h == 128;
}

// Maps a document point to the nearest whole pixel. It works on a copy because transform() changes
// its argument in place. lround rounds halves away from zero: 10.5 gives 11 and -10.5 gives -11.
CPoint toPixel(const CKTransformer& t, const CKPoint& p)
{
    CKPoint q = p;
    t.transform(q);
    return CPoint(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
}

// Keeps the children of the control's holder out of its destruction order
// problems: the list found by a search holds pointers it does not own.
void release(CKObList& list)
{
    list.RemoveAll();
}

}  // namespace

CKViewCtrl::CKViewCtrl()
    : m_holder(new CKObList(10)), m_hScroll(CKView::initialScrollInfo()), m_vScroll(CKView::initialScrollInfo())
{
    // GDI draws dashed styles only with pens of at most one pixel, so the width must stay 0. The
    // colour does not matter, since xorQuad draws with R2_NOT, which inverts the screen and
    // ignores the pen's colour.
    m_dragPen.CreatePen(PS_DASHDOT, 0, 0);
    // The two ruler fonts are plain GDI handles held for the control's lifetime; the destructor
    // has to delete them.
    m_hVertRulerFont = CKView::createRulerFont(10, 900);
    m_hHorzRulerFont = CKView::createRulerFont(12, 0);
}

CKViewCtrl::~CKViewCtrl()
{
    m_Buffer.reset();
    // The selection holds pointers to elements that live in the holder, so its entries are removed
    // without deleting what they point to.
    m_selection.RemoveAll();
    DeleteObject(m_hVertRulerFont);
    DeleteObject(m_hHorzRulerFont);
}

CKObList& CKViewCtrl::elements() const
{
    return *m_holder.getChildElementList();
}

double CKViewCtrl::tickStep(double zoom)
{
    // No 0.1 or 0.5 steps: the labels are whole millimetres.
    if (10.0 / zoom < 1.0)
        return 1.0;
    return CKView::tickStep(zoom);
}

CRect CKViewCtrl::getDrawRect() const
{
    // Without a host the client rectangle stays empty, and CKView computes the drawing area from
    // that.
    RECT client{0, 0, 0, 0};
    if (m_pHost != nullptr)
        m_pHost->getClientRect(&client);
    return CKView::getDrawRect(CRect(client));
}

// ---------------------------------------------------------------- owner

void CKViewCtrl::setWorkSize(unsigned width, unsigned height)
{
    // Stores the size and leaves the view transform as it is. The new size reaches the zoom
    // through fitAll, through zoomToFit when it falls back to the work area, or through the first
    // paint.
    m_workRect = CKRect(0.0, 0.0, static_cast<double>(width), static_cast<double>(height));
}

// Grows the table on demand and fills the gaps with white. Setting index 3 in an empty table makes
// entries 0 to 2 white, and from then on paths with those indices are drawn, because drawPath
// skips just the indices past the table's end.
void CKViewCtrl::setPenColor(int index, COLORREF colour)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_penColors.size())
        m_penColors.resize(static_cast<size_t>(index) + 1, 0xFFFFFF);
    m_penColors[static_cast<size_t>(index)] = colour;
}

// Grows like the pen table, but gaps become red: a COLORREF keeps red in its lowest byte.
void CKViewCtrl::setFillColor(int index, COLORREF colour)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_fillColors.size())
        m_fillColors.resize(static_cast<size_t>(index) + 1, 0x0000FF);
    m_fillColors[static_cast<size_t>(index)] = colour;
}

void CKViewCtrl::setSelectable(bool selectable)
{
    m_bSelectable = selectable;
    // Handles and highlights are drawn from the selection, so it is dropped together with the
    // ability to select. Switching back on does not bring it back.
    if (!selectable)
        m_selection.RemoveAll();
    invalidate();
}

// Adds duplicates, so the caller's list and its elements stay the caller's. A null list adds
// nothing but still repaints, and an element that cannot be duplicated is skipped. With m_bRecolor
// set, the copies' leaves are recoloured with 0 here and with 1 in addElement.
void CKViewCtrl::addElements(const CKObList* list)
{
    if (list != nullptr)
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            if (auto* e = static_cast<CKElement*>(list->GetNext(pos))) {
                CKElement* copy = e->duplicate();
                if (copy == nullptr)
                    continue;
                if (m_bRecolor)
                    CKView::recolorLeaves(copy, 0);
                m_holder.addChildElement(copy);
            }
    invalidate();
}

void CKViewCtrl::addElement(CKElement* element)
{
    if (element != nullptr)
        if (CKElement* copy = element->duplicate()) {
            if (m_bRecolor)
                CKView::recolorLeaves(copy, 1);
            m_holder.addChildElement(copy);
        }
    invalidate();
}

void CKViewCtrl::clearElements()
{
    // The selection has to go first: its pointers lead to the very elements deleted on the next
    // line.
    m_selection.RemoveAll();
    elements().DeleteAll();
    invalidate();
}

void CKViewCtrl::fitAll()
{
    fitWork();
    updateScrollBars();
    invalidate();
}

// Fits the joined box of the elements rather than the work area. The box starts out empty and each
// element widens it; with no elements, or if the fit fails, the work area is fitted instead.
void CKViewCtrl::zoomToFit()
{
    CKRect box;
    const CKObList& shown = elements();
    for (POSITION pos = shown.GetHeadPosition(); pos != nullptr;)
        if (auto* e = dynamic_cast<CKElement*>(shown.GetNext(pos)))
            e->updateBBox(box, nullptr);
    if (!box.isValid() || !CKView::fitTransform(box, getDrawRect(), m_transformer))
        fitWork();
    // The first paint must not fit the work rectangle over this zoom.
    m_bFitOnPaint = false;
    updateScrollBars();
    invalidate();
}

// Fits the work area by its size alone, moved to the origin. setWorkSize already starts its
// rectangle at 0,0, so the move changes nothing for a size set there.
void CKViewCtrl::fitWork()
{
    CKRect r = m_workRect;
    if (r.isValid())
        r = CKRect(0.0, 0.0, r.width(), r.height());
    CKView::fitTransform(r, getDrawRect(), m_transformer);
}

void CKViewCtrl::invalidate()
{
    if (m_pHost != nullptr)
        m_pHost->invalidate(true);
}

// ------------------------------------------------------------ scrolling

void CKViewCtrl::scrollFrames(CKRect& area, CKRect& extent) const
{
    // Yields two rectangles in pixels: the visible area, and the range that can be scrolled over.
    // The range is the work area widened by half its size on each side: a 100 x 60 area gives -50
    // to 150 by -30 to 90 before the view transform is applied.
    area = CKRect(static_cast<RECT>(getDrawRect()));
    const double halfW = m_workRect.width() / 2.0, halfH = m_workRect.height() / 2.0;
    extent = CKRect(m_workRect.left - halfW, m_workRect.top - halfH, m_workRect.right + halfW,
                    m_workRect.bottom + halfH);
    m_transformer.transform(extent);
}

// Derives both bars from the current view transform, so it has to run after each change to that
// transform. If CKView finds no usable values, the host's bars stay as they are.
void CKViewCtrl::updateScrollBars()
{
    CKRect c, e;
    scrollFrames(c, e);
    if (!CKView::scrollBarInfo(c, e, m_hScroll, m_vScroll))
        return;
    if (m_pHost != nullptr) {
        m_pHost->setScrollInfo(SB_HORZ, m_hScroll, true);
        m_pHost->setScrollInfo(SB_VERT, m_vScroll, true);
    }
}

void CKViewCtrl::onScroll(bool horz, UINT code, UINT pos)
{
    CKRect c, e;
    scrollFrames(c, e);
    // The shift is in pixels and moves the view itself. The bars are then recomputed from the
    // moved view instead of being set from pos, which keeps the two in step.
    const double shift = CKView::scrollShift(horz, code, pos, c, e);
    if (shift == 0.0)
        return;
    m_transformer.move(horz ? shift : 0.0, horz ? 0.0 : shift);
    updateScrollBars();
    invalidate();
}

// Each wheel message doubles or halves the zoom, whatever the size of delta; a delta of 0 counts
// as zooming in. If the cursor cannot be converted to client pixels, the zoom is centred on the
// client origin.
bool CKViewCtrl::onMouseWheel(UINT /*flags*/, short delta, POINT screen)
{
    CKPoint centre(0.0, 0.0);
    POINT p = screen;
    if (m_pHost != nullptr && m_pHost->screenToClient(&p))
        centre = CKPoint(p.x, p.y);
    const double zoom = getZoom();
    bool zoomed = false;
    // The limit is tested before the step, so a zoom exactly at MAX_ZOOM is still doubled once.
    // The next step up then beeps and the method returns false. Zooming out works the same way at
    // MIN_ZOOM.
    if (delta >= 0 && zoom <= CKView::MAX_ZOOM) {
        m_transformer.zoom(2.0, centre);
        zoomed = true;
    } else if (delta < 0 && zoom >= CKView::MIN_ZOOM) {
        m_transformer.zoom(0.5, centre);
        zoomed = true;
    } else if (m_pHost != nullptr) {
        m_pHost->beep(MB_ICONEXCLAMATION);
    }
    updateScrollBars();
    invalidate();
    // The repaint wipes any drag outline. Were the flag left set, the next mouse move would try to
    // erase an outline that is gone, and by inverting would draw it instead.
    m_bXorShown = false;
    return zoomed;
}

void CKViewCtrl::onCreate()
{
    if (m_pHost != nullptr)
        m_pHost->showScrollBars();
}

// ---------------------------------------------------------------- paint

void CKViewCtrl::onPaint(CDC* paintDC)
{
    if (paintDC == nullptr)
        return;
    RECT client{0, 0, 0, 0};
    if (m_pHost != nullptr)
        m_pHost->getClientRect(&client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    // The scene is drawn off screen and copied over in one go, which avoids flicker. If there is
    // no buffer or the copy fails, it is drawn straight to the paint DC.
    if (CImageDC* buffer = m_Buffer.ensure(width, height, 0xFFFFFF)) {
        drawScene(buffer);
        if (paintDC->BitBlt(0, 0, width, height, buffer, 0, 0, SRCCOPY))
            return;
    }
    drawScene(paintDC);
}

void CKViewCtrl::drawScene(CDC* dc)
{
    if (dc == nullptr)
        return;
    // The first fit waits for a paint, when the host can report a client size. The scroll bars
    // follow at once, as they depend on the transform just made.
    if (m_bFitOnPaint) {
        fitWork();
        m_bFitOnPaint = false;
        updateScrollBars();
    }
    const int saved = dc->SaveDC();
    drawRulers(dc);
    dc->SelectStockObject(LTGRAY_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    const CRect area = getDrawRect();
    dc->Rectangle(&area);
    // Clipping starts after the rulers are drawn, so elements that reach beyond the drawing area
    // cannot paint over them. RestoreDC below lifts it again.
    dc->IntersectClipRect(&area);

    CKRect work = m_workRect;
    // The work area is transformed as a copy and filled in black; a work area without a valid size
    // leaves the grey background.
    m_transformer.transform(work);
    dc->SelectStockObject(BLACK_BRUSH);
    if (work.isValid()) {
        const CRect pixels = static_cast<CRect>(work);
        dc->Rectangle(&pixels);
    }
    dc->SelectStockObject(NULL_BRUSH);

    const CKRect clip(static_cast<RECT>(area));
    // Flags 3 asks drawPath for both closed paths (bit 1) and open ones (bit 2). The transform
    // maps document millimetres to pixels, and the clip is in pixels too.
    CKTransformer t = m_transformer;
    for (POSITION pos = elements().GetHeadPosition(); pos != nullptr;)
        drawElement(static_cast<CKElement*>(elements().GetNext(pos)), dc, &t, 3, &clip);

    // Selected paths are drawn a second time, 3 pixels wide, on top of their thin lines. Other
    // selected elements get no highlight of their own and show through the handles around the
    // common box.
    if (!m_selection.IsEmpty()) {
        for (POSITION pos = m_selection.GetHeadPosition(); pos != nullptr;)
            if (auto* path = dynamic_cast<CKPath*>(m_selection.GetNext(pos)))
                drawPath(path, dc, &t, 3, 3);
        if (m_bShowHandles) {
            const CKRect box = selectionPixelBox();
            if (box.isValid())
                CKView::drawHandleMarks(dc, static_cast<CRect>(box), m_bRotateMode,
                                        toPixel(m_transformer, m_ptCentre), m_handleColor, false);
        }
    }
    dc->RestoreDC(saved);
    // A freshly drawn scene holds no drag outline, so the next mouse move must draw one without
    // first erasing an old one.
    m_bXorShown = false;
}

void CKViewCtrl::drawRulers(CDC* dc)
{
    RECT rc{0, 0, 0, 0};
    if (m_pHost != nullptr)
        m_pHost->getClientRect(&rc);
    const CRect client(rc);
    const int saved = dc->SaveDC();
    dc->SelectObject(m_hHorzRulerFont);
    dc->SetTextAlign(TA_RIGHT);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectStockObject(LTGRAY_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    dc->Rectangle(&client);
    const double zoom = getZoom();
    // Written as a negated comparison so that a NaN zoom is caught as well as zero and negative
    // ones. The tick loop below could not work with any of these.
    if (!(zoom > 0.0) || !std::isfinite(zoom)) {
        dc->RestoreDC(saved);
        return;
    }
    const double step = tickStep(zoom);
    for (int axis = 0; axis < 2; ++axis) {
        const bool top = axis == 0;
        if (!top)
            dc->SelectObject(m_hVertRulerFont);
        const double scale = top ? m_transformer.xx : m_transformer.yy;
        const double offset = top ? m_transformer.x0 : m_transformer.y0;
        if (scale == 0.0)
            continue;
        // Document position under the inner edge of the ruler. With scale 4 and an offset of RULER
        // - 50 it is 12.5; starting at 10 with step 5, the first tick falls at RULER - 10 and is
        // skipped, the next at RULER + 10 is drawn.
        const double first = (RULER - offset) / scale;
        const int end = top ? client.right : client.bottom;
        for (double v = floorToStep(first, step);; v += step) {
            const double p = scale * v + offset;
            // When v is so large that adding the step no longer changes it, the loop would never
            // advance. This happens with doubles at 1e17 and step 1, for example.
            if (!std::isfinite(p) || v + step == v)
                break;
            const int px = static_cast<int>(std::lround(p));
            if (px >= end)
                break;
            if (px < RULER)
                continue;
            const int length = tickLength(v, step);
            if (top) {
                dc->MoveTo(px, RULER - length);
                dc->LineTo(px, RULER);
            } else {
                dc->MoveTo(RULER - length, px);
                dc->LineTo(RULER, px);
            }
            // Ticks of length 7 are the labelled ones. Labels near the far end are left out, 20
            // pixels from it on the top ruler and 40 on the left, where the unit text is drawn
            // afterwards.
            if (length == 7 && px < end - (top ? 20 : 40)) {
                CString label;
                label.Format(L"%d", static_cast<int>(v));
                // Text is right-aligned, so the position given is where the label ends. Moving it
                // 3 pixels per character roughly centres it on the tick: "100" ends 9 pixels past
                // it on the top ruler.
                if (top)
                    dc->TextOut(px + 3 * label.GetLength(), 1, label);
                else
                    dc->TextOut(2, px - 3 * label.GetLength(), label);
            }
        }
    }
    const CString unit = LoadString(IDS_MM);
    dc->SelectObject(m_hHorzRulerFont);
    dc->TextOut(client.right, 1, unit);
    dc->SelectObject(m_hVertRulerFont);
    dc->TextOut(2, client.bottom - 20, unit);
    dc->RestoreDC(saved);
    // Repainting the rulers wipes the cursor marks, so they are put back where they were.
    // onMouseMove erases the old marks by inverting them again, which works only if they are on
    // screen.
    if (m_ptRulerMark.x > RULER && m_ptRulerMark.y > RULER)
        drawRulerMarks(dc, m_ptRulerMark);
}

void CKViewCtrl::drawRulerMarks(CDC* dc, const CPoint& point)
{
    if (dc == nullptr)
        return;
    const int saved = dc->SaveDC();
    // R2_NOT inverts the pixels, so a second call with the same point removes the marks. Both
    // strokes stay inside the ruler strips.
    dc->SetROP2(R2_NOT);
    dc->MoveTo(1, point.y);
    dc->LineTo(RULER - 1, point.y);
    dc->MoveTo(point.x, 1);
    dc->LineTo(point.x, RULER - 1);
    dc->RestoreDC(saved);
}

// Draws an element and, for a compound, its children recursively. t maps the element's parent
// coordinates to pixels; each compound joins its own transform to it before passing it down. The
// type is a set of bits tested in order, and the first match decides.
void CKViewCtrl::drawElement(CKElement* element, CDC* dc, CKTransformer* t, int flags, const CKRect* clip)
{
    if (element == nullptr || dc == nullptr)
        return;
    const int type = element->getElementType();
    if ((type & (CKElement::TYPE_ROOT_COMPOUND | CKElement::TYPE_COMPOUND | 0x80)) != 0) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        if (compound == nullptr || compound->getChildElementList() == nullptr)
            return;
        // Storage for the joined transform. It has to live as long as the loop below, because the
        // pointer returned may refer to it.
        CKTransformer combined;
        CKTransformer* passed = CKTransformer::getCombinedTransformer(element->getTransformer(), t, combined);
        for (POSITION pos = compound->getChildElementList()->GetHeadPosition(); pos != nullptr;) {
            auto* child = static_cast<CKElement*>(compound->getChildElementList()->GetNext(pos));
            if (child == nullptr)
                continue;
            // The child's box is brought to pixels with the compound's joined transform and
            // compared with the clip, so a nested compound that lies outside is skipped with its
            // whole subtree. A null clip draws everything.
            if (clip != nullptr) {
                CKRect box = child->getBBox();
                if (passed != nullptr)
                    passed->transform(box);
                if (!box.Intersects(*clip))
                    continue;
            }
            drawElement(child, dc, passed, flags, clip);
        }
    } else if ((type & CKElement::TYPE_PATH) != 0) {
        if (auto* path = dynamic_cast<CKPath*>(element))
            drawPath(path, dc, t, flags, 0);
    } else if ((type & CKEngraveArea::TYPE_ENGRAVE_AREA) != 0) {
        drawEngraveArea(element, dc, t);
    } else if ((type & CKBitmap::TYPE_BITMAP) != 0) {
        if (auto* bitmap = dynamic_cast<CKBitmap*>(element))
            bitmap->draw(dc, nullptr, t, flags, clip);
    }
}

void CKViewCtrl::drawPath(CKPath* path, CDC* dc, CKTransformer* t, int flags, int width)
{
    const int index = path->getColorIndex();
    // A colour index without a pen colour is not drawn.
    if (index >= static_cast<int>(m_penColors.size()))
        return;
    const bool closed = path->isClosed();
    // Bit 1 of flags admits closed paths and bit 2 open ones, so flags 1 would draw just the
    // closed paths and 3 draws both.
    if ((closed && (flags & 1) == 0) || (!closed && (flags & 2) == 0))
        return;
    CKTransformer combined;
    CKTransformer* use = CKTransformer::getCombinedTransformer(path->getTransformer(), t, combined);
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    // A negative colour index draws with pen 0. Width 0 gives a line one pixel wide at any zoom.
    CPen pen(PS_SOLID, width, m_penColors[static_cast<size_t>(std::max(index, 0))]);
    dc->SelectObject(&pen);
    outline_paint::drawSegments(path, dc, use, &pen, nullptr);
    // Restoring the DC deselects the pen before it is destroyed at the end of the method; GDI does
    // not delete a pen that is still selected.
    dc->RestoreDC(saved);
}

void CKViewCtrl::drawEngraveArea(CKElement* element, CDC* dc, CKTransformer* t)
{
    auto* area = dynamic_cast<CKEngraveArea*>(element);
    if (area == nullptr)
        return;
    const int index = area->getColorIndex();
    // A colour index outside the table falls back to the first fill colour, unlike drawPath, which
    // skips a path whose index is too high.
    const COLORREF colour = index >= 0 && static_cast<size_t>(index) < m_fillColors.size()
                                ? m_fillColors[static_cast<size_t>(index)]
                                : m_fillColors.front();
    CKTransformer combined;
    CKTransformer* use = CKTransformer::getCombinedTransformer(area->getTransformer(), t, combined);
    CKPath* outline = area->getClipPath();
    const int saved = dc->SaveDC();
    // With ALTERNATE, a spot is filled when an odd number of contours surrounds it. All closed
    // children go into a single GDI path below, so one child inside another leaves a hole: the
    // ring has one contour around it, the middle two.
    dc->SetPolyFillMode(ALTERNATE);
    dc->SetROP2(R2_COPYPEN);
    dc->SelectStockObject(NULL_PEN);
    if (outline != nullptr) {
        CBrush brush(colour);
        dc->SelectObject(&brush);
        dc->BeginPath();
        outline_paint::drawSegments(outline, dc, use, nullptr, nullptr);
        dc->EndPath();
        dc->FillPath();
    }
    CKObList* children = area->getChildElementList();
    if (children != nullptr) {
        // The closed children are the holes (grey) inside an outline, or
        // the area itself without one.
        CBrush brush(outline != nullptr ? kAreaGrey : colour);
        dc->SelectObject(&brush);
        dc->BeginPath();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            if (auto* path = dynamic_cast<CKPath*>(children->GetNext(pos)); path != nullptr && path->isClosed())
                outline_paint::drawSegments(path, dc, use, nullptr, nullptr);
        dc->EndPath();
        dc->FillPath();
        // Open children enclose nothing to fill, so they are drawn as lines in the area's colour,
        // after the fills that would otherwise cover them.
        CPen pen(PS_SOLID, 0, colour);
        dc->SelectObject(&pen);
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            if (auto* path = dynamic_cast<CKPath*>(children->GetNext(pos)); path != nullptr && !path->isClosed())
                outline_paint::drawSegments(path, dc, use, &pen, nullptr);
    }
    dc->RestoreDC(saved);
}

// ------------------------------------------------------------ selection

CKRect CKViewCtrl::selectionBox()
{
    // The joined box of the selected elements in document units. An empty selection leaves the box
    // invalid, which handleOutline and applyHandle test before going on.
    CKRect box;
    for (POSITION pos = m_selection.GetHeadPosition(); pos != nullptr;)
        static_cast<CKElement*>(m_selection.GetNext(pos))->updateBBox(box, nullptr);
    return box;
}

CKRect CKViewCtrl::selectionPixelBox()
{
    if (m_selection.IsEmpty())
        return CKRect();
    CKRect box = selectionBox();
    // An invalid box is returned as it is, without transforming it; drawScene and selectRelease
    // check for that.
    if (box.isValid())
        m_transformer.transform(box);
    return box;
}

// Undoes the view transform for a pixel, taking it as scale and offset without rotation. With
// scale 4 and offset 20, pixel 100 is at 20 mm. With a scale of zero there is no inverse, and the
// pixel values come back unchanged.
CKPoint CKViewCtrl::toDoc(const CPoint& p) const
{
    const double zx = m_transformer.xx, zy = m_transformer.yy;
    if (zx == 0.0 || zy == 0.0)
        return CKPoint(p.x, p.y);
    return CKPoint((p.x - m_transformer.x0) / zx, (p.y - m_transformer.y0) / zy);
}

bool CKViewCtrl::isSelected(CKElement* e) const
{
    return m_selection.Find(e) != nullptr;
}

void CKViewCtrl::toggle(CKElement* e)
{
    if (POSITION pos = m_selection.Find(e))
        m_selection.RemoveAt(pos);
    else
        m_selection.AddTail(e);
}

// Starts a drag. A press on a handle of the current selection switches to MODE_HANDLE; any other
// press stays in the mode that onLButtonUp leaves behind, MODE_SELECT, and drags a selection band.
void CKViewCtrl::onLButtonDown(UINT /*flags*/, CPoint point)
{
    m_ptAnchor = point;
    m_ptLast = point;
    m_bDragging = true;
    m_nHandle = HANDLE_NONE;
    if (!m_selection.IsEmpty() && m_bShowHandles) {
        const CKRect box = selectionPixelBox();
        CKPoint centre((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
        // The rotation centre can be dragged away from the middle of the box, so it is kept in
        // document units and converted to pixels for the hit test.
        if (m_bRotateMode) {
            centre = m_ptCentre;
            m_transformer.transform(centre);
        }
        m_nHandle = CKView::hitTestHandleBox(CKPoint(point.x, point.y), box, centre);
        if (m_nHandle != HANDLE_NONE)
            m_nMode = MODE_HANDLE;
    }
}

void CKViewCtrl::xorBand(CDC* dc, const CPoint& a, const CPoint& b)
{
    // The drag may run up or to the left, so the corners are put in order first. DrawDragRect
    // inverts the frame, and drawing the same band again removes it.
    const CRect band(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    dc->DrawDragRect(&band, m_dragBorder, nullptr, m_dragBorder);
}

void CKViewCtrl::onMouseMove(UINT /*flags*/, CPoint point)
{
    CDC* dc = m_pHost != nullptr ? m_pHost->getDC() : nullptr;
    if (dc != nullptr) {
        // The ruler marks follow the cursor.
        if (m_ptRulerMark.x > RULER && m_ptRulerMark.y > RULER)
            drawRulerMarks(dc, m_ptRulerMark);
        m_ptRulerMark = point;
        if (point.x > RULER && point.y > RULER)
            drawRulerMarks(dc, point);
    }
    if (m_bDragging && dc != nullptr) {
        if (m_nMode == MODE_SELECT) {
            // m_ptLast is still the point of the previous move here, so this removes exactly the
            // band drawn then. It is updated at the end of the method for that reason.
            if (m_bXorShown)
                xorBand(dc, m_ptAnchor, m_ptLast);
            xorBand(dc, m_ptAnchor, point);
            m_bXorShown = true;
        } else if (m_nMode == MODE_HANDLE) {
            POINT quad[4];
            if (handleOutline(point, quad)) {
                if (m_bXorShown)
                    xorQuad(dc, m_lastQuad);
                xorQuad(dc, quad);
                // Kept so that the next move can erase this very outline. Recomputing it from
                // m_ptLast could give other pixels once auto-scroll has moved the view.
                std::copy(quad, quad + 4, m_lastQuad);
                m_bXorShown = true;
            }
        }
    }
    if (dc != nullptr)
        m_pHost->releaseDC(dc);
    if (m_bDragging) {
        if (m_nMode == MODE_HANDLE) {
            // Moving 5 pixels or more from where scrolling began ends it. startAutoScroll then
            // looks at the new point and, if it is still at an edge, starts again with the edges
            // found there.
            if (m_nScrollTimer != 0 && (std::abs(point.x - m_ptScroll.x) > 4 || std::abs(point.y - m_ptScroll.y) >= 5))
                stopAutoScroll();
            startAutoScroll(point);
        }
        m_ptLast = point;
    }
}

void CKViewCtrl::onLButtonUp(UINT flags, CPoint point)
{
    if (!m_bDragging)
        return;
    m_bDragging = false;
    stopAutoScroll();
    m_ptLast = point;
    const int dx = point.x - m_ptAnchor.x, dy = point.y - m_ptAnchor.y;
    // A handle pressed and released with less than 2 pixels of movement changes no element. It is
    // passed on to selectRelease as a click, which is how a click on the selection can switch
    // between scaling and rotating.
    const bool moved = std::abs(dx) >= 2 || std::abs(dy) >= 2;
    if (m_nMode == MODE_HANDLE && moved) {
        applyHandle(point);
        m_nMode = MODE_SELECT;
        invalidate();
        return;
    }
    m_nMode = MODE_SELECT;
    selectRelease(flags);
}

// Turns the finished band or click into a selection. Shift toggles what was found; without Shift
// it fills an empty selection or replaces an existing one, except when the release lies within the
// selected box.
void CKViewCtrl::selectRelease(UINT flags)
{
    if (!m_bSelectable || elements().IsEmpty()) {
        invalidate();
        return;
    }
    const int ddx = m_ptLast.x - m_ptAnchor.x, ddy = m_ptLast.y - m_ptAnchor.y;
    // Up to 3 pixels of travel counts as a click: 2 by 2 gives 8 and is a click, 3 by 1 gives 10
    // and is a band. A click searches a box reaching 6 pixels to each side, so thin lines can be
    // hit.
    const bool click = ddx * ddx + ddy * ddy <= 9;
    CKRect band(CKPoint(std::min(m_ptAnchor.x, m_ptLast.x), std::min(m_ptAnchor.y, m_ptLast.y)),
                CKPoint(std::max(m_ptAnchor.x, m_ptLast.x), std::max(m_ptAnchor.y, m_ptLast.y)));
    if (click)
        band.inflateRect(6.0, 6.0);
    const CKPoint a = toDoc(CPoint(static_cast<int>(band.left), static_cast<int>(band.top)));
    const CKPoint b = toDoc(CPoint(static_cast<int>(band.right), static_cast<int>(band.bottom)));
    const CKRect mm(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    CKObList found;
    m_holder.findChildElementsByRect(mm, found, nullptr, click, !click && !ctrl, -1);
    if (shift) {
        for (POSITION pos = found.GetHeadPosition(); pos != nullptr;)
            toggle(static_cast<CKElement*>(found.GetNext(pos)));
        m_bRotateMode = false;
    } else if (m_selection.IsEmpty()) {
        for (POSITION pos = found.GetHeadPosition(); pos != nullptr;)
            m_selection.AddTail(found.GetNext(pos));
        m_bRotateMode = false;
    } else {
        // The box is widened by the same 6 pixels. A release inside it keeps the selection and, if
        // m_bRotateToggle allows, flips between scale and rotate handles. A release outside
        // selects what was found, which may be nothing and then clears the selection.
        CKRect grown = selectionPixelBox();
        grown.inflateRect(6.0, 6.0);
        const bool inside = grown.isValid() && m_ptLast.x > grown.left && m_ptLast.x < grown.right &&
                            m_ptLast.y > grown.top && m_ptLast.y < grown.bottom;
        if (inside) {
            m_bRotateMode = m_bRotateToggle ? !m_bRotateMode : false;
        } else {
            m_selection.RemoveAll();
            for (POSITION pos = found.GetHeadPosition(); pos != nullptr;)
                m_selection.AddTail(found.GetNext(pos));
            m_bRotateMode = false;
        }
    }
    release(found);
    // Rotate mode is still set here only when it has just been switched on, so each entry starts
    // with the centre in the middle of the box and forgets an earlier dragged one.
    if (m_bRotateMode && !m_selection.IsEmpty()) {
        const CKRect box = selectionBox();
        m_ptCentre = CKPoint((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
    }
    invalidate();
}

// -------------------------------------------------------------- handles

namespace {

// The transform a handle drag applies to the selection, in millimetres;
// false for a drag that only moves the rotation centre or does nothing.
bool handleTransform(int handle, bool rotate, const CKRect& box, const CKTransformer& view, const CKPoint& centre,
                     const CPoint& press, const CPoint& release, CKTransformer& out)
{
    const double zx = view.xx, zy = view.yy;
    if (zx == 0.0 || zy == 0.0)
        return false;
    // The drag in millimetres: 40 pixels at scale 4 are 10 mm. The view's offset cancels out in
    // the difference.
    const double dx = (release.x - press.x) / zx, dy = (release.y - press.y) / zy;
    if (!rotate) {
        if (handle == HANDLE_CENTRE) {
            out = CKTransformer(1.0, 0.0, dx, 0.0, 1.0, dy);
            return true;
        }
        if (isMiddle(handle)) {
            out = CKView::scaleFromHandle(box, handle, dx, dy);
            return true;
        }
        // A corner takes the cursor's position in the document, not the distance dragged.
        // keepAspect turns it into a displacement that preserves the proportions, and that is
        // handed on in place of dx and dy.
        if (isCorner(handle)) {
            const CKPoint doc((release.x - view.x0) / zx, (release.y - view.y0) / zy);
            const CKPoint d = CKView::keepAspect(box, handle, doc);
            out = CKView::scaleFromHandle(box, handle, d.x, d.y);
            return true;
        }
        return false;
    }
    if (isCorner(handle)) {
        // The angle is measured between pixel points, so the centre is converted to pixels as
        // well. The rotation itself is built around the centre in document units, because it is
        // applied to the elements.
        CKPoint c = centre;
        view.transform(c);
        const double a = CKView::angleAbout(c, CKPoint(press.x, press.y), CKPoint(release.x, release.y));
        out = CKView::rotationAbout(centre, a);
        return true;
    }
    if (isMiddle(handle)) {
        out = CKView::skewFromHandle(box, handle, dx, dy);
        return true;
    }
    return false;
}

}  // namespace

bool CKViewCtrl::handleOutline(const CPoint& cursor, POINT quad[4])
{
    const CKRect box = selectionBox();
    if (!box.isValid())
        return false;
    CKTransformer t;
    if (!handleTransform(m_nHandle, m_bRotateMode, box, m_transformer, m_ptCentre, m_ptAnchor, cursor, t))
        return false;
    const CKPoint corners[4] = {CKPoint(box.left, box.top), CKPoint(box.right, box.top),
                                CKPoint(box.right, box.bottom), CKPoint(box.left, box.bottom)};
    // Each corner goes through the drag's transform in document units first and then through the
    // view to pixels. The corners run around the box in order, so rotated or skewed outlines join
    // up correctly.
    for (int i = 0; i < 4; ++i) {
        CKPoint p = corners[i];
        t.transform(p);
        const CPoint px = toPixel(m_transformer, p);
        quad[i] = POINT{px.x, px.y};
    }
    return true;
}

void CKViewCtrl::xorQuad(CDC* dc, const POINT quad[4])
{
    // Polyline does not close the figure, so the first corner is repeated. Like the ruler marks,
    // the outline vanishes when drawn a second time.
    const POINT closed[5] = {quad[0], quad[1], quad[2], quad[3], quad[0]};
    const int saved = dc->SaveDC();
    dc->SetROP2(R2_NOT);
    dc->SelectObject(&m_dragPen);
    dc->Polyline(closed, 5);
    dc->RestoreDC(saved);
}

// Carries out the drag on release. It uses the same transform function and anchor as the outline,
// so the elements land where the outline for this point lies.
void CKViewCtrl::applyHandle(const CPoint& release)
{
    const CKRect box = selectionBox();
    if (!box.isValid())
        return;
    // Dragging the centre in rotate mode moves the pivot alone; no element changes.
    if (m_bRotateMode && m_nHandle == HANDLE_CENTRE) {
        m_ptCentre = toDoc(release);
        return;
    }
    CKTransformer t;
    if (!handleTransform(m_nHandle, m_bRotateMode, box, m_transformer, m_ptCentre, m_ptAnchor, release, t))
        return;
    for (POSITION pos = m_selection.GetHeadPosition(); pos != nullptr;)
        static_cast<CKElement*>(m_selection.GetNext(pos))->transformTransformer(&t);
    // The elements were changed without going through the holder, so its stored box would
    // otherwise no longer match them.
    m_holder.invalidateBBox();
    // A shear moves the box's centre: the rotation centre follows it.
    if (m_bRotateMode && isMiddle(m_nHandle)) {
        const CKRect after = selectionBox();
        m_ptCentre = CKPoint((after.left + after.right) / 2.0, (after.top + after.bottom) / 2.0);
    }
}

// -------------------------------------------------------------- cursors

bool CKViewCtrl::onSetCursor(UINT hitTest)
{
    // Runs the same hit test as onLButtonDown, so the cursor shows the handle a press would take.
    // Returning false means no cursor was set here.
    if (hitTest != HTCLIENT || !m_bShowHandles || m_selection.IsEmpty() || m_pHost == nullptr)
        return false;
    POINT p;
    if (!m_pHost->getCursorPos(&p))
        return false;
    const CKRect box = selectionPixelBox();
    CKPoint centre((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
    if (m_bRotateMode) {
        centre = m_ptCentre;
        m_transformer.transform(centre);
    }
    const int h = CKView::hitTestHandleBox(CKPoint(p.x, p.y), box, centre);
    // Opposite handles share a cursor, such as 1 and 256. Zero stands for no handle under the
    // cursor.
    int cursor = 0;
    if (!m_bRotateMode) {
        switch (h) {
        case HANDLE_CENTRE: cursor = 139; break;
        case 1: case 256: cursor = 188; break;
        case 4: case 64: cursor = 189; break;
        case 2: case 128: cursor = 191; break;
        case 8: case 32: cursor = 190; break;
        default: break;
        }
    } else {
        switch (h) {
        case HANDLE_CENTRE: cursor = 186; break;
        case 1: case 4: case 64: case 256: cursor = 187; break;
        case 2: case 128: cursor = 193; break;
        case 8: case 32: cursor = 192; break;
        default: break;
        }
    }
    if (cursor == 0)
        return false;
    m_pHost->setCursor(cursor);
    return true;
}

// ----------------------------------------------------------- auto-scroll

void CKViewCtrl::startAutoScroll(const CPoint& point)
{
    // While the timer runs, further mouse moves change nothing here, so the edges found at the
    // start stay in force until stopAutoScroll. A timer that could not be set returns 0, which
    // leaves the control ready to try again on the next move.
    if (m_nScrollTimer != 0 || m_pHost == nullptr)
        return;
    const int edges = CKView::edgeFlagsIn(getDrawRect(), point);
    if (edges == 0)
        return;
    m_ptScroll = point;
    m_scrollEdges = edges;
    m_nScrollTimer = static_cast<int>(m_pHost->setTimer(TIMER_SCROLL, SCROLL_PERIOD_MS));
}

void CKViewCtrl::stopAutoScroll()
{
    if (m_nScrollTimer == 0)
        return;
    if (m_pHost != nullptr)
        m_pHost->killTimer(TIMER_SCROLL);
    m_nScrollTimer = 0;
    m_ptScroll = CPoint(-1, -1);
    m_scrollEdges = 0;
}

void CKViewCtrl::onTimer(UINT_PTR id)
{
    if (id != TIMER_SCROLL)
        return;
    // Scrolling belongs to handle drags; an expiry that arrives in another mode ends it.
    if (m_nMode != MODE_HANDLE) {
        stopAutoScroll();
        return;
    }
    // Bits 1 and 2 set the horizontal step and bits 8 and 4 the vertical one. Edges of 9 move the
    // view by -80 in both directions.
    int dx = 0, dy = 0;
    if ((m_scrollEdges & 1) != 0)
        dx = -SCROLL_STEP;
    if ((m_scrollEdges & 2) != 0)
        dx = SCROLL_STEP;
    if ((m_scrollEdges & 8) != 0)
        dy = -SCROLL_STEP;
    if ((m_scrollEdges & 4) != 0)
        dy = SCROLL_STEP;
    m_transformer.move(dx, dy);
    // The anchor is in pixels, so it moves with the view to stay over the same document point. An
    // anchor at x 300 goes to 220 when the view moves by -80, and with the cursor still the drag
    // becomes 80 pixels longer.
    m_ptAnchor.x += dx;
    m_ptAnchor.y += dy;
    // The repaint removes the outline; the next mouse move draws it anew from the moved anchor.
    m_bXorShown = false;
    updateScrollBars();
    invalidate();
}
