// CKView's painting: the scene (rulers, work area, grid, elements, marks and
// the mode overlays), drawElement for every element kind, the selection
// marks and order numbers, and the ruler arithmetic.
#include "orvex/editing/path_draw.h"
#include "orvex/editing/path_editor.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/view/view.h"

#include <algorithm>
#include <cmath>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/outline_paint.h"
#include "orvex/document/spline_to.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view_ctrl.h"
#include "orvex/view/view_host.h"
#include "platform/dc.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

using namespace element_types;
// Kinds drawn as their children.
constexpr int CONTAINER_TYPES = CKElement::TYPE_ROOT_COMPOUND | CKElement::TYPE_COMPOUND | TYPE_TEXT |
                                TYPE_DIE_POSITION | TYPE_JUMP_FILE_LABEL;
// Kinds the paint draws as selected.
constexpr int SELECTABLE_DRAW_TYPES = CKElement::GRAPHIC_MASK | TYPE_TEXT | TYPE_DIE_POSITION | TYPE_JUMP_FILE_LABEL;

constexpr COLORREF kYellow = RGB(0xFF, 0xFF, 0x00);
constexpr COLORREF kGridGrey = RGB(0x64, 0x64, 0x64);
constexpr COLORREF kStartMarker = RGB(0x32, 0xA9, 0xBE);
constexpr COLORREF kAreaGrey = RGB(0x90, 0x90, 0x90);
constexpr COLORREF kOrdinalGrey = RGB(0x80, 0x80, 0x80);
constexpr double kPi = 3.14159265358979323846;

// Returns the mapped copy and leaves the caller's point alone; a null transformer means the point
// is used as it is.
CKPoint mapped(const CKPoint& p, const CKTransformer* t)
{
    CKPoint q = p;
    if (t != nullptr)
        t->transform(q);
    return q;
}

CPoint pixel(const CKPoint& p)
{
    return static_cast<CPoint>(p);
}

