// CKView: the placement of new objects (Import, Text, Location Frame, File
// number, light-guide-plate elements) with their outline following the
// cursor, the view's timers and auto-scroll, the engraving-area outlines and
// the measuring of light-guide-plate grids.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "orvex/document/die_position.h"
#include "orvex/document/document.h"
#include "orvex/document/import_file.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/palettes.h"
#include "orvex/document/text_element.h"
#include "orvex/editing/engrave_area_operations.h"
#include "orvex/editing/operation.h"
#include "orvex/layers/order_operations.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_host.h"
#include "platform/dc_cairo.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

// --------------------------------------------------------------- defaults

bool CKViewHooks::chooseImportFile(const CString& filter, DWORD flags, CString& path, CKRootCompound** previewed,
                                   CKColorPalette** previewPalette, bool* previewRead)
{
    // The plain open dialog: it previews nothing.
    if (previewed != nullptr)
        *previewed = nullptr;
    if (previewPalette != nullptr)
        *previewPalette = nullptr;
    // All three results are cleared before the dialog opens, so a cancel leaves them defined too.
    // A null drawing with previewRead false is what makes importCommand read the chosen file
    // itself.
    if (previewRead != nullptr)
        *previewRead = false;
    CFileDialog dialog(TRUE, nullptr, nullptr, flags, filter);
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return true;
}

namespace {

CKRect normalRect(const CPoint& a, const CPoint& b)
{
    return CKRect(CKPoint(a.x, a.y), CKPoint(b.x, b.y));
}

// The casts cut towards zero instead of rounding: 10.9 becomes 10 and -0.5 becomes 0. Both the
// band being drawn and the band being erased go through here, so they land on the same pixels.
CRect pixelRect(const CKRect& r)
{
    return CRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                 static_cast<int>(r.bottom));
}

}  // namespace

int CKView::hotspotTime() const
{
    return m_pSetting != nullptr ? m_pSetting->m_iHotspotTime : 100;
}

// The distance in pixels that autoScrollStep moves the view per timer tick; 80 applies when there
// are no settings.
int CKView::hotspotShift() const
{
    return m_pSetting != nullptr ? m_pSetting->m_iHotspotShift : 80;
}

// Takes a box in document coordinates to its size on screen at the current zoom, rounded to whole
// pixels: a width of 12.4 gives 12 and 12.5 gives 13. The result is a snapshot, so it must be
// taken again if the zoom changes.
CSize CKView::pixelSize(const CKRect& box) const
{
    CKRect r = box;
    m_transformer.transform(r);
    return CSize(static_cast<int>(std::trunc(r.width() + 0.5)), static_cast<int>(std::trunc(r.height() + 0.5)));
}

// ----------------------------------------------------------------- Import

CString CKView::importFilter(int typeCode)
{
    // The division drops the last six digits, so 12345678 gives family 12. Families 10 to 39 get
    // the list without Tajima; a code of 0, which importCommand passes when there is no device,
    // gets the full list.
    const int family = typeCode / 1000000;
    if (family >= 10 && family <= 39)
        return L"All Files(*.dxf;*.plt;*.bmp;*.hpg;*.tap;*.ai)|*.dxf; *.plt; *.bmp; *.hpg;*.tap;*.ai;|"
               L"AutoCAD(*.dxf)|*.dxf|HPGL(*.plt)|*.plt|HPG(*.hpg)|*.hpg|TAP(*.tap)|*.tap|AI(*.ai)|*.ai|"
               L"BMP(*.bmp)|*.bmp|";
    return L"All Files(*.dxf;*.plt;*.bmp;*.hpg;*.dst;*.tap;*.ai)|*.dxf; *.plt; *.bmp; *.hpg; *.dst;*.tap;*.ai;|"
           L"AutoCAD(*.dxf)|*.dxf|HPGL(*.plt)|*.plt|HPG(*.hpg)|*.hpg|Tajima(*.dst)|*.dst|TAP(*.tap)|*.tap|"
           L"AI(*.ai)|*.ai|BMP(*.bmp)|*.bmp|";
}

