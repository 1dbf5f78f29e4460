// CKView: construction, the bus, modes, coordinates, fit, zoom and scroll,
// the double-buffered paint and the view's commands.
#include "orvex/view/view.h"

#include <algorithm>
#include <cmath>

#include "orvex/document/document.h"
#include "orvex/editing/path_draw.h"
#include "orvex/editing/path_editor.h"
#include "orvex/layers/mouse_order.h"
#include "orvex/layers/order_operations.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view_host.h"
#include "orvex/view/view_menus.h"
#include "platform/dc_cairo.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The bars work in percent of the scroll extent. scrollBarInfo later rewrites only nPage and nPos,
// so the range of 0 to 100 set here holds for the life of the view.
SCROLLINFO CKView::initialScrollInfo()
{
    SCROLLINFO info;
    info.cbSize = sizeof(SCROLLINFO);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 100;
    info.nPage = 1;
    info.nPos = 0;
    return info;
}

// The escapement is in tenths of a degree, so 900 gives text turned by 90 degrees for the vertical
// ruler. The caller owns the returned handle; the view deletes both of its fonts in the
// destructor.
HFONT CKView::createRulerFont(int height, int escapement)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = 0;         // ANSI
    lf.lfOutPrecision = 4;    // TrueType
    lf.lfClipPrecision = 130; // TrueType always
    lf.lfQuality = 2;         // proof
    lf.lfPitchAndFamily = 2 | 0x10;  // variable pitch, roman family
    const wchar_t* face = L"Times New Roman";
    // Stopping at LF_FACESIZE - 1 leaves the last character as the zero set by the initialiser, so
    // the name stays terminated.
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}


// The host, document and settings are kept as plain pointers and not deleted by the view. A null
// publisher is allowed and leaves the view without bus messages.
CKView::CKView(IKViewHost* host, CKDoc* doc, CKSetting* setting, CKMessagePublisher* publisher)
    : m_pHost(host), m_pDoc(doc), m_pSetting(setting), m_hScroll(initialScrollInfo()), m_vScroll(initialScrollInfo())
{
    m_dragPen.CreatePen(PS_DASHDOT, 0, 0);
    m_rulerMarkPen.CreatePen(PS_DASH, 1, 0);
    m_hVertRulerFont = createRulerFont(10, 900);
    m_hHorzRulerFont = createRulerFont(12, 0);
    if (publisher != nullptr)
        subscribe(publisher);
    m_bFitOnPaint = true;

    // The handlers capture this, so they must not be run after the view is gone.
    OnCommandId(ID_VIEW_ALL, [this] { onViewAll(); });
    OnUpdateId(ID_VIEW_ALL, [this](CCmdUI* ui) { ui->Enable(canViewAll()); });
    OnCommandId(ID_VIEW_REGION, [this] { onViewRegion(); });
    OnUpdateId(ID_VIEW_REGION, [this](CCmdUI* ui) { ui->Enable(canViewRegion()); });
    OnCommandId(ID_VIEW_ZOOM, [this] { onZoom(); });
    OnUpdateId(ID_VIEW_ZOOM, [this](CCmdUI* ui) { ui->SetCheck(isMode(MODE_ZOOM) ? 1 : 0); });
    registerViewMenus();
    registerCommands();
    registerLgpCommands();
    registerJobCommands();
}

// Passing MODE_SELECT to dropAbandonedPlacements frees every object still waiting to be placed,
// since no placement goes on in that mode.
CKView::~CKView()
{
    dropAbandonedPlacements(MODE_SELECT);
    dropContinuation();
    delete m_pPathDraw;
    delete m_pPathEditor;
    delete m_pPendingOrder;
    delete m_pMouseOrder;
    if (m_pOpenPaths != nullptr)
        m_pOpenPaths->RemoveAll();
    delete m_pOpenPaths;
    delete m_pLocateMark;
    m_pLocateMark = nullptr;
    m_pMemDC.reset();
    // The list holds bare pointers to points on the heap and the view owns them, so each is
    // deleted before the list is emptied.
    for (POSITION pos = m_polyPoints.GetHeadPosition(); pos != nullptr;)
        delete static_cast<CKPoint*>(m_polyPoints.GetNext(pos));
    m_polyPoints.RemoveAll();
    DeleteObject(m_hVertRulerFont);
    DeleteObject(m_hHorzRulerFont);
}