// Rounds half up for negative values too, since floor is used instead of a plain cast: -0.6 gives
// -1 and 2.5 gives 3. Lines left of or above the origin therefore keep even spacing.
int toPixel(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

CKPoint bezierAt(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, double t)
{
    const double u = 1.0 - t;
    const double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, d = t * t * t;
    return CKPoint(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
}

double sqrDistance(const CKPoint& a, const CKPoint& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The arrow of a Bezier curve in pixels: a tip and a backward direction.
void bezierArrow(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, CKPoint& tip,
                 CKPoint& back)
{
    const CKPoint split = bezierAt(p0, p1, p2, p3, 0.5);
    const CKPoint chordMid((p0.x + p3.x) / 2.0, (p0.y + p3.y) / 2.0);
    // The limit is a squared distance, so 0.002 is about 0.045 pixels. If the middle of the curve
    // lies on the middle of its chord, as for a straight curve, the arrow sits at the start point
    // and points along the line from there to the middle.
    if (sqrDistance(split, chordMid) < 0.002) {
        tip = p0;
        back = CKPoint(p0.x - split.x, p0.y - split.y);
        return;
    }
    tip = split;
    // The first half, from p0 to the split point.
    const CKPoint h1((p0.x + p1.x) / 2.0, (p0.y + p1.y) / 2.0);
    // Together with p0, h1 and the split point this is the control polygon of the first half,
    // found by repeated halving. The loop below can then run over the parameter 0 to 1 of that
    // half alone.
    const CKPoint h2((p0.x + 2.0 * p1.x + p2.x) / 4.0, (p0.y + 2.0 * p1.y + p2.y) / 4.0);
    CKPoint front = p0;
    double remaining = 1.0;
    CKPoint mid((front.x + split.x) / 2.0, (front.y + split.y) / 2.0);
    // Each step cuts 0.2 per cent of the remaining parameter off the front.
    for (int i = 0; i < 200000; ++i) {
        remaining *= 0.998;
        const CKPoint next = bezierAt(p0, h1, h2, split, 1.0 - remaining);
        mid = CKPoint((front.x + split.x) / 2.0, (front.y + split.y) / 2.0);
        if (sqrDistance(next, mid) < 0.002)
            break;
        front = next;
    }
    // The remaining piece is so short that its chord is practically the tangent at the split
    // point. The vector is tiny, but the caller normalises it, so just its direction counts.
    back = CKPoint(mid.x - split.x, mid.y - split.y);
}

}  // namespace

double floorToStep(double value, double step)
{
    if (value >= 0.0)
        return step * std::trunc(value / step);
    return step * std::trunc(value / step - 0.9999999);
}

// Counts the steps from zero to the nearest whole number, which absorbs the rounding error
// drawRulerLabels gathers by adding step repeatedly. With step 2, the value 20 is tick 10 and gets
// 7 pixels, 10 is tick 5 and gets 3, and 6 gets 2.
int CKViewCtrl::tickLength(double value, double step)
{
    const long long n = static_cast<long long>(std::trunc(std::fabs(value) / step + 0.5));
    if (n % 10 == 0)
        return 7;
    if (n % 5 == 0)
        return 3;
    return 2;
}

// Chooses a ruler step near the document length that 10 pixels cover. Below 1 it is rounded up to
// 0.1, 0.5 or 1; above that it goes down to 1, 2 or 5 times a power of ten. Zoom 4 gives 2.5 and
// thus step 2; zoom 0.03 gives about 333 and thus 200. The zoom must be above 0, as an infinite
// quotient would not leave the loop.
double CKView::tickStep(double zoom)
{
    double a = 10.0 / zoom;
    if (a < 0.1)
        return 0.1;
    if (a < 0.5)
        return 0.5;
    if (a < 1.0)
        return 1.0;
    double b = 1.0;
    while (a > 10.0) {
        a /= 10.0;
        b *= 10.0;
    }
    if (a > 5.0)
        return 5.0 * b;
    if (a > 2.0)
        return 2.0 * b;
    return b;
}

double CKView::tickStep() const
{
    return tickStep(getZoom());
}

// ----------------------------------------------------------------- scene

void CKView::paintScene(CDC* dc)
{
    if (dc == nullptr)
        return;
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    // A requested fit is done before anything is drawn, because it changes the transformer that
    // everything below uses. An empty drawing is fitted to the work area instead, or to the
    // default area without settings.
    if (m_bFitOnPaint) {
        const CKRect box = root != nullptr ? root->getBBox() : CKRect();
        fitRect(box.isValid() ? box : (m_pSetting != nullptr ? m_pSetting->getWorkArea() : noDeviceWorkArea()));
        m_bFitOnPaint = false;
        updateScrollBars();
    }
    const int saved = dc->SaveDC();
    drawRulers(dc);

    dc->SelectStockObject(LTGRAY_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    const CRect area = getDrawRect();
    dc->Rectangle(&area);
    // From here on drawing is limited to the area inside the rulers. The rulers had to be drawn
    // before this, and long lines such as the cross-hair below cannot run over them.
    dc->IntersectClipRect(&area);

    // Painting order is stacking order: the work area is filled solid, so it comes before the
    // grid, and both come before the elements.
    drawWorkArea(dc);
    if (m_pSetting != nullptr && m_pSetting->m_iShowGrid == 1)
        drawGrid(dc);

    dc->SelectStockObject(NULL_BRUSH);
    dc->SelectStockObject(WHITE_PEN);

    const CKRect clip(static_cast<RECT>(area));
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    // In the ordering mode only the current group is shown, placed by its parents' transformers.
    // drawElement adds the group's own transformer itself, so it is given t, while the marks and
    // numbers, which start from boxes inside the group, need groupT.
    if (isMode(MODE_ORDER) && m_pOrderGroup != nullptr) {
        CKTransformer parentOut, combined;
        CKTransformer* t = CKTransformer::getCombinedTransformer(
            m_pOrderGroup->getCombinedParentTransformer(parentOut), &m_transformer, combined);
        drawElement(m_pOrderGroup, dc, palette, t, 3, &clip, false);
        CKTransformer groupOut;
        CKTransformer* groupT = CKTransformer::getCombinedTransformer(m_pOrderGroup->getTransformer(), t, groupOut);
        if (!m_bMouseOrderRunning && m_pDoc->getSelectCount() > 0) {
            CKRect box = m_pDoc->getSelectionBBox();
            groupT->transform(box);
            drawSelectionMarks(dc, static_cast<CRect>(box), false);
        }
        // During a mouse-guided sorting the numbers are those of the sorter's new group, so the
        // operator sees the order as it builds up. Until that group exists, the current group is
        // numbered.
        CKElement* numbered = m_bMouseOrderRunning && m_pNewOrder != nullptr ? m_pNewOrder : m_pOrderGroup;
        drawOrdinals(dc, numbered, groupT);
    } else if (root != nullptr) {
        CKTransformer combined;
        CKTransformer* rootT = CKTransformer::getCombinedTransformer(root->getTransformer(), &m_transformer, combined);
        if (CKObList* children = root->getChildElementList()) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
                auto* child = static_cast<CKElement*>(children->GetNext(pos));
                if (child == nullptr)
                    continue;
                CKRect box = child->getBBox();
                rootT->transform(box);
                // Children whose box lies outside the visible area are skipped before any of their
                // geometry is visited.
                if (!box.Intersects(clip))
                    continue;
                const bool selected = child->isElementType(SELECTABLE_DRAW_TYPES) && m_pDoc->isSelected(child);
                drawElement(child, dc, palette, rootT, 3, &clip, selected);
            }
        }
        if (m_pDoc->getSelectCount() > 0) {
            CKRect box = m_pDoc->getSelectionBBox();
            m_transformer.transform(box);
            // Tells drawHandleMarks to draw two overlapping squares in the middle instead of a
            // cross. It applies to a selection of exactly one element that is not of a kind
            // excluded below.
            bool single = false;
            if (m_pDoc->getSelectCount() == 1) {
                auto* only = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
                const int type = only != nullptr ? only->getElementType() : 0;
                single = type != 0x1 && type != TYPE_BITMAP && type != TYPE_ENGRAVE_AREA && type != 0x400 &&
                         type != TYPE_GRID_DOT && type != TYPE_LGP_GRID;
            }
            drawSelectionMarks(dc, static_cast<CRect>(box), single);
        }
    }

    // The points of a polygon engraving area being clicked.
    if (isMode(MODE_POLY_AREA) && !m_polyPoints.IsEmpty()) {
        CPen dotted(PS_DOT, 1, kGridGrey);
        dc->SelectObject(&dotted);
        std::vector<POINT> points;
        for (POSITION pos = m_polyPoints.GetHeadPosition(); pos != nullptr;)
            points.push_back(pixel(mapped(*static_cast<CKPoint*>(m_polyPoints.GetNext(pos)), &m_transformer)));
        const POINT first = points.front();
        const POINT box[] = {{first.x - 3, first.y - 3}, {first.x + 3, first.y - 3}, {first.x + 3, first.y + 3},
                             {first.x - 3, first.y + 3}, {first.x - 3, first.y - 3}};
        dc->Polyline(box, 5);
        dc->Polyline(points.data(), static_cast<int>(points.size()));
    }
    // The point marked by the locate mode: a circle and a cross-hair.
    if (isMode(MODE_LOCATE) && m_pLocateMark != nullptr) {
        CPen blue(PS_SOLID, 1, RGB(0, 0, 0xFF));
        dc->SelectObject(&blue);
        CRect client;
        GetClientRect(&client);
        // The mark is stored in document coordinates too. The cross-hair runs from outside the
        // window to its far edges, and the clip region trims it to the drawing area.
        const CPoint p = pixel(mapped(*m_pLocateMark, &m_transformer));
        dc->Ellipse(p.x - 9, p.y - 9, p.x + 9, p.y + 9);
        dc->MoveTo(-30, p.y);
        dc->LineTo(client.right, p.y);
        dc->MoveTo(p.x, -30);
        dc->LineTo(p.x, client.bottom);
    }

    // The light-guide-plate element a dialog is previewing.
    if (m_pPreviewLgp != nullptr)
        drawElement(m_pPreviewLgp, dc, palette, &m_transformer, 3, &clip, false);
    if (isMode(MODE_MEASURE))
        drawMeasureMarker(dc);
    // The path under construction and the path being edited.
    if (isMode(MODE_DRAW) && m_pPathDraw != nullptr) {
        CRect client;
        GetClientRect(&client);
        m_pPathDraw->draw(dc, client);
    }
    if (isMode(MODE_NODE_EDIT | MODE_BRIDGE) && m_pPathEditor != nullptr)
        m_pPathEditor->drawEditedPath(dc);

    dc->RestoreDC(saved);
    // The scene has just been painted over, so a figure shown in XOR before is no longer on the
    // screen and the flag must say so.
    m_bXorShown = false;
}

// ---------------------------------------------------------------- rulers

void CKView::drawRulers(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const int savedRulers = dc->SaveDC();
    dc->SelectObject(m_hHorzRulerFont);
    // The top labels rely on this: with right alignment, the x given to TextOut is the right end
    // of the text.
    dc->SetTextAlign(TA_RIGHT);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectStockObject(LTGRAY_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    dc->Rectangle(&client);

    const double step = tickStep();
    // Mapping the inner corner of the rulers back through the inverse transformer gives the
    // document values at which both rulers begin.
    CKPoint first(RULER_SIZE, RULER_SIZE);
    try {
        CKTransformer inverse = m_transformer.getCounterTransformer();
        inverse.transform(first);
    } catch (...) {
        // A transformer without inverse has no ruler values.
        dc->RestoreDC(savedRulers);
        return;
    }
    drawRulerLabels(dc, true, first.x, step, client);
    dc->SelectObject(m_hVertRulerFont);
    drawRulerLabels(dc, false, first.y, step, client);
    dc->RestoreDC(savedRulers);
    // Drawn after the restore, and only if the mark lies beyond both ruler strips. As the rulers
    // were just repainted, inverting the marks once makes them visible.
    if (m_ptRulerMark.x > RULER_SIZE && m_ptRulerMark.y > RULER_SIZE)
        drawRulerMarks(dc, m_ptRulerMark);
}

// Draws the ticks and labels of one ruler: top selects the horizontal ruler, otherwise the one at
// the side. The ticks stay at their document positions; the start position type changes just the
// numbers written next to them.
void CKView::drawRulerLabels(CDC* dc, bool top, double firstValue, double step, const CRect& client)
{
    // Labels may count from the RD controller's start position.
    int startType = -1;
    CKPoint size(0.0, 0.0);
    if (m_pSetting != nullptr) {
        CKDevice* device = m_pSetting->getCurrentDevice();
        if (device != nullptr && device->isRdController()) {
            const CKRDOthersSetting* others = device->getRDOthersSetting();
            if (others != nullptr && others->m_iLaserStartPosCor != 0) {
                // The type stays -1 unless the device is an RD controller and its setting asks for
                // it, and with -1 labelValue returns the value unchanged.
                startType = device->getStartPositionType();
                size = m_pSetting->getWorkAreaSize();
            }
        }
    }
    // Types 1 and 3 count x from the far side, types 2 and 3 do so for y, and type 4 counts both
    // from the middle. With a width of 600, x = 100 is labelled 500 for type 1 and 200 for type 4.
    auto labelValue = [&](double v) {
        if (top) {
            if (startType == 1 || startType == 3)
                return size.x - v;
            if (startType == 4)
                return size.x / 2.0 - v;
        } else {
            if (startType == 2 || startType == 3)
                return size.y - v;
            if (startType == 4)
                return size.y / 2.0 - v;
        }
        return v;
    };
    const int end = top ? client.right : client.bottom;
    // Starts at the step at or before the ruler's inner edge, so the first tick may fall on the
    // ruler corner and is skipped further down.
    for (double v = floorToStep(firstValue, step);; v += step) {
        const double p = top ? m_transformer.xx * v + m_transformer.x0 : m_transformer.yy * v + m_transformer.y0;
        if (!std::isfinite(p))
            break;
        const int px = toPixel(p);
        if (px >= end)
            break;
        // At very large values the step can be lost in rounding, so that v would stop growing and
        // the loop would not end.
        if (v + step == v)
            break;
        if (px < RULER_SIZE)
            continue;
        const int length = CKViewCtrl::tickLength(v, step);
        if (top) {
            dc->MoveTo(px, RULER_SIZE - length);
            dc->LineTo(px, RULER_SIZE);
        } else {
            dc->MoveTo(RULER_SIZE - length, px);
            dc->LineTo(RULER_SIZE, px);
        }
        // Labels go only to the long ticks, and the last 20 or 40 pixels stay free for the unit.
        // Ten steps are at least 1 mm because the step is at least 0.1, so unshifted labels need
        // no decimals.
        if (length == 7 && px < end - (top ? 20 : 40)) {
            CString label;
            label.Format(L"%.0f", labelValue(v));
            if (top)
                dc->TextOut(px + 3 * label.GetLength(), 1, label);
            else
                dc->TextOut(2, px - 3 * label.GetLength(), label);
        }
    }
    const CString unit = LoadString(IDS_MM);
    if (top)
        dc->TextOut(client.right, 1, unit);
    else
        dc->TextOut(2, client.bottom - 20, unit);
}

// Inverts the pixels under two short lines, one in each ruler, so drawing the same marks a second
// time removes them. The lines stop one pixel short of the ruler edges and leave the frames alone.
void CKView::drawRulerMarks(CDC* dc, const CPoint& point)
{
    if (dc == nullptr)
        return;
    const int saved = dc->SaveDC();
    dc->SelectObject(&m_rulerMarkPen);
    dc->SetROP2(R2_NOT);
    dc->MoveTo(1, point.y);
    dc->LineTo(RULER_SIZE - 1, point.y);
    dc->MoveTo(point.x, 1);
    dc->LineTo(point.x, RULER_SIZE - 1);
    dc->RestoreDC(saved);
}

// ------------------------------------------------------ work area, grid

void CKView::drawWorkArea(CDC* dc)
{
    const CKRect area = m_pSetting != nullptr ? m_pSetting->getWorkArea() : noDeviceWorkArea();
    CKRect box = area;
    m_transformer.transform(box);
    // The work area is filled in black, the ground against which the white and yellow lines of the
    // scene are seen.
    dc->SelectStockObject(BLACK_BRUSH);
    {
        const CRect pixels = static_cast<CRect>(box);
        dc->Rectangle(&pixels);
    }
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr || !device->isRdController())
        return;
    CKPoint mark;
    // The types are the ones drawRulerLabels uses: 1 is on the right, 2 at the bottom, 3 both, 4
    // the middle. For an area that starts at 0, the square therefore sits where the labels read 0.
    // Other types get no square.
    switch (device->getStartPositionType()) {
    case 0:
        mark = CKPoint(area.left, area.top);
        break;
    case 1:
        mark = CKPoint(area.right, area.top);
        break;
    case 2:
        mark = CKPoint(area.left, area.bottom);
        break;
    case 3:
        mark = CKPoint(area.right, area.bottom);
        break;
    case 4:
        mark = CKPoint(area.right / 2.0, area.bottom / 2.0);
        break;
    default:
        return;
    }
    const CPoint p = pixel(mapped(mark, &m_transformer));
    dc->FillSolidRect(p.x - 5, p.y - 5, 10, 10, kStartMarker);
}

void CKView::drawGrid(CDC* dc)
{
    if (m_pSetting == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    // Styles other than 1 and 2 give dotted lines. The pen keeps width 1 because GDI draws dotted
    // and dashed styles of such simple pens only up to that width.
    const int style = m_pSetting->m_iGridStyle == 1 ? PS_SOLID : m_pSetting->m_iGridStyle == 2 ? PS_DASHDOT : PS_DOT;
    CPen pen(style, 1, kGridGrey);
    dc->SelectObject(&pen);
    const CKTransformer& t = m_transformer;
    // A spacing of 0 or less has no lines to step through: that axis gets
    // no grid at all.
    auto drawAxis = [&](bool vertical, double spacing) {
        // Written as negated comparisons so that a value that is not a number is refused as well.
        // The scale is a divisor below, and a scale above 0 makes pixels grow with k, which ends
        // the loop at the window edge.
        if (!(spacing > 0.0) || !(t.xx > 0.0))
            return;
        const double scale = vertical ? t.xx : t.yy;
        const double offset = vertical ? t.x0 : t.y0;
        const int end = vertical ? client.right : client.bottom;
        auto line = [&](int p) {
            if (vertical) {
                dc->MoveTo(p, RULER_SIZE);
                dc->LineTo(p, client.bottom);
            } else {
                dc->MoveTo(RULER_SIZE, p);
                dc->LineTo(client.right, p);
            }
        };
        // The document value at pixel 20, in whole millimetres.
        const double atRuler = std::floor((RULER_SIZE - offset) / scale);
        // Lines at 0, spacing, 2 spacing ... left of the edge; those left of
        // the ruler are skipped, so the walk starts at the first one that
        // can show.
        const double firstK = std::max(0.0, std::floor(atRuler / spacing));
        for (double k = firstK;; k += 1.0) {
            // The position is computed from k each time instead of being added up, so rounding
            // errors do not build up across a wide view.
            const int p = toPixel(scale * k * spacing + offset);
            if (p >= end)
                break;
            if (p >= RULER_SIZE)
                line(p);
        }
        // Covers the part left of or above the document's zero, if it is in view. With scale 2,
        // offset 120 and spacing 20, the edge is at -50, and the lines at 0, -20 and -40 fall on
        // pixels 120, 80 and 40.
        if (atRuler < 0.0)
            for (double x = 0.0; x > atRuler; x -= spacing)
                line(toPixel(scale * x + offset));
    };
    drawAxis(true, m_pSetting->m_iGridSpaceX);
    drawAxis(false, m_pSetting->m_iGridSpaceY);
    // The restore takes the local pen out of the device context before its destructor deletes it.
    dc->RestoreDC(saved);
}

// -------------------------------------------------------------- elements

void CKView::drawElement(CKElement* element, CDC* dc, CKColorPalette* palette, CKTransformer* t, int flags,
                         const CKRect* clip, bool selected, int typeOverride)
{
    if (element == nullptr || dc == nullptr)
        return;
    // The kinds are bit masks, so they are tested with & instead of being compared. A non-zero
    // typeOverride replaces the element's own kind when choosing the branch, but the casts below
    // still check the real class.
    const int type = typeOverride != 0 ? typeOverride : element->getElementType();
    if ((type & CKElement::TYPE_PATH) != 0) {
        // The path the drawing tool continues shows as the tool's copy.
        if (element == m_pContinuedPath && isMode(MODE_DRAW) && continuedSource() != nullptr)
            return;
        if (auto* path = dynamic_cast<CKPath*>(element))
            drawPath(path, dc, palette, t, flags, selected);
        return;
    }
    if ((type & TYPE_ENGRAVE_AREA) != 0) {
        drawEngraveArea(element, dc, t, clip);
        return;
    }
    if ((type & TYPE_BITMAP) != 0) {
        if (auto* bitmap = dynamic_cast<CKBitmap*>(element))
            bitmap->draw(dc, m_pDoc != nullptr ? m_pDoc->getBmpPalette() : nullptr, t, flags, clip);
        return;
    }
    if ((type & CONTAINER_TYPES) != 0) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        if (compound == nullptr || compound->getChildElementList() == nullptr)
            return;
        // Storage for the combined transformer. The returned pointer may refer to it, so it has to
        // stay alive while the children are drawn.
        CKTransformer combined;
        CKTransformer* passed = CKTransformer::getCombinedTransformer(element->getTransformer(), t, combined);
        CKObList* children = compound->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            auto* child = static_cast<CKElement*>(children->GetNext(pos));
            if (child == nullptr)
                continue;
            if (clip != nullptr) {
                // A child's box is in the container's coordinates, so it is mapped with the
                // transformer passed to the children before it is compared with the clip in
                // pixels. A null clip turns this test off.
                CKRect box = child->getBBox();
                if (passed != nullptr)
                    passed->transform(box);
                if (!box.Intersects(*clip))
                    continue;
            }
            // The selected flag is handed down unchanged, so a selected group shows its paths in
            // the selection colour at every depth.
            drawElement(child, dc, palette, passed, flags, clip, selected);
        }
    }
    if ((type & TYPE_GRID_DOT) != 0) {
        drawGridDot(dynamic_cast<CKGridDot*>(element), dc, palette, t, clip);
        return;
    }
    if ((type & TYPE_LGP_GRID) != 0)
        drawLgpGrid(dynamic_cast<CKLGPGrid*>(element), dc, palette, t, clip);
}