// The chooser may hand back a drawing it has already read for its preview. A drawing is then
// recoloured and used as it is; no drawing and no read means the file is read here; no drawing
// after a read means the read failed, and it is not tried again.
void CKView::importCommand()
{
    if (m_pDoc == nullptr)
        return;
    if (m_pHost != nullptr)
        m_pHost->setStatusText(0, LoadString(IDS_IMPORT_FILE));
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    const CString filter = importFilter(device != nullptr ? device->getTypeCode() : 0);
    CString path;
    CKRootCompound* drawing = nullptr;
    CKColorPalette* preview = nullptr;
    bool previewRead = false;
    if (!hooks()->chooseImportFile(filter, 0x80064, path, &drawing, &preview, &previewRead)) {
        if (m_pHost != nullptr)
            m_pHost->setStatusText(0, LoadString(AFX_IDS_IDLEMESSAGE));
        return;
    }
    if (drawing != nullptr) {
        // The colours must be adopted first: applyPresetCutSetting looks the preview's colours up
        // in the document's palette, and new ones are added there by this call.
        adoptPreviewColors(drawing, preview);
        applyPresetCutSetting(preview);
    } else if (!previewRead) {
        if (!PathFileExistsW(path)) {
            AfxMessageBox(IDS_FILE_NOT_EXIST, MB_OK);
            return;
        }
        if (m_pHost != nullptr)
            m_pHost->setCursor(-1);
        drawing = m_pDoc->importFile(path);
    }
    // A file that could not be read, or that holds nothing to place, is
    // told as what it is.
    const CString nothing = nothingImportedText(path, drawing);
    // This test also guards the code below, which uses drawing without a null check:
    // nothingImportedText has to return a text whenever drawing is null.
    if (!nothing.IsEmpty()) {
        delete drawing;
        if (m_pHost != nullptr)
            m_pHost->setStatusText(0, LoadString(AFX_IDS_IDLEMESSAGE));
        AfxMessageBox(nothing.GetString(), MB_OK | MB_ICONWARNING);
        return;
    }
    const CKRect box = drawing->getBBox();
    // A drawing still waiting from before is replaced.
    delete m_pPlaceDrawing;
    // The view owns the drawing from here until placeImported takes it out of this member.
    m_pPlaceDrawing = drawing;
    m_szPlaceDrawing = pixelSize(box);
    m_bXorShown = false;
    if (m_pHost != nullptr)
        m_pHost->setStatusText(0, LoadString(AFX_IDS_IDLEMESSAGE));
    startPlacement(TIMER_IMPORT, MODE_IMPORT_WAIT);
}

// A path's colour index counts in the preview's palette and has to be rewritten for the
// document's. If index 2 is red in the preview and the document holds red at 0, the path gets 0.
// Run it once per drawing: a second pass would look up the new indices in the wrong palette.
void CKView::adoptPreviewColors(CKElement* element, CKColorPalette* preview)
{
    if (element == nullptr || preview == nullptr || m_pDoc == nullptr)
        return;
    // Down through the compounds (groups, texts and the like: types 0x188).
    auto* compound = dynamic_cast<CKCompound*>(element);
    if (compound != nullptr && (element->isElementType(element_types::TYPE_COMPOUND | element_types::TYPE_TEXT |
                                                       element_types::TYPE_SPARE_100) ||
                                element->isElementType(element_types::TYPE_ROOT_COMPOUND))) {
        if (CKObList* children = compound->getChildElementList())
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                adoptPreviewColors(static_cast<CKElement*>(children->GetNext(pos)), preview);
        return;
    }
    if (element->isElementType(element_types::TYPE_PATH))
        element->setColorIndex(
            m_pDoc->getColorPalette()->findOrAddColor(preview->getColor(element->getColorIndex())));
}

// Gives each layer whose colour occurs in the preview the cut setting of the stored preset with
// exactly the same colour, overwriting what the layer had. Colours that the document's palette
// lacks are passed over, and where presets share a colour the first one wins.
void CKView::applyPresetCutSetting(CKColorPalette* preview)
{
    if (preview == nullptr || m_pDoc == nullptr || m_pSetting == nullptr)
        return;
    CKColorPalette* palette = m_pDoc->getColorPalette();
    for (int i = 0; i < preview->getCount(); ++i) {
        const COLORREF rgb = preview->getColor(i);
        const int index = palette->findColor(rgb);
        CKIndexColor* layer = index >= 0 ? palette->getIndexColor(index) : nullptr;
        if (layer == nullptr)
            continue;
        CKObList& presets = m_pSetting->getCutLayers();
        for (POSITION pos = presets.GetHeadPosition(); pos != nullptr;) {
            auto* preset = static_cast<CKIndexColor*>(presets.GetNext(pos));
            if (preset != nullptr && static_cast<COLORREF>(preset->getColor()) == rgb) {
                layer->m_CutSetting.copyFrom(preset->m_CutSetting);
                break;
            }
        }
    }
}

// ----------------------------------------------- Text, Frame, File number