// True means the message id is one the view knows, even when the dialog is closed and nothing was
// done. The view and value arguments play no part.
bool CKView::onMessage(CKMessage* message, CView* /*view*/, int /*value*/)
{
    if (message == nullptr)
        return false;
    switch (message->getId()) {
    case KM_SYSTEM_CHANGED:
        // The open Cut Setting dialog's pages follow the current device.
        if (m_bCutDlgShown)
            hooks()->enableCutDlgPages();
        return true;
    case KM_OPTIONS_CHANGED:
        updateAndRedraw();
        return true;
    case KM_RESERVED:
        // The open Cut Setting dialog refills its layers.
        if (m_bCutDlgShown)
            hooks()->refreshCutDlg();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- modes

void CKView::resetMode()
{
    // The previous mode is left as it was (the pan restores it).
    dropAbandonedPlacements(MODE_SELECT);
    // The mode is written directly instead of through setMode, because setMode applies a pending
    // order on leaving the ordering mode, while a reset has to drop it.
    m_nMode = MODE_SELECT;
    m_bRubberBand = false;
    m_bXorShown = false;
    dropPendingOrder();
    // The step that resets the mode may have changed the lists a sorting
    // holds, or taken the ordering group out of the drawing.
    endOrdering();
}

void CKView::setMode(DWORD mode)
{
    if ((mode & MODE_LOCATE) == 0 && m_pLocateMark != nullptr) {
        delete m_pLocateMark;
        m_pLocateMark = nullptr;
        invalidate(true);
    }
    if ((mode & MODE_MEASURE) == 0)
        m_measured = CKMeasurement();
    dropAbandonedPlacements(mode);
    // Both flags compare the old mode with the new one, so they must be worked out before m_nMode
    // is overwritten below.
    const bool leavingOrder = (mode & MODE_ORDER) == 0 && isMode(MODE_ORDER);
    const bool enteringOrder = (mode & MODE_ORDER) != 0 && !isMode(MODE_ORDER);
    m_nPrevMode = m_nMode;
    m_nMode = mode;
    if (leavingOrder && m_pPendingOrder != nullptr) {
        applyPendingOrder();
        invalidate(true);
    }
    // A pan comes back to the mode it interrupted (its release sets that
    // mode again), so the ordering group stays through it; any other mode
    // ends the ordering whole, so that nothing of it runs on half into a
    // later visit of the mode.
    if ((mode & MODE_ORDER) == 0 && (mode & ~MODE_ZOOM) != MODE_PAN)
        endOrdering();
    // Back from a pan, whose start applied the pending order: the changes
    // from here on are one pending step again.
    if (enteringOrder && m_pOrderGroup != nullptr && m_pPendingOrder == nullptr)
        newPendingOrder();
}

void CKView::dropAbandonedPlacements(DWORD newMode)
{
    // A waiting object survives the mode of its own placement (waiting or
    // following, with or without the zoom tool's bit) and a pan, which
    // comes back to it; any other mode abandons the placement.
    const DWORD m = newMode & ~MODE_ZOOM;
    if (m == MODE_PAN)
        return;
    // The pointer is taken by reference so that it is nulled along with the delete; the destructor
    // and later mode changes come through here again and would otherwise delete the object twice.
    auto drop = [m](auto*& object, DWORD wait, DWORD follow) {
        if (object != nullptr && m != wait && m != follow) {
            delete object;
            object = nullptr;
        }
    };
    drop(m_pPlaceDrawing, MODE_IMPORT_WAIT, MODE_IMPORT_PLACE);
    drop(m_pPlaceText, MODE_TEXT_WAIT, MODE_TEXT_PLACE);
    drop(m_pPlaceLgp, MODE_LGP_WAIT, MODE_LGP_PLACE);
    drop(m_pPlaceFrame, MODE_FRAME_WAIT, MODE_FRAME_PLACE);
    drop(m_pPlaceLabel, MODE_LABEL_WAIT, MODE_LABEL_PLACE);
}

// The switch compares the whole mode value, not single bits. A listed value with another bit added
// counts as placing only if the combined value is listed too, so a new placement mode needs its
// own case.
bool CKView::isPlacing() const
{
    switch (m_nMode) {
    case 0x40:
    case 0x81:
    case 0x800:
    case 0x801:
    case 0x8000:
    case 0x10000:
    case 0x10001:
    case 0x20000:
    case 0x20001:
    case 0x30001:
        return true;
    default:
        return false;
    }
}

void CKView::refreshAttributeBar()
{
    if (m_pHost != nullptr)
        m_pHost->refreshAttributeBar(m_pDoc);
}

void CKView::updateAndRedraw()
{
    refreshAttributeBar();
    invalidate(true);
}

void CKView::invalidate(bool erase)
{
    if (m_pHost != nullptr)
        m_pHost->invalidate(erase);
}

CDC* CKView::GetDC()
{
    return m_pHost != nullptr ? m_pHost->getDC() : nullptr;
}

void CKView::ReleaseDC(CDC* dc)
{
    if (m_pHost != nullptr && dc != nullptr)
        m_pHost->releaseDC(dc);
}

void CKView::GetClientRect(RECT* rect) const
{
    if (rect == nullptr)
        return;
    *rect = RECT{0, 0, 0, 0};
    if (m_pHost != nullptr)
        m_pHost->getClientRect(rect);
}

// ---------------------------------------------------------- coordinates

CRect CKView::getDrawRect(const CRect& client)
{
    // The strips of RULER_SIZE at the left and top belong to the rulers. In a very small window
    // the result can have a negative width or height, which fitTransform turns down.
    return CRect(client.left + RULER_SIZE, client.top + RULER_SIZE, client.right, client.bottom);
}

CRect CKView::getDrawRect() const
{
    CRect client;
    GetClientRect(&client);
    return getDrawRect(client);
}

// The extent is the work area grown by half its size on each side, so twice as wide and high
// around the same centre. A work area of 0 to 600 by 0 to 400 gives -300 to 900 by -200 to 600.
CKRect CKView::getScrollExtent() const
{
    const CKRect area = m_pSetting != nullptr ? m_pSetting->getWorkArea() : noDeviceWorkArea();
    const double halfW = area.width() / 2.0;
    const double halfH = area.height() / 2.0;
    return CKRect(area.left - halfW, area.top - halfH, area.right + halfW, area.bottom + halfH);
}

// Finds the scale and offset that centre r in area with 10 pixels free on each side in the tighter
// direction. For r of 100x50 at the origin and an area from (20, 20) to (420, 320), the scale is
// min(380/100, 280/50) = 3.8 and the offsets are 30 and 75, so r spans x from 30 to 410. On false
// t is unchanged.
bool CKView::fitTransform(const CKRect& r, const CRect& area, CKTransformer& t)
{
    // A straight horizontal or vertical line has no size in one direction; the scale then comes
    // from the other one alone, which avoids dividing by almost zero. A single point gives no
    // scale at all.
    const bool narrow = r.width() < 0.0001;
    const bool low = r.height() < 0.0001;
    if (narrow && low)
        return false;
    const double w = area.Width();
    const double h = area.Height();
    double s;
    if (narrow)
        s = (h - 20.0) / r.height();
    else if (low)
        s = (w - 20.0) / r.width();
    else
        s = std::min((w - 20.0) / r.width(), (h - 20.0) / r.height());
    // A window too small to hold the margins has no zoom that fits.
    if (!(s > 0.0) || !std::isfinite(s))
        return false;
    t.set(s, 0.0, (w - s * (r.left + r.right)) / 2.0 + area.left, 0.0, s, (h - s * (r.top + r.bottom)) / 2.0 + area.top);
    return true;
}

// The result is ignored on purpose of the caller's flow: when nothing fits, the current zoom and
// position simply stay.
void CKView::fitRect(const CKRect& r)
{
    fitTransform(r, getDrawRect(), m_transformer);
}

// The extent is taken through the current transformer, so both rectangles are in client pixels and
// can be compared directly.
void CKView::scrollFrames(CKRect& area, CKRect& extent) const
{
    area = CKRect(static_cast<RECT>(getDrawRect()));
    extent = getScrollExtent();
    m_transformer.transform(extent);
}

// With c from 20 to 420 and e from -300 to 700, the page is 400 * 100 / 1000 = 40 and the position
// (10 + 300) * 100 / 1000 = 31. The lower limits keep the page from reaching zero at high zoom,
// and are applied before the cast to UINT so that a negative size cannot wrap. An empty extent
// leaves h and v unchanged.
bool CKView::scrollBarInfo(const CKRect& c, const CKRect& e, SCROLLINFO& h, SCROLLINFO& v)
{
    if (!(e.width() > 0.0) || !(e.height() > 0.0))
        return false;
    h.nPage = static_cast<UINT>(std::max(2, static_cast<int>(c.width() * 100.0 / e.width())));
    h.nPos = static_cast<int>((c.left / 2.0 - e.left) * 100.0 / e.width());
    v.nPage = static_cast<UINT>(std::max(3, static_cast<int>(c.height() * 100.0 / e.height())));
    v.nPos = static_cast<int>((c.top / 2.0 - e.top) * 100.0 / e.height());
    return true;
}

// Has to follow each change of m_transformer, because the thumb sizes and positions are derived
// from it.
void CKView::updateScrollBars()
{
    CKRect c, e;
    scrollFrames(c, e);
    if (!scrollBarInfo(c, e, m_hScroll, m_vScroll))
        return;
    if (m_pHost != nullptr) {
        m_pHost->setScrollInfo(SB_HORZ, m_hScroll, true);
        m_pHost->setScrollInfo(SB_VERT, m_vScroll, true);
    }
}

// Returns how far the drawing moves in pixels; a positive shift moves it right or down and so
// reveals what lies to the left or above. Line steps are a tenth of the visible size and page
// steps all of it, both only while the extent reaches past that edge. The horizontal codes equal
// their vertical counterparts in value, so one switch serves both bars.
double CKView::scrollShift(bool horz, UINT code, UINT pos, const CKRect& c, const CKRect& e)
{
    const double cLo = horz ? c.left : c.top, cHi = horz ? c.right : c.bottom;
    const double eLo = horz ? e.left : e.top, eHi = horz ? e.right : e.bottom;
    const double cSize = cHi - cLo, eSize = eHi - eLo;
    switch (code) {
    case SB_LINELEFT:
        return eLo < cLo ? cSize / 10.0 : 0.0;
    case SB_LINERIGHT:
        return eHi > cHi ? -cSize / 10.0 : 0.0;
    case SB_PAGELEFT:
        return eLo < cLo ? cSize : 0.0;
    case SB_PAGERIGHT:
        return eHi > cHi ? -cSize : 0.0;
    case SB_THUMBPOSITION:
        // This is the inverse of the position in scrollBarInfo: with cLo 20, eLo -300, eSize 1000
        // and pos 31 it gives 10 - (-300 + 310) = 0. The two formulas must change together, or
        // releasing the thumb where it was would move the drawing.
        return cLo / 2.0 - (eLo + eSize * static_cast<int>(pos) / 100.0);
    case SB_LEFT:
        return cLo - eLo;
    case SB_RIGHT:
        return cHi - eHi;
    default:
        // The thumb being dragged moves nothing until it is released.
        return 0.0;
    }
}

void CKView::onScroll(int bar, UINT code, UINT pos)
{
    CKRect c, e;
    scrollFrames(c, e);
    const bool horz = bar == SB_HORZ;
    const double shift = scrollShift(horz, code, pos, c, e);
    if (shift != 0.0) {
        if (horz)
            m_transformer.move(shift, 0.0);
        else
            m_transformer.move(0.0, shift);
        updateScrollBars();
        invalidate(true);
    }
}

// The limit is tested on the zoom before the step, so a zoom of exactly MAX_ZOOM is still doubled
// once and one of exactly MIN_ZOOM still halved. Past the limit the host beeps and the transformer
// is unchanged.
bool CKView::zoomStep(bool in, const CKPoint& centre)
{
    const double zoom = getZoom();
    if (in && zoom <= MAX_ZOOM) {
        m_transformer.zoom(2.0, centre);
        return true;
    }
    if (!in && zoom >= MIN_ZOOM) {
        m_transformer.zoom(0.5, centre);
        return true;
    }
    if (m_pHost != nullptr)
        m_pHost->beep(MB_ICONEXCLAMATION);
    return false;
}

// The wheel message gives screen coordinates, which are converted so that the zoom is centred on
// the cursor; if that fails the client origin is used. During a placement the wheel is left
// unhandled. A delta of zero counts as zooming in.
bool CKView::onMouseWheel(UINT /*flags*/, short delta, POINT screen)
{
    if (m_nMode == MODE_IMPORT_PLACE || isPlacing())
        return false;
    CKPoint centre(0.0, 0.0);
    POINT p = screen;
    if (m_pHost != nullptr && m_pHost->screenToClient(&p))
        centre = CKPoint(p.x, p.y);
    const bool zoomed = zoomStep(delta >= 0, centre);
    updateScrollBars();
    invalidate(true);
    m_bXorShown = false;
    return zoomed;
}

void CKView::onCreate()
{
    if (m_pHost != nullptr)
        m_pHost->showScrollBars();
}

// ------------------------------------------------------------- commands

CKRect CKView::viewAllBox()
{
    if (m_pDoc == nullptr)
        return CKRect();
    // While ordering, the boxes must be brought from the group's coordinates to those of the
    // drawing. The selection's box goes through the group's own transformer combined with its
    // parents', but the group's own box only through the parents'.
    if (isMode(MODE_ORDER) && m_pOrderGroup != nullptr) {
        CKTransformer parentOut;
        CKTransformer* parent = m_pOrderGroup->getCombinedParentTransformer(parentOut);
        CKRect box;
        if (m_pDoc->getSelectCount() > 0) {
            box = m_pDoc->getSelectionBBox();
            CKTransformer combined;
            if (CKTransformer* t = CKTransformer::getCombinedTransformer(m_pOrderGroup->getTransformer(), parent,
                                                                         combined))
                t->transform(box);
        } else {
            box = m_pOrderGroup->getBBox();
            if (parent != nullptr)
                parent->transform(box);
        }
        return box;
    }
    // A selection takes precedence over the whole drawing, so the view fits the selected elements
    // when there are some.
    if (m_pDoc->getSelectCount() > 0)
        return m_pDoc->getSelectionBBox();
    CKRootCompound* root = m_pDoc->findRootCompound();
    return root != nullptr ? root->getBBox() : CKRect();
}

bool CKView::canViewRegion() const
{
    return isMode(MODE_SELECT | MODE_ORDER | MODE_RECT_AREA);
}

bool CKView::canViewAll()
{
    if (!canViewRegion() || m_pDoc == nullptr)
        return false;
    // The whole drawing is tested here, even when viewAllBox would go on to return the box of a
    // selection or of the ordering group.
    CKRootCompound* root = m_pDoc->findRootCompound();
    return root != nullptr && root->getBBox().isValid();
}

// The fit comes first, since the scroll bars are computed from the transformer it sets.
void CKView::onViewAll()
{
    fitRect(viewAllBox());
    updateScrollBars();
    invalidate(true);
}

void CKView::onViewRegion()
{
    fitRect(m_pSetting != nullptr ? m_pSetting->getWorkArea() : noDeviceWorkArea());
    updateScrollBars();
    invalidate(true);
}

void CKView::onZoom()
{
    // Flipping just the zoom bit keeps the mode underneath, so a second call returns to it. An
    // object waiting to be placed survives, as dropAbandonedPlacements ignores that bit.
    setMode(m_nMode ^ MODE_ZOOM);
    m_bRubberBand = false;
}

// ------------------------------------------------------ small operations

void CKView::recolorLeaves(CKElement* element, int colorIndex)
{
    if (element == nullptr)
        return;
    // Compounds are only walked through and keep their own colour index; the recursion reaches
    // elements at any depth of nesting.
    auto* compound = dynamic_cast<CKCompound*>(element);
    if (compound == nullptr) {
        element->setColorIndex(colorIndex);
        return;
    }
    if (CKObList* children = compound->getChildElementList())
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            recolorLeaves(static_cast<CKElement*>(children->GetNext(pos)), colorIndex);
}

// Angles run from -pi/2 up to 3*pi/2, unlike atan2: (-1, -1) gives pi/4 + pi = 5*pi/4, not
// -3*pi/4. With x at zero atan cannot be used, so the sign of y decides, and the zero vector
// yields -pi/2.
double CKView::vectorAngle(double x, double y)
{
    if (x != 0.0) {
        const double a = std::atan(y / x);
        return x < 0.0 ? a + kPi : a;
    }
    return y > 0.0 ? kPi / 2.0 : -kPi / 2.0;
}

void CKView::drawDragRect(CDC* dc, const CRect* rect, const CRect* last)
{
    if (dc == nullptr)
        return;
    // The same border size is passed for the old and the new rectangle, so the old frame is erased
    // at the thickness it was drawn with.
    dc->DrawDragRect(rect, m_dragBorder, last, m_dragBorder);
}

void CKView::removeLastPolyPoint()
{
    // Going back past the first point ends the mode: an empty list returns to selecting at once,
    // and so does removing the only point left.
    if (m_polyPoints.IsEmpty()) {
        setMode(MODE_SELECT);
        return;
    }
    delete static_cast<CKPoint*>(m_polyPoints.RemoveTail());
    if (m_polyPoints.IsEmpty())
        setMode(MODE_SELECT);
    m_bXorShown = false;
    invalidate(true);
}

// ----------------------------------------------------------------- paint

void CKView::onPaint(CDC* paintDC)
{
    if (paintDC == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int width = client.Width();
    const int height = client.Height();
    // A buffer that is large enough is reused, so one of 800x600 also serves a 640x480 window. If
    // either side is too small it is remade at the present client size, not at the larger of both.
    if (!m_pMemDC || m_nMemWidth < width || m_nMemHeight < height) {
        // The old buffer and its size are cleared first, so if making the new one fails the next
        // paint tries again.
        m_pMemDC.reset();
        m_nMemWidth = 0;
        m_nMemHeight = 0;
        if (width > 0 && height > 0) {
            auto buffer = std::make_unique<CImageDC>(width, height, 0xFFFFFF);
            if (buffer->IsValid()) {
                buffer->setRecording(false);
                buffer->SetAntialias(false);
                m_pMemDC = std::move(buffer);
                m_nMemWidth = width;
                m_nMemHeight = height;
            }
        }
    }
    if (m_pMemDC) {
        paintScene(m_pMemDC.get());
        // Only the client's part of the buffer is copied. If the copy is refused, the scene is
        // painted a second time, directly into the paint DC.
        if (paintDC->BitBlt(0, 0, width, height, m_pMemDC.get(), 0, 0, SRCCOPY))
            return;
    }
    // No buffer, or a paint DC that cannot take it: paint straight into it.
    paintScene(paintDC);
}