void CKView::drawPath(CKPath* path, CDC* dc, CKColorPalette* palette, CKTransformer* t, int flags, bool selected)
{
    CKObList* segments = path->getSegmentList();
    if (flags != 3) {
        const bool closed = path->isClosed();
        // Bit 1 of flags asks for closed paths and bit 2 for open ones; 3 draws both and needs no
        // test.
        if ((closed && (flags & 1) == 0) || (!closed && (flags & 2) == 0))
            return;
    }
    CKTransformer combined;
    CKTransformer* use = CKTransformer::getCombinedTransformer(path->getTransformer(), t, combined);
    dc->SetBkMode(TRANSPARENT);
    const bool hasSegments = segments != nullptr && !segments->IsEmpty();
    const bool asSelected = selected && hasSegments;
    CPen yellow;
    CPen* solid = nullptr;
    CPen* dotted = nullptr;
    const int layer = path->getColorIndex();
    // Three cases for the pen: a selected path uses yellow and is drawn without asking whether its
    // layer is displayed; with a palette the layer's pen is used, and a hidden layer or missing
    // pen draws nothing; without a palette the pen already in the device context stays.
    // drawEngraveArea relies on the last case when it collects outlines.
    if (asSelected) {
        yellow.CreatePen(PS_SOLID, 0, kYellow);
        dc->SelectObject(&yellow);
    } else if (palette != nullptr) {
        if (!palette->isLayerDisplayed(layer))
            return;
        solid = layer >= 0 ? palette->getPen(layer, false) : nullptr;
        if (solid == nullptr)
            return;
        dc->SelectObject(solid);
        dotted = palette->getPen(layer, true);
    }
    // Selected paths are drawn in yellow throughout, without the dotted pen.
    outline_paint::drawSegments(path, dc, use, solid, asSelected ? nullptr : dotted);
    const CPoint start = pixel(mapped(path->getStartPt(), use));
    if (!asSelected)
        return;
    // Without settings, both the start box and the direction arrow are shown.
    if (m_pSetting == nullptr || m_pSetting->m_iDispyStartPt != 0) {
        const POINT box[] = {{start.x - 3, start.y - 3}, {start.x + 3, start.y - 3}, {start.x + 3, start.y + 3},
                             {start.x - 3, start.y + 3}, {start.x - 3, start.y - 3}};
        dc->Polyline(box, 5);
    }
    if (m_pSetting == nullptr || m_pSetting->m_iDispyDicrt != 0)
        drawDirectionArrow(path, dc, use);
}