bool CKView::regenerate(CKElement* element)
{
    // Stays false for an element that is none of the three kinds handled below, so such an element
    // is reported as failed.
    bool ok = false;
    if (auto* frame = dynamic_cast<CKDiePosition*>(element)) {
        ok = frame->generatePaths(nullptr);
    } else {
        CDC* dc = GetDC();
        std::unique_ptr<CImageDC> own;
        // Text and labels need a device context to build their paths. Without one from the view, a
        // one-pixel image stands in, so generation does not depend on a window being there.
        if (dc == nullptr) {
            own = std::make_unique<CImageDC>(1, 1, 0xFFFFFF);
            dc = own.get();
        }
        if (auto* text = dynamic_cast<CKText*>(element))
            ok = text->generatePaths(dc);
        else if (auto* label = dynamic_cast<CKJumpFileLabel*>(element))
            ok = label->generatePaths(dc);
        if (!own)
            ReleaseDC(dc);
    }
    // Paths without a valid box count as a failure, because placement takes both the outline's
    // size and the shift from that box.
    return ok && element->getBBox().isValid();
}

// Exchanges one element for another within the same parent as a single document operation. It
// takes over replacement in either case: with no compound as parent nothing can be exchanged, so
// replacement is deleted and old stays.
void CKView::swapElement(CKElement* old, CKElement* replacement)
{
    auto* parent = dynamic_cast<CKCompound*>(old->getParent());
    if (parent == nullptr) {
        delete replacement;
        return;
    }
    auto* add = new CKObList();
    add->AddTail(replacement);
    auto* del = new CKObList();
    del->AddTail(old);
    m_pDoc->executeOperation(new CKOpAddAndDelElement(m_pDoc, this, parent, old, add, del));
}

void CKView::waitForPlacement(CKElement* element, CKElement*& slot, CSize& size, UINT_PTR timer, DWORD waitMode)
{
    // A drawing still waiting for its placement is given up.
    delete m_pPlaceDrawing;
    m_pPlaceDrawing = nullptr;
    // The slot may already hold this very element; deleting it then would leave the slot pointing
    // at freed memory.
    if (slot != element)
        delete slot;
    slot = element;
    size = pixelSize(element->getBBox());
    startPlacement(timer, waitMode);
    // No outline is on screen yet, so the next drawing must not try to erase one.
    m_bXorShown = false;
}

void CKView::textCommand()
{
    // The new text belongs to this method until waitForPlacement takes it. A cancelled dialog or a
    // failed regenerate deletes it, and regenerate runs only after the dialog was accepted.
    auto* text = new CKText();
    if (hooks()->editText(m_pDoc, text, 1) && regenerate(text))
        waitForPlacement(text, m_pPlaceText, m_szPlaceText, TIMER_TEXT, MODE_TEXT_WAIT);
    else
        delete text;
    invalidate(true);
}

void CKView::frameCommand()
{
    auto* frame = new CKDiePosition();
    if (hooks()->editFrame(frame, 1) && regenerate(frame))
        waitForPlacement(frame, m_pPlaceFrame, m_szPlaceFrame, TIMER_FRAME, MODE_FRAME_WAIT);
    else
        delete frame;
    invalidate(true);
}

void CKView::labelCommand()
{
    auto* label = new CKJumpFileLabel();
    if (!hooks()->editLabel(label, 1)) {
        delete label;
        invalidate(true);
        return;
    }
    if (!regenerate(label)) {
        delete label;
        return;
    }
    waitForPlacement(label, m_pPlaceLabel, m_szPlaceLabel, TIMER_LABEL, MODE_LABEL_WAIT);
    invalidate(true);
}

// Takes over the element whatever happens: it is deleted when the current device is not of the
// required kind or the box is invalid. The result is 1 when the element now waits for placement
// and 0 otherwise, so a caller must not touch it after a 0.
int CKView::startLgpPlacement(CKElement* element)
{
    if (element == nullptr)
        return 0;
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr || !device->isLgpRd() || !element->getBBox().isValid()) {
        delete element;
        return 0;
    }
    if (m_pPlaceLgp != element)
        delete m_pPlaceLgp;
    m_pPlaceLgp = element;
    m_szPlaceLgp = pixelSize(element->getBBox());
    startPlacement(TIMER_LGP, MODE_LGP_WAIT);
    m_bXorShown = false;
    invalidate(true);
    return 1;
}

// ----------------------------------------------------------------- timers

void CKView::startPlacement(UINT_PTR timer, DWORD waitMode)
{
    // The wait mode holds until the timer fires and onPlacementTimer switches to the follow mode.
    // The timer id is also the index into m_nPlaceTimer, so a new id has to fit that array.
    setMode(waitMode);
    if (m_pHost != nullptr)
        m_nPlaceTimer[timer] = m_pHost->setTimer(timer, 100);
}

// The scroll timer keeps running until stopAutoScroll ends it, while the placement timers fire
// once. Each placement id must stay paired with the follow mode and the size that its command has
// set.
void CKView::onTimer(UINT_PTR id)
{
    switch (id) {
    case TIMER_SCROLL:
        autoScrollStep();
        break;
    case TIMER_IMPORT:
        onPlacementTimer(id, MODE_IMPORT_PLACE, m_szPlaceDrawing);
        break;
    case TIMER_TEXT:
        onPlacementTimer(id, MODE_TEXT_PLACE, m_szPlaceText);
        break;
    case TIMER_LGP:
        onPlacementTimer(id, MODE_LGP_PLACE, m_szPlaceLgp);
        break;
    case TIMER_FRAME:
        onPlacementTimer(id, MODE_FRAME_PLACE, m_szPlaceFrame);
        break;
    case TIMER_LABEL:
        onPlacementTimer(id, MODE_LABEL_PLACE, m_szPlaceLabel);
        break;
    default:
        break;
    }
}