// Marks the direction of travel on the first segment of the path. Each case finds a tip in pixels
// and a vector pointing back against the travel; the common part at the end draws the two barbs.
void CKView::drawDirectionArrow(CKPath* path, CDC* dc, CKTransformer* t)
{
    CKObList* segments = path->getSegmentList();
    if (segments == nullptr || segments->IsEmpty())
        return;
    auto* segment = static_cast<CKSegment*>(segments->GetHead());
    const CKPoint start = mapped(path->getStartPt(), t);
    CKPoint tip, back;
    switch (segment->getSegmentType()) {
    case CKSegment::SEG_LINE: {
        const CKPoint end = mapped(segment->getEndPt(), t);
        // The tip is the middle of the line, and the backward vector runs from there to the start.
        tip = CKPoint((start.x + end.x) / 2.0, (start.y + end.y) / 2.0);
        back = CKPoint(start.x - tip.x, start.y - tip.y);
        break;
    }
    case CKSegment::SEG_ARC: {
        auto* arc = static_cast<CKArcTo*>(segment);
        const double sense = arc->getCounterClockwise() ? 1.0 : -1.0;
        // Half the sweep is added in the direction of rotation. A counter-clockwise arc from angle
        // 0 with a sweep of pi has its middle at pi / 2; a clockwise one at -pi / 2.
        const double middle = arc->getStartAngle() + sense * arc->getSweepingAngle() / 2.0;
        const CKPoint centre = arc->getCenter();
        const double r = arc->getRadius();
        const CKPoint m(centre.x + r * std::cos(middle), centre.y + r * std::sin(middle));
        // Against the sense of rotation, a short way along the tangent.
        const double d = std::max(r, 1e-9) * 1e-3;
        // Counter-clockwise travel at this angle goes along (-sin, cos), so the point behind lies
        // the opposite way. Both points are mapped before subtracting, so the arrow stays right
        // under a mirroring or uneven scaling.
        const CKPoint behind(m.x + sense * d * std::sin(middle), m.y - sense * d * std::cos(middle));
        tip = mapped(m, t);
        const CKPoint behindPx = mapped(behind, t);
        back = CKPoint(behindPx.x - tip.x, behindPx.y - tip.y);
        break;
    }
    case CKSegment::SEG_CURVE: {
        auto* curve = static_cast<CKCurveTo*>(segment);
        bezierArrow(start, mapped(curve->getControlPt1(), t), mapped(curve->getControlPt2(), t),
                    mapped(curve->getEndPt(), t), tip, back);
        break;
    }
    case CKSegment::SEG_SPLINE: {
        auto* spline = dynamic_cast<CKSplineTo*>(segment);
        // The pieces are built with the transformer already applied, so their points go to
        // bezierArrow unmapped. The returned path belongs to this method, which deletes it on
        // every way out.
        CKPath* pieces = spline != nullptr ? spline->interpolatePath(t) : nullptr;
        if (pieces == nullptr || pieces->getSegmentList() == nullptr || pieces->getSegmentList()->IsEmpty()) {
            delete pieces;
            return;
        }
        CKObList* list = pieces->getSegmentList();
        // Picks the middle piece, the third of five for example. from follows the end of the
        // preceding piece, because a segment stores no start point of its own.
        const int index = static_cast<int>(list->GetCount()) / 2;
        CKPoint from = pieces->getStartPt();
        CKCurveTo* curve = nullptr;
        int i = 0;
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr; ++i) {
            auto* piece = static_cast<CKSegment*>(list->GetNext(pos));
            if (i == index) {
                curve = dynamic_cast<CKCurveTo*>(piece);
                break;
            }
            from = piece->getEndPt();
        }
        if (curve != nullptr)
            bezierArrow(from, curve->getControlPt1(), curve->getControlPt2(), curve->getEndPt(), tip, back);
        // The points have been copied into tip and back by now. After this line curve is compared
        // with null but no longer dereferenced.
        delete pieces;
        if (curve == nullptr)
            return;
        break;
    }
    default:
        return;
    }
    const double length = std::hypot(back.x, back.y);
    // A segment of no length has no direction and gets no arrow. The negated test also catches a
    // length that is not a number.
    if (!(length > 0.0))
        return;
    const double bx = back.x / length, by = back.y / length;
    const double c = std::cos(kPi / 6.0), s = std::sin(kPi / 6.0);
    const CPoint tipPx = pixel(tip);
    // The barbs are the backward unit vector turned by 30 degrees to either side and made 10
    // pixels long. For a backward vector of (1, 0) they end about 8.66 pixels right of the tip, 5
    // above and 5 below it.
    const CKPoint barb1(tip.x + 10.0 * (bx * c - by * s), tip.y + 10.0 * (bx * s + by * c));
    const CKPoint barb2(tip.x + 10.0 * (bx * c + by * s), tip.y + 10.0 * (-bx * s + by * c));
    dc->MoveTo(pixel(barb1));
    dc->LineTo(tipPx);
    dc->MoveTo(pixel(barb2));
    dc->LineTo(tipPx);
}