void CKView::onPlacementTimer(UINT_PTR timer, DWORD followMode, const CSize& size)
{
    setMode(followMode);
    POINT p;
    if (m_pHost != nullptr && m_pHost->getCursorPos(&p)) {
        // Remembering where this first outline is drawn lets followOutline erase it on the next
        // move.
        m_ptLast = CPoint(p.x, p.y);
        m_bXorShown = true;
        // The cursor holds the top left corner: at (200, 100) a size of 50 by 30 gives an outline
        // from there to (250, 130). placeImported and placeElement put the same corner of the box
        // at the click.
        const CRect rect(p.x, p.y, p.x + size.cx, p.y + size.cy);
        CDC* dc = GetDC();
        drawDragRect(dc, &rect, nullptr);
        ReleaseDC(dc);
    }
    // Killing the timer makes it a single shot; otherwise each further tick would draw the outline
    // again without erasing the one before.
    if (m_pHost != nullptr)
        m_pHost->killTimer(timer);
    m_nPlaceTimer[timer] = 0;
}

void CKView::followOutline(const CSize& size, int x, int y)
{
    const CRect rect(x, y, x + size.cx, y + size.cy);
    // The old outline is rebuilt from m_ptLast and the size, so both must still be those it was
    // drawn with. It is passed on only while m_bXorShown says that it is on screen.
    const CRect last(m_ptLast.x, m_ptLast.y, m_ptLast.x + size.cx, m_ptLast.y + size.cy);
    CDC* dc = GetDC();
    drawDragRect(dc, &rect, m_bXorShown ? &last : nullptr);
    ReleaseDC(dc);
    m_bXorShown = true;
    m_ptLast = CPoint(x, y);
    m_bRubberBand = true;
}

// ------------------------------------------------------------ auto-scroll

int CKView::edgeFlags(const CPoint& p) const
{
    return edgeFlagsIn(getDrawRect(), p);
}

// Returns 1 for the right edge, 2 for the left, 4 for the top and 8 for the bottom, added together
// in corners. In a rectangle from (0, 0) to (800, 600), the point (795, 5) gives 1 + 4 = 5. The
// bottom is tested before the top, so those two are never set together, while left and right can
// be in a very narrow rectangle.
int CKView::edgeFlagsIn(const CRect& r, const CPoint& p)
{
    int flags = 0;
    if (r.right - 10 <= p.x && p.x < r.right)
        flags |= 1;
    if (r.left <= p.x && p.x <= r.left + 10)
        flags |= 2;
    if (r.bottom - 10 < p.y && p.y < r.bottom)
        flags |= 8;
    else if (r.top <= p.y && p.y <= r.top + 10)
        flags |= 4;
    return flags;
}

void CKView::startAutoScroll(const CPoint& point)
{
    // A running timer is left alone, so m_ptScroll keeps the point where scrolling began;
    // stopAutoScroll measures the cursor's movement against it.
    if (m_nScrollTimer != 0 || edgeFlags(point) == 0 || m_pHost == nullptr)
        return;
    m_ptScroll = point;
    m_nScrollTimer = static_cast<int>(m_pHost->setTimer(TIMER_SCROLL, static_cast<UINT>(hotspotTime())));
}

// A null point stops the scrolling at once. With a point, it goes on while the cursor stays within
// 4 pixels of the start on both axes: begun at (795, 300), it survives (799, 304) but stops at
// (790, 300).
void CKView::stopAutoScroll(const CPoint* point)
{
    if (m_nScrollTimer == 0)
        return;
    if (point != nullptr && std::abs(point->x - m_ptScroll.x) <= 4 && std::abs(point->y - m_ptScroll.y) < 5)
        return;
    if (m_pHost != nullptr)
        m_pHost->killTimer(TIMER_SCROLL);
    m_nScrollTimer = 0;
    m_ptScroll = CPoint(-1, -1);
}

void CKView::autoScrollStep()
{
    // Scrolling makes sense only during these two drags; when the mode has changed in the
    // meantime, the timer ends itself here.
    if (!isMode(MODE_HANDLE_DRAG | MODE_RECT_AREA)) {
        stopAutoScroll(nullptr);
        return;
    }
    const int s = hotspotShift();
    const int flags = edgeFlags(m_ptScroll);
    int dx = 0, dy = 0;
    // The drawing moves against the edge: at the right edge it shifts left, which brings what lies
    // beyond that edge into view.
    if ((flags & 1) != 0)
        dx = -s;
    if ((flags & 2) != 0)
        dx = s;
    if ((flags & 8) != 0)
        dy = -s;
    if ((flags & 4) != 0)
        dy = s;
    m_transformer.move(dx, dy);
    // The anchor is kept in pixels and has to move with the drawing to stay on the same document
    // point. With a shift of 80 at the right edge, an anchor at x = 300 goes to 220. m_ptLast
    // stays, as it follows the cursor and not the drawing.
    m_ptAnchor.x += dx;
    m_ptAnchor.y += dy;
    invalidate(true);
    // The repaint has to happen before the band is drawn below, or it would wipe the new band out
    // again. It also removes the old band, which is why no previous rectangle is passed to
    // drawDragRect.
    if (m_pHost != nullptr)
        m_pHost->updateWindow();
    if (isMode(MODE_RECT_AREA)) {
        const CRect band = pixelRect(normalRect(m_ptAnchor, m_ptLast));
        CDC* dc = GetDC();
        drawDragRect(dc, &band, nullptr);
        ReleaseDC(dc);
    }
}

void CKView::dragRubberBand(const CPoint& point, bool autoScroll)
{
    if (!m_bRubberBand)
        return;
    const CRect band = pixelRect(normalRect(m_ptAnchor, point));
    // The old band shares the anchor with the new one, so m_ptLast may be moved on only after both
    // have been drawn.
    const CRect last = pixelRect(normalRect(m_ptAnchor, m_ptLast));
    CDC* dc = GetDC();
    drawDragRect(dc, &band, &last);
    ReleaseDC(dc);
    if (autoScroll)
        startAutoScroll(point);
    m_ptLast = point;
    m_bXorShown = true;
}

// ---------------------------------------------------------- area outlines

CKPath* CKView::makeRectPath(const CKPoint& p1, const CKPoint& p2)
{
    // Walks the four corners and returns to the first, which closes the path: (0, 0) and (40, 20)
    // give (0, 20), (40, 20), (40, 0) and (0, 0). The caller owns the result.
    auto* path = new CKPath(p1);
    path->addSegment(new CKLineTo(CKPoint(p1.x, p2.y)));
    path->addSegment(new CKLineTo(p2));
    path->addSegment(new CKLineTo(CKPoint(p2.x, p1.y)));
    path->addSegment(new CKLineTo(p1));
    return path;
}

// Collects the closed shapes lying wholly inside the box, looking at the root's direct children. A
// single shape crossing the edge makes the whole search fail, as does finding nothing. After a
// failure, out may already hold some elements; they still belong to the document, so the caller
// just empties the list.
bool CKView::findRectAreaElements(const CKRect& box, CKObList& out)
{
    CKRootCompound* root = m_pDoc->findRootCompound();
    if (root == nullptr || root->getChildElementList() == nullptr)
        return false;
    CKObList* children = root->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        CKTransformer parentOut;
        CKTransformer* t = child->getCombinedParentTransformer(parentOut);
        CKRect childBox = child->getBBox();
        if (t != nullptr)
            t->transform(childBox);
        if (auto* path = dynamic_cast<CKPath*>(child)) {
            // Open paths are ignored altogether: they are not collected, and one that crosses the
            // box does not spoil the search.
            if (!path->isClosed())
                continue;
            if (path->InteractRect(box, t, true))
                return false;
            if (box.Contains(childBox))
                out.AddTail(child);
        } else if (dynamic_cast<CKCompound*>(child) != nullptr && isGroupClosed(child)) {
            // Groups are judged by their bounding box alone, so a group whose box overlaps the
            // edge fails the search even if none of its lines touch it.
            if (box.Contains(childBox))
                out.AddTail(child);
            else if (box.Intersects(childBox))
                return false;
        }
    }
    return !out.IsEmpty();
}

// Hands outline and list over to the operation; neither caller frees them after this call.
void CKView::makeEngraveArea(CKPath* outline, CKObList* list)
{
    const CKEngraveSetting setting =
        m_pSetting != nullptr ? CKEngraveSetting(*m_pSetting->getDefaultEngraveSetting()) : CKEngraveSetting();
    m_pDoc->executeOperation(new CKOpMakeEngraveArea(m_pDoc, this, setting, outline, list, 0));
    setMode(MODE_SELECT);
    refreshAttributeBar();
}