// Draws an engraving area as filled shapes, preceded by an optional dotted frame that shows how
// far the head runs past the area while it speeds up or slows down.
void CKView::drawEngraveArea(CKElement* element, CDC* dc, CKTransformer* t, const CKRect* /*clip*/)
{
    auto* area = dynamic_cast<CKEngraveArea*>(element);
    if (area == nullptr || m_pDoc == nullptr)
        return;
    CKEngravingPalette* engraving = m_pDoc->getEngravingPalette();
    const int index = area->getColorIndex();
    if (engraving == nullptr || index >= engraving->getCount())
        return;
    CKEngraveSetting* setting = engraving->getEngraveSetting(index);
    const COLORREF layerColor = engraving->getColor(index);
    const int saved = dc->SaveDC();
    if (m_pSetting != nullptr && m_pSetting->m_iDispyAccelExten != 0) {
        CKDevice* device = m_pSetting->getCurrentDevice();
        const bool vertical = setting->m_bVertEngrave != 0;
        double margin = 0.0;
        if (device != nullptr && device->isRdController() && device->getRDMotionPara() != nullptr) {
            const CKRDMotionPara* rd = device->getRDMotionPara();
            const double accel = vertical ? rd->m_dEngraveAccelerationY : rd->m_dEngraveAcceleration;
            const double speed = setting->m_dWorkSpeedS;
            // The distance needed to reach a speed v at an acceleration a is v * v / (2 * a). A
            // speed of 500 with 10000 gives 12.5. An acceleration of 0 or less gives no margin
            // instead of a division by zero.
            margin = accel > 0.0 ? speed * speed / (2.0 * accel) : 0.0;
        } else if (device != nullptr && device->getMotionPara() != nullptr) {
            margin = vertical ? device->getMotionPara()->m_dEngraveOvershootY
                              : device->getMotionPara()->m_dEngraveOvershootX;
        }
        CKRect box = area->getBBox();
        const bool oneWay = setting->m_bOneDirectionEngrave != 0;
        // The margin lies along the engraving direction: above and below for vertical engraving,
        // left and right otherwise. One-way engraving extends the frame on the top or left side
        // alone. It is added before mapping, so it scales with the zoom.
        if (vertical) {
            box.top -= margin;
            if (!oneWay)
                box.bottom += margin;
        } else {
            box.left -= margin;
            if (!oneWay)
                box.right += margin;
        }
        if (t != nullptr)
            t->transform(box);
        const CRect r = static_cast<CRect>(box);
        CPen white(PS_DOT, 1, 0xFFFFFF);
        dc->SelectObject(&white);
        dc->SetBkColor(0);
        dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(&r);
        CString label;
        label.Format(L"%.1f", margin);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
        dc->SelectObject(m_hHorzRulerFont);
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        dc->TextOut(r.right, r.bottom, label);
    }
    CKTransformer combined;
    CKTransformer* use = CKTransformer::getCombinedTransformer(area->getTransformer(), t, combined);
    CKPath* outline = area->getClipPath();
    // Decides which part shows the layer colour. Normally the outline gets it and the children are
    // grey on top; with m_femaleEngraving the colours are swapped. Without an outline the children
    // are all there is, so they take the layer colour.
    const bool inverted = setting->m_femaleEngraving != 0 || outline == nullptr;
    const COLORREF outlineColor = inverted ? kAreaGrey : layerColor;
    const COLORREF childColor = inverted ? layerColor : kAreaGrey;
    // With alternate filling, an outline inside another one is left open as a hole, so the ground
    // shows through.
    dc->SetPolyFillMode(ALTERNATE);
    dc->SetROP2(R2_COPYPEN);
    dc->SelectStockObject(NULL_PEN);
    if (outline != nullptr) {
        CBrush brush(outlineColor);
        dc->SelectObject(&brush);
        dc->BeginPath();
        // Between BeginPath and EndPath the lines are collected instead of drawn. The palette is
        // null so that no layer is hidden and no pen chosen, and the clip is null because a
        // skipped outline would change which regions count as inside.
        drawElement(outline, dc, nullptr, use, 3, nullptr, false);
        dc->EndPath();
        dc->FillPath();
    }
    if (CKObList* children = area->getChildElementList()) {
        CBrush brush(childColor);
        dc->SelectObject(&brush);
        // The children go into one common path, so that the alternate rule applies across them: a
        // child inside another cuts a hole. They are filled after the outline, which would
        // otherwise cover them.
        dc->BeginPath();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            drawElement(static_cast<CKElement*>(children->GetNext(pos)), dc, nullptr, use, 3, nullptr, false);
        dc->EndPath();
        dc->FillPath();
    }
    dc->RestoreDC(saved);
}