void CKView::finishRectArea(UINT /*flags*/, int /*x*/, int /*y*/)
{
    // The corners come from the last drag positions and not from the mouse arguments, so
    // m_ptAnchor and m_ptLast must still be those of the finished drag.
    const CKPoint p1 = toDoc(m_ptAnchor), p2 = toDoc(m_ptLast);
    CKPath* outline = makeRectPath(p1, p2);
    m_bXorShown = false;
    auto* list = new CKObList();
    if (findRectAreaElements(CKRect(p1, p2), *list)) {
        makeEngraveArea(outline, list);
    } else {
        list->RemoveAll();
        AfxMessageBox(IDS_RECT_NO_INTERSECT, MB_OK);
        delete list;
        delete outline;
    }
    invalidate(true);
}

void CKView::clearPolyPoints()
{
    // The list owns its points, and RemoveAll only drops the pointers, so each point is deleted
    // first.
    for (POSITION pos = m_polyPoints.GetHeadPosition(); pos != nullptr;)
        delete static_cast<CKPoint*>(m_polyPoints.GetNext(pos));
    m_polyPoints.RemoveAll();
}

void CKView::addPolyAreaPoint(UINT /*flags*/, int x, int y)
{
    const CKPoint p = toDoc(CPoint(x, y));
    if (!m_polyPoints.IsEmpty()) {
        // A copy is taken because the transform below would otherwise change the stored point.
        // Points are kept in document coordinates, so they stay in place when the view is scrolled
        // or zoomed.
        CKPoint first = *static_cast<CKPoint*>(m_polyPoints.GetHead());
        m_transformer.transform(first);
        const double dx = first.x - x, dy = first.y - y;
        // A click within 4 pixels of the first point closes the polygon and adds no point of its
        // own. An offset of 3 and 2 gives 13 and closes; 3 and 3 gives 18 and adds a point.
        // Measuring in pixels keeps the tolerance the same at every zoom.
        if (dx * dx + dy * dy <= 16.0) {
            finishPolyArea();
            return;
        }
    }
    m_polyPoints.AddTail(new CKPoint(p));
    m_bXorShown = false;
    invalidate(true);
}

void CKView::drawPolyRubberLine(CDC* dc, int x, int y)
{
    if (m_polyPoints.IsEmpty())
        return;
    CKPoint last = *static_cast<CKPoint*>(m_polyPoints.GetTail());
    m_transformer.transform(last);
    const POINT from{static_cast<LONG>(std::lround(last.x)), static_cast<LONG>(std::lround(last.y))};
    if (dc != nullptr) {
        // R2_NOT inverts the pixels, so drawing the same line again restores what was under it.
        // That is how the previous line is erased before the new one is drawn.
        const int oldRop = dc->SetROP2(R2_NOT);
        CPen* oldPen = dc->SelectObject(&m_dragPen);
        if (m_bXorShown) {
            const POINT erase[2] = {from, POINT{m_ptLast.x, m_ptLast.y}};
            dc->Polyline(erase, 2);
        }
        const POINT line[2] = {from, POINT{x, y}};
        dc->Polyline(line, 2);
        dc->SelectObject(oldPen);
        dc->SetROP2(oldRop);
    }
    m_bXorShown = true;
    m_ptLast = CPoint(x, y);
}

void CKView::finishPolyArea()
{
    if (m_polyPoints.IsEmpty())
        return;
    POSITION pos = m_polyPoints.GetHeadPosition();
    // Copied by value, since clearPolyPoints deletes the stored points while the outline is still
    // in use.
    const CKPoint first = *static_cast<CKPoint*>(m_polyPoints.GetNext(pos));
    auto* outline = new CKPath(first);
    while (pos != nullptr)
        outline->addSegment(new CKLineTo(*static_cast<CKPoint*>(m_polyPoints.GetNext(pos))));
    outline->addSegment(new CKLineTo(first));
    // The points go whatever the outcome, so after a refused outline the next click starts a new
    // polygon.
    clearPolyPoints();
    auto* list = new CKObList();
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    bool ok = false;
    try {
        ok = root != nullptr && root->findEnclosedElements(outline, *list, nullptr, 0xFFFF);
    } catch (...) {
        // A kernel that cannot run the test counts as a crossing outline.
        list->RemoveAll();
    }
    if (!ok) {
        AfxMessageBox(IDS_RECT_NO_INTERSECT, MB_OK);
    } else {
        // One enclosed element that is not a graphic refuses the whole area. An outline that
        // encloses nothing also makes no area, but ends without a message.
        for (POSITION p = list->GetHeadPosition(); p != nullptr && ok;)
            ok = static_cast<CKElement*>(list->GetNext(p))->isElementType(element_types::TYPE_GRAPHIC);
        if (!ok)
            AfxMessageBox(IDS_NOT_ENGRAVE_AREA, MB_OK);
        else
            ok = !list->IsEmpty();
    }
    if (ok) {
        makeEngraveArea(outline, list);
    } else {
        list->RemoveAll();
        delete list;
        delete outline;
    }
    invalidate(true);
}

// -------------------------------------------------------------- placement