// ------------------------------------------------------ selection marks

void CKView::drawSelectionMarks(CDC* dc, const CRect& box, bool single)
{
    if (dc == nullptr)
        return;
    // The ordering mode shows nine plain squares, the middle included, in place of the resize and
    // turning handles.
    if (isMode(MODE_ORDER)) {
        const int saved = dc->SaveDC();
        const int l = box.left, t = box.top, r = box.right, b = box.bottom;
        const int cx = (l + r) / 2, cy = (t + b) / 2;
        for (int x : {l, cx, r})
            for (int y : {t, cy, b})
                dc->FillSolidRect(x - 2, y - 2, 4, 4, m_selColor);
        dc->RestoreDC(saved);
        return;
    }
    // The turning centre is kept in document coordinates and mapped here, as drawHandleMarks works
    // purely in pixels.
    drawHandleMarks(dc, box, m_bRotateHandles, pixel(mapped(m_ptCentre, &m_transformer)), m_selColor, single);
}

// Draws either the turning and shear handles with the turning centre, or the eight resize squares
// with a sign in the middle. It takes everything as arguments, and single matters only when rotate
// is false.
void CKView::drawHandleMarks(CDC* dc, const CRect& box, bool rotate, const CPoint& centre, COLORREF colour,
                             bool single)
{
    if (dc == nullptr)
        return;
    const int saved = dc->SaveDC();
    CPen pen(PS_SOLID, 1, colour);
    dc->SelectObject(&pen);
    const int l = box.left, t = box.top, r = box.right, b = box.bottom;
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    auto square = [&](int x, int y) { dc->FillSolidRect(x - 2, y - 2, 4, 4, colour); };
    auto line = [&](int x1, int y1, int x2, int y2) {
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
    };
    if (rotate) {
        dc->SelectStockObject(NULL_BRUSH);
        // Turning handles: a quarter arc round each corner, its ends marked
        // by short strokes.
        const int corners[4][4] = {{l, t, -1, -1}, {r, t, 1, -1}, {r, b, 1, 1}, {l, b, -1, 1}};
        for (const auto& c : corners) {
            const int x = c[0], y = c[1], sx = c[2], sy = c[3];
            dc->MoveTo(x + sx * 5, y);
            dc->ArcTo(x - 5, y - 5, x + 5, y + 5, x + sx * 5, y, x, y + sy * 5);
            line(x + sx * 5, y, x + sx * 5 + sx * 3, y - sy * 3);
            line(x, y + sy * 5, x - sx * 3, y + sy * 5 + sy * 3);
        }
        // Shear strokes outside the middle of each edge.
        line(cx - 5, t - 5, cx + 5, t - 5);
        line(cx - 5, b + 5, cx + 5, b + 5);
        line(l - 5, cy - 5, l - 5, cy + 5);
        line(r + 5, cy - 5, r + 5, cy + 5);
        dc->Ellipse(centre.x - 5, centre.y - 5, centre.x + 5, centre.y + 5);
        line(centre.x - 8, centre.y, centre.x + 8, centre.y);
        line(centre.x, centre.y - 8, centre.x, centre.y + 8);
    } else {
        for (int x : {l, cx, r})
            for (int y : {t, cy, b})
                if (x != cx || y != cy)
                    square(x, y);
        if (single) {
            const POINT front[] = {{cx - 9, cy - 9}, {cx + 3, cy - 9}, {cx + 3, cy + 3}, {cx - 9, cy + 3}, {cx - 9, cy - 9}};
            dc->Polyline(front, 5);
            // The second square is left open where the first one covers it, so the first appears
            // to lie in front.
            const POINT behind[] = {{cx + 3, cy - 3}, {cx + 9, cy - 3}, {cx + 9, cy + 9}, {cx - 3, cy + 9}, {cx - 3, cy + 3}};
            dc->Polyline(behind, 5);
        } else {
            line(cx - 5, cy - 5, cx + 5, cy + 5);
            line(cx + 5, cy - 5, cx - 5, cy + 5);
        }
    }
    dc->RestoreDC(saved);
}