void CKView::placeImported(UINT /*flags*/, int x, int y)
{
    CKRootCompound* drawing = m_pPlaceDrawing;
    if (drawing == nullptr || m_pDoc == nullptr)
        return;
    // The slot is emptied first, so a further click finds nothing waiting and cannot place the
    // same drawing twice.
    m_pPlaceDrawing = nullptr;
    const CKPoint p = toDoc(CPoint(x, y));
    const CKRect box = drawing->getBBox();
    double dx = p.x - box.left, dy = p.y - box.top;
    if (m_pSetting != nullptr && m_pSetting->m_iSnapToGrid == 1) {
        // The target corner is snapped, not the distance moved. With box.left at 10, a click at 37
        // and a snapped position of 40, the shift is 30 and the left edge lands on the grid.
        dx = snapToGrid(p.x, m_pSetting->m_iGridSpaceX) - box.left;
        dy = snapToGrid(p.y, m_pSetting->m_iGridSpaceY) - box.top;
    }
    CKTransformer shift(1.0, 0.0, dx, 0.0, 1.0, dy);
    // The shift has to reach the children before they are taken out, because the drawing that
    // carried it is thrown away.
    drawing->pushDownTransformer(&shift);
    CKObList* children = drawing->removeAllChildElements();
    if (children == nullptr || children->IsEmpty()) {
        delete children;
        delete drawing;
        return;
    }
    // The first child decides for the whole list whether it is added as it stands or wrapped in a
    // group.
    auto* first = static_cast<CKElement*>(children->GetHead());
    CKObList* added = children;
    if (!first->isElementType(element_types::TYPE_BITMAP) && !first->isElementType(element_types::TYPE_SKIPPED)) {
        // Anything but a bitmap arrives as one group.
        auto* group = new CKCompound();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            auto* child = static_cast<CKElement*>(children->GetNext(pos));
            group->addChildElement(child);
            child->syncParent(group);
        }
        // The children now belong to the group, so the old list is emptied before it is deleted.
        children->RemoveAll();
        delete children;
        added = new CKObList();
        added->AddTail(group);
    }
    CKRootCompound* root = m_pDoc->getRootCompound();
    m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, root, nullptr, added));
    // The children were detached above, so only the empty container is deleted here.
    delete drawing;
    m_bRotateHandles = false;
    updateRotationCentre();
    hooks()->refreshCutDlg();
    refreshAttributeBar();
    // A placed drawing is not smoothed: the smoothing prepared after it
    // was never handed a group.
    // "Auto Order": the drawing is ordered and its path starts optimised at
    // once, as one undo step.
    if (m_pSetting != nullptr && m_pSetting->m_bAutoOptimizePathStart) {
        // This must follow the adding operation, so that the new drawing is part of what is
        // ordered.
        m_pDoc->executeOperation(new CKOpCompoundOrderOptimize(m_pDoc, this, root, true, m_pSetting));
        invalidate(true);
    }
}

// Serves any of the waiting slots: the slot comes in by reference and is cleared, so the element
// cannot be placed twice. Unlike placeImported, it does not snap to the grid and adds the element
// without a group around it.
void CKView::placeElement(UINT /*flags*/, int x, int y, CKElement*& waiting)
{
    CKElement* element = waiting;
    if (element == nullptr || m_pDoc == nullptr)
        return;
    // The element belongs to the document from here on.
    waiting = nullptr;
    const CKPoint p = toDoc(CPoint(x, y));
    const CKRect box = element->getBBox();
    CKTransformer shift(1.0, 0.0, p.x - box.left, 0.0, 1.0, p.y - box.top);
    element->transformTransformer(&shift);
    auto* list = new CKObList();
    list->AddTail(element);
    m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, m_pDoc->getRootCompound(), nullptr, list));
    hooks()->refreshCutDlg();
    refreshAttributeBar();
}

// -------------------------------------------------------------- measuring

void CKView::measureAt(int x, int y)
{
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    if (root == nullptr || root->getChildElementList() == nullptr)
        return;
    const CKPoint p = toDoc(CPoint(x, y));
    CKElement* found = nullptr;
    CKObList* children = root->getChildElementList();
    // The search stops at the first child whose box contains the point, so where grids overlap,
    // list order decides.
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr && found == nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (child->isElementType(element_types::TYPE_LGP_KINDS) && child->getBBox().Contains(p))
            found = child;
    }
    if (found == nullptr)
        return;
    m_pDoc->clearSelection();
    m_pDoc->addToSelection(found);
    invalidate(true);
    // The value -1 means that nothing has been measured yet. It is shared by both calls for a line
    // grid, so the vertical grid replaces the horizontal one's measurement only if it has a nearer
    // run.
    double best = -1.0;
    if (auto* grid = dynamic_cast<CKGridDot*>(found)) {
        measureDotGrid(grid, p, best);
    } else if (auto* lines = dynamic_cast<CKLGPGrid*>(found)) {
        if (lines->getHorGrid() != nullptr)
            measureDotGrid(lines->getHorGrid(), p, best);
        if (lines->getVerGrid() != nullptr)
            measureDotGrid(lines->getVerGrid(), p, best);
    }
    hooks()->showMeasureWindow(true);
}