// Writes each child's place in the list at the middle of its box. t must map the group's inner
// coordinates to pixels, since the boxes of the children are taken in those.
void CKView::drawOrdinals(CDC* dc, CKElement* group, CKTransformer* t)
{
    auto* compound = dynamic_cast<CKCompound*>(group);
    if (dc == nullptr || compound == nullptr || compound->getChildElementList() == nullptr)
        return;
    const int saved = dc->SaveDC();
    dc->SelectObject(m_hHorzRulerFont);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SetBkColor(kOrdinalGrey);
    CKObList* children = compound->getChildElementList();
    // Two passes: first the grey grounds of the selected children's
    // numbers, then every number over them. Drawn in one pass, a selected
    // child's ground would cover the numbers of the children before it
    // whose centres lie close to its own.
    for (const bool grounds : {true, false}) {
        dc->SetBkMode(grounds ? OPAQUE : TRANSPARENT);
        // For the grounds, text and background have the same grey, so drawing the number leaves a
        // plain rectangle of exactly the size the white number needs in the second pass.
        dc->SetTextColor(grounds ? kOrdinalGrey : 0xFFFFFF);
        int number = 0;
        // The counter advances in the loop header, so skipped children still use up their number.
        // Both passes therefore agree, and a number equals the list position, starting at 0, which
        // enterOrdinalCommand takes as input.
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr; ++number) {
            auto* child = static_cast<CKElement*>(children->GetNext(pos));
            if (child == nullptr || (grounds && (m_pDoc == nullptr || !m_pDoc->isSelected(child))))
                continue;
            CKRect box = child->getBBox();
            if (t != nullptr)
                t->transform(box);
            CString text;
            text.Format(L"%d", number);
            // The text starts 3.5 pixels left of and above the middle of the box, which roughly
            // centres a single digit; longer numbers extend to the right.
            dc->TextOut(toPixel((box.left + box.right) / 2.0 - 3.5), toPixel((box.top + box.bottom) / 2.0 - 3.5),
                        text);
        }
    }
    dc->RestoreDC(saved);
}