// Picks the row nearest to the point, then the nearest run within that row, and reports its length
// and the gaps to its neighbours. It returns false and leaves best and the shown measurement alone
// when the grid has no rows or no run in that row beats best.
bool CKView::measureDotGrid(CKGridDot* grid, const CKPoint& p, double& best)
{
    CKGridDotRowList* rows = grid != nullptr ? grid->getRows() : nullptr;
    if (rows == nullptr || rows->empty())
        return false;
    CKTransformer t;
    const bool hasT = grid->getGridTransformer(t);
    // Takes a point from the grid's own coordinates to those of p, working on a copy. Distances
    // are compared after this step, while lengths and gaps are taken from the untransformed
    // values.
    auto toMm = [&](CKPoint q) {
        if (hasT)
            t.transform(q);
        return q;
    };
    const CKRect gridBox = grid->getBBox();
    // The longer side of the box is the search limit: in a grid of 100 by 60, a row must come out
    // nearer than 100 to be chosen. If none does, row 0 is used.
    double rowBest = std::max(gridBox.width(), gridBox.height());
    size_t rowIndex = 0;
    double prevRowGap = 0.0, nextRowGap = 0.0;
    bool rowFound = false;
    for (size_t i = 0; i < rows->size(); ++i) {
        const CKPoint q = toMm(CKPoint(0.0, (*rows)[i]->rowY));
        const double d = std::hypot(q.x - p.x, q.y - p.y);
        if (d < rowBest) {
            rowBest = d;
            rowIndex = i;
            rowFound = true;
        }
    }
    if (!rowFound)
        rowIndex = 0;
    const double rowY = (*rows)[rowIndex]->rowY;
    // Outer rows have no neighbour on one side and report 0 there. With rows at 0, 5 and 12, the
    // middle one has gaps of 5 and 7.
    prevRowGap = rowIndex > 0 ? rowY - (*rows)[rowIndex - 1]->rowY : 0.0;
    nextRowGap = rowIndex + 1 < rows->size() ? (*rows)[rowIndex + 1]->rowY - rowY : 0.0;

    const std::vector<CKGridDotLine*>& runs = (*rows)[rowIndex]->m_pLines;
    bool taken = false;
    CKMeasurement m;
    double prevRunGap = 0.0, nextRunGap = 0.0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const CKGridDotLine* run = runs[i];
        const CKPoint q = toMm(run->getMarkPt());
        const double d = std::hypot(q.x - p.x, q.y - p.y);
        // The test for -1 is needed because no distance is smaller than -1, so the first run would
        // otherwise never be taken.
        if (!(d < best || best == -1.0))
            continue;
        best = d;
        taken = true;
        m.length = std::fabs(run->dotEndx - run->dotStartx);
        const CKGridDotLine* prev = i > 0 ? runs[i - 1] : nullptr;
        const CKGridDotLine* next = i + 1 < runs.size() ? runs[i + 1] : nullptr;
        // Style 1 measures from mark to mark, the other from the end of one run to the start of
        // the next. Runs from 0 to 4 and 10 to 14 with marks at 2 and 12 are 10 apart in style 1
        // and 6 otherwise.
        if (grid->m_bDotDistanceStyle == 1) {
            prevRunGap = prev != nullptr ? run->getMarkPt().x - prev->getMarkPt().x : 0.0;
            nextRunGap = next != nullptr ? next->getMarkPt().x - run->getMarkPt().x : 0.0;
        } else {
            prevRunGap = prev != nullptr ? run->dotStartx - prev->dotEndx : 0.0;
            nextRunGap = next != nullptr ? next->dotStartx - run->dotEndx : 0.0;
        }
        m.point = q;
    }
    if (!taken)
        return false;
    // In a vertical grid the run gaps fill the first pair and the row gaps the second; otherwise
    // it is the reverse. The vertical case also puts the next run before the previous one, so the
    // two branches cannot be merged by swapping pairs.
    if (grid->m_bGridVert != 0) {
        m.gap1 = nextRunGap;
        m.gap2 = prevRunGap;
        m.gap3 = prevRowGap;
        m.gap4 = nextRowGap;
        m.vertical = 1;
    } else {
        m.gap1 = prevRowGap;
        m.gap2 = nextRowGap;
        m.gap3 = prevRunGap;
        m.gap4 = nextRunGap;
        m.vertical = 0;
    }
    m_measured = m;
    hooks()->setMeasurement(m);
    return true;
}
