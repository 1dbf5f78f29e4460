// CKView: picking by click and rubber band, the selection handles that move,
// scale, rotate and skew, Select All, Locate Node and the keys.
#include <cmath>
#include <memory>

#include "orvex/document/document.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/transform_operations.h"
#include "orvex/res/command_ids.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_host.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

namespace {

// Commands of this part of the view.

bool isCorner(int handle)
{
    // Handle codes are single bits, row by row over the box: 1, 2, 4 along the top, 8 and 32 at
    // the sides, 64, 128, 256 along the bottom.
    return handle == 1 || handle == 4 || handle == 64 || handle == 256;
}

// The middles of the four edges; they scale along one axis or, with the rotate handles shown,
// skew.
bool isMiddle(int handle)
{
    return handle == 2 || handle == 8 || handle == 32 || handle == 128;
}

double distance(const CKPoint& a, double x, double y)
{
    return std::hypot(a.x - x, a.y - y);
}

}  // namespace

// Undoes only scale and offset, so it relies on a view transformer without rotation or skew. With
// xx = 2 and x0 = 10, pixel 30 becomes 10. At zoom 0 the pixel position comes back unchanged.
CKPoint CKView::toDoc(const CPoint& p) const
{
    CKPoint d(p.x, p.y);
    const double z = m_transformer.xx;
    if (z != 0.0)
        d = CKPoint((p.x - m_transformer.x0) / z, (p.y - m_transformer.y0) / m_transformer.yy);
    return d;
}

// For distances, not positions: the view's offset plays no part here.
double CKView::toDocLength(double pixels) const
{
    const double z = getZoom();
    return z != 0.0 ? pixels / z : pixels;
}

// The box is in unrounded pixels. Without a selection it is a default CKRect, which handleOutline
// and hitTestHandles screen with isValid().
CKRect CKView::selectionPixelBox()
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return CKRect();
    CKRect box = m_pDoc->getSelectionBBox();
    m_transformer.transform(box);
    return box;
}

// ---------------------------------------------------------------- handles

int CKView::hitTestHandles(const CKPoint& p, const CKRect& b) const
{
    if (!b.isValid())
        return HANDLE_NONE;
    CKPoint centre((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0);
    // The rotation centre is kept in document units, while p and b are pixels, so a copy is
    // transformed before the test.
    if (m_bRotateHandles) {
        centre = m_ptCentre;
        m_transformer.transform(centre);
    }
    return hitTestHandleBox(p, b, centre);
}

// The centre is tested first and with the wider reach, so it wins on small boxes: in a box 20
// pixels high the top middle lies 10 pixels from the centre, and a press on it returns
// HANDLE_CENTRE. Edge middles come before corners for the same kind of overlap.
int CKView::hitTestHandleBox(const CKPoint& p, const CKRect& b, const CKPoint& centre)
{
    if (!b.isValid())
        return HANDLE_NONE;
    if (distance(centre, p.x, p.y) < 12.0)
        return HANDLE_CENTRE;
    const double mx = (b.left + b.right) / 2.0, my = (b.top + b.bottom) / 2.0;
    const struct {
        double x, y;
        int code;
    } handles[] = {{mx, b.top, 2},       {b.left, my, 8},     {b.right, my, 32},      {mx, b.bottom, 128},
                   {b.left, b.top, 1},   {b.right, b.top, 4}, {b.left, b.bottom, 64}, {b.right, b.bottom, 256}};
    for (const auto& h : handles)
        if (std::hypot(h.x - p.x, h.y - p.y) < 6.0)
            return h.code;
    return HANDLE_NONE;
}

// Puts the rotation centre back in the middle of the selection, dropping a centre the user has
// dragged elsewhere. It does nothing while the scale handles are shown.
void CKView::updateRotationCentre()
{
    if (!m_bRotateHandles || m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    const CKRect box = m_pDoc->getSelectionBBox();
    m_ptCentre = CKPoint((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
}

// -------------------------------------------------------------- selection

void CKView::selectAt(UINT flags, int x, int y, int mask)
{
    if (m_pDoc == nullptr)
        return;
    const int ddx = m_ptLast.x - m_ptAnchor.x, ddy = m_ptLast.y - m_ptAnchor.y;
    // Up to 3 pixels of travel still counts as a click: (2, 2) gives 8 and is a click, (3, 1)
    // gives 10 and is a rubber band.
    const bool click = ddx * ddx + ddy * ddy <= 9;
    CKRect band(CKPoint(m_ptAnchor.x, m_ptAnchor.y), CKPoint(m_ptLast.x, m_ptLast.y));
    // A click has almost no area, so it gets 6 pixels of reach on each side.
    if (click)
        band.inflateRect(6.0, 6.0);
    const CKRect mmBand(toDoc(CPoint(static_cast<int>(band.left), static_cast<int>(band.top))),
                        toDoc(CPoint(static_cast<int>(band.right), static_cast<int>(band.bottom))));
    const bool adding = (flags & MK_SHIFT) != 0;
    const bool wholeBox = !click && (flags & MK_CONTROL) == 0;

    if (isMode(MODE_ORDER)) {
        // While ordering, only children of the order group can be picked, and the mode stays as it
        // is so that clickSortStep can follow below.
        if (auto* group = dynamic_cast<CKCompound*>(m_pOrderGroup)) {
            CKTransformer out;
            CKTransformer* parent = group->getCombinedParentTransformer(out);
            m_pDoc->selectByRect(group, parent, mmBand, adding, click, wholeBox, mask);
        }
    } else {
        CKRect grown = selectionPixelBox();
        grown.inflateRect(6.0, 6.0);
        const bool inside = grown.isValid() && x > grown.left && x < grown.right && y > grown.top && y < grown.bottom;
        if (m_pDoc->getSelectCount() > 0 && !adding && inside) {
            // A click on the selection switches between the handle sets;
            // bitmaps and light-guide-plate elements only scale.
            if (m_pDoc->selectionHasType(element_types::TYPE_LGP_KINDS | element_types::TYPE_SKIPPED |
                                         element_types::TYPE_BITMAP))
                m_bRotateHandles = false;
            else
                m_bRotateHandles = !m_bRotateHandles;
        } else {
            m_pDoc->selectByRect(m_pDoc->findRootCompound(), nullptr, mmBand, adding, click, wholeBox, mask);
            m_bRotateHandles = false;
        }
        // Must come after m_bRotateHandles has its new value, since updateRotationCentre returns
        // at once when that is false.
        updateRotationCentre();
        setMode(MODE_SELECT);
    }
    if (isMode(MODE_ORDER) && m_bClickSorting)
        clickSortStep();
    m_bXorShown = false;
    invalidate(true);
}

// ------------------------------------------------------------ handle drag

void CKView::xorQuad(CDC* dc, const POINT quad[4])
{
    if (dc == nullptr)
        return;
    const POINT closed[5] = {quad[0], quad[1], quad[2], quad[3], quad[0]};
    // R2_NOT inverts the pixels under the line, so drawing the same quad a second time restores
    // them; dragHandle erases its old outline that way.
    const int oldRop = dc->SetROP2(R2_NOT);
    CPen* oldPen = dc->SelectObject(&m_dragPen);
    dc->Polyline(closed, 5);
    dc->SelectObject(oldPen);
    dc->SetROP2(oldRop);
}

// Works out, in pixels, the outline the selection would take if the button were released at
// cursor. It also has side effects: Shift may change cursor, a corner drag moves m_ptAnchor, and
// scaling records m_ptDragged for applyMoveScale. It returns false, with quad not filled, for an
// invalid box or an unknown handle.
bool CKView::handleOutline(UINT flags, CPoint& cursor, POINT quad[4])
{
    const CKRect b = selectionPixelBox();
    if (!b.isValid())
        return false;
    double l = b.left, t = b.top, r = b.right, bt = b.bottom;
    // Corners go in drawing order: top left, top right, bottom right, bottom left for an upright
    // box. xorQuad joins them in this order, so swapping two would cross the lines.
    auto setQuad = [quad](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
        const double v[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
        for (int i = 0; i < 4; ++i)
            quad[i] = POINT{static_cast<LONG>(std::lround(v[2 * i])), static_cast<LONG>(std::lround(v[2 * i + 1]))};
    };
    if (!m_bRotateHandles) {
        if (m_nHandle == HANDLE_CENTRE) {
            if ((flags & MK_SHIFT) != 0) {
                const int dx = cursor.x - m_ptAnchor.x, dy = cursor.y - m_ptAnchor.y;
                // Shift keeps the longer direction: 40 across and 15 down becomes 40 and 0. Equal
                // distances keep the horizontal move, the same rule as in applyMoveScale, so
                // outline and result agree.
                if (std::abs(dy) > std::abs(dx))
                    cursor.x = m_ptAnchor.x;
                else
                    cursor.y = m_ptAnchor.y;
            }
            const double dx = cursor.x - m_ptAnchor.x, dy = cursor.y - m_ptAnchor.y;
            setQuad(l + dx, t + dy, r + dx, t + dy, r + dx, bt + dy, l + dx, bt + dy);
            return true;
        }
        double cx = cursor.x, cy = cursor.y;
        if (isCorner(m_nHandle)) {
            // The fixed opposite corner becomes the anchor; the dragged one
            // keeps the box's aspect ratio.
            const double fx = (m_nHandle == 1 || m_nHandle == 64) ? r : l;
            const double fy = (m_nHandle == 1 || m_nHandle == 4) ? bt : t;
            // Overwriting the press point is harmless for a corner, because applyMoveScale takes
            // the scale from the release point and the box instead.
            m_ptAnchor = CPoint(static_cast<int>(std::lround(fx)), static_cast<int>(std::lround(fy)));
            const CKPoint d = keepAspect(b, m_nHandle, CKPoint(cx, cy));
            // keepAspect returns how far the dragged corner moves, so its old position is added to
            // get the new one.
            cx = (fx == l ? r : l) + d.x;
            cy = (fy == t ? bt : t) + d.y;
            setQuad(fx, fy, cx, fy, cx, cy, fx, cy);
        } else {
            // Only the dragged edge follows the cursor; the cursor's movement along that edge is
            // ignored.
            if (m_nHandle == 2) t = cy;
            if (m_nHandle == 128) bt = cy;
            if (m_nHandle == 8) l = cx;
            if (m_nHandle == 32) r = cx;
            setQuad(l, t, r, t, r, bt, l, bt);
        }
        // An edge drag is later applied from this point. Both coordinates are stored, but
        // scaleFromHandle uses only the one belonging to the handle's axis.
        m_ptDragged = CPoint(static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy)));
        return true;
    }
    if (isCorner(m_nHandle)) {
        CKPoint c = m_ptCentre;
        m_transformer.transform(c);
        const double a = angleAbout(c, CKPoint(m_ptAnchor.x, m_ptAnchor.y), CKPoint(cursor.x, cursor.y));
        const double cs = std::cos(a), sn = std::sin(a);
        // Turns a point about c. With a quarter turn and c at (100, 100), (150, 100) goes to (100,
        // 150), which is clockwise on screen because y grows downwards.
        auto turn = [&](double x, double y, POINT& out) {
            out = POINT{static_cast<LONG>(std::lround(c.x + cs * (x - c.x) - sn * (y - c.y))),
                        static_cast<LONG>(std::lround(c.y + sn * (x - c.x) + cs * (y - c.y)))};
        };
        turn(l, t, quad[0]);
        turn(r, t, quad[1]);
        turn(r, bt, quad[2]);
        turn(l, bt, quad[3]);
        return true;
    }
    if (isMiddle(m_nHandle)) {
        // The skew outline is drawn 2 pixels outside the box. Then the dragged edge slides along
        // itself while the opposite edge stays: handle 2 with dx = 30 shifts both top corners by
        // 30.
        l -= 2;
        t -= 2;
        r += 2;
        bt += 2;
        const double dx = cursor.x - m_ptAnchor.x, dy = cursor.y - m_ptAnchor.y;
        switch (m_nHandle) {
        case 2: setQuad(l + dx, t, r + dx, t, r, bt, l, bt); break;
        case 128: setQuad(l, t, r, t, r + dx, bt, l + dx, bt); break;
        case 8: setQuad(l, t + dy, r, t, r, bt, l, bt + dy); break;
        default: setQuad(l, t, r, t + dy, r, bt + dy, l, bt); break;
        }
        return true;
    }
    return false;
}

void CKView::dragHandle(UINT flags, int x, int y, bool autoScroll)
{
    if (!m_bRubberBand || m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    CPoint cursor(x, y);
    POINT quad[4];
    CDC* dc = GetDC();
    if (handleOutline(flags, cursor, quad)) {
        // The old outline has to be inverted away with exactly the points it was drawn with, hence
        // m_lastQuad. On the first move of a drag there is none to erase.
        if (m_bHandleOutlineShown)
            xorQuad(dc, m_lastQuad);
        xorQuad(dc, quad);
        for (int i = 0; i < 4; ++i)
            m_lastQuad[i] = quad[i];
        m_bHandleOutlineShown = true;
    }
    ReleaseDC(dc);
    if (autoScroll)
        startAutoScroll(CPoint(x, y));
    // Stores the cursor as handleOutline left it, with the Shift lock applied, whereas auto-scroll
    // above gets the real mouse position.
    m_ptLast = cursor;
    m_bXorShown = true;
}

// Ends a handle drag by turning press and release into one transform. The handle set chosen by
// selectAt decides between rotate or skew and move or scale.
void CKView::applyHandleDrag(UINT flags, int x, int y)
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    if (m_bRotateHandles)
        applyRotateSkew(m_ptAnchor, CPoint(x, y));
    else
        applyMoveScale(flags, m_ptAnchor, CPoint(x, y));
    setMode(MODE_SELECT);
    updateAndRedraw();
}

namespace {

// Runs one transform of the selection as one undo step; a transformer that
// cannot be undone (a scale to nothing) changes nothing.
void transformSelection(CKDoc* doc, IKOperationView* view, const CKTransformer& t)
{
    std::unique_ptr<CKOpTransformElements> op;
    try {
        op = std::make_unique<CKOpTransformElements>(doc, view, doc->getSelectList(), t);
    } catch (...) {
        return;
    }
    // Ownership passes to the document here; a constructor that threw has already returned above,
    // so no empty undo step is left behind.
    doc->executeOperation(op.release());
}

}  // namespace

// Applies a move or a scale in document units. The centre handle moves by the distance from press
// to release, a corner scales to the release point, and an edge uses m_ptDragged as last recorded
// by handleOutline.
void CKView::applyMoveScale(UINT flags, const CPoint& press, const CPoint& releaseIn)
{
    const CKRect box = m_pDoc->getSelectionBBox();
    CPoint release = releaseIn;
    if (m_nHandle == HANDLE_CENTRE) {
        if ((flags & MK_SHIFT) != 0) {
            const float ax = static_cast<float>(std::abs(release.x - press.x));
            const float ay = static_cast<float>(std::abs(release.y - press.y));
            if (ax < ay)
                release.x = press.x;
            else
                release.y = press.y;
        }
        double dx = toDocLength(release.x - press.x), dy = toDocLength(release.y - press.y);
        // Snapping happens only on release; the drag outline follows the cursor without it.
        if (m_pSetting != nullptr && m_pSetting->m_iSnapToGrid == 1)
            snapMove(box, dx, dy);
        transformSelection(m_pDoc, this, CKTransformer(1.0, 0.0, dx, 0.0, 1.0, dy));
        return;
    }
    CKPoint d(0.0, 0.0);
    // keepAspect needs box and point in the same units: document units here, pixels in
    // handleOutline.
    if (isCorner(m_nHandle))
        d = keepAspect(box, m_nHandle, toDoc(release));
    else if (isMiddle(m_nHandle))
        d = CKPoint(toDocLength(m_ptDragged.x - press.x), toDocLength(m_ptDragged.y - press.y));
    else
        return;
    transformSelection(m_pDoc, this, scaleFromHandle(box, m_nHandle, d.x, d.y));
}

// Adjusts the move so that one corner of the box, chosen by the snap mode, lands on a grid point.
// An unknown mode leaves the move as it was.
void CKView::snapMove(const CKRect& box, double& dx, double& dy) const
{
    double cx, cy;
    switch (m_pSetting->m_iSnapMode) {
    case 0: cx = box.left; cy = box.top; break;
    case 1: cx = box.right; cy = box.top; break;
    case 2: cx = box.left; cy = box.bottom; break;
    case 3: cx = box.right; cy = box.bottom; break;
    default: return;
    }
    // For example, left edge 3, move 4 and spacing 5: 7 snaps to 5, so dx becomes 2.
    dx = snapToGrid(cx + dx, m_pSetting->m_iGridSpaceX) - cx;
    dy = snapToGrid(cy + dy, m_pSetting->m_iGridSpaceY) - cy;
}

double CKView::snapToGrid(double value, int spacing)
{
    // A spacing of 0 or below has no grid to snap to.
    if (spacing <= 0)
        return value;
    const double q = value / spacing;
    // Rounds to the nearest grid line, halves away from zero: with a spacing of 5, 7.5 goes to 10
    // and -7.5 to -10.
    const double n = std::trunc(q >= 0.0 ? q + 0.5 : q - 0.5);
    return n * spacing;
}

// Returns the movement of the dragged corner that keeps the width to height ratio, with the
// opposite corner (fx, fy) fixed. Box (0, 0) to (20, 10), handle 256 and p = (30, 12): k is 2, the
// width asks for a height of 15 but only 12 is given, so the width drops to 24 and the result is
// (4, 2).
CKPoint CKView::keepAspect(const CKRect& box, int handle, const CKPoint& p)
{
    const double fx = (handle == 1 || handle == 64) ? box.right : box.left;
    const double fy = (handle == 1 || handle == 4) ? box.bottom : box.top;
    const double dragX = (handle == 1 || handle == 64) ? box.left : box.right;
    const double dragY = (handle == 1 || handle == 4) ? box.top : box.bottom;
    const double w = box.width(), h = box.height();
    const bool flat = std::fabs(h) < 1e-8;
    const double k = flat ? 0.0 : w / h;
    double ex = p.x - fx, ey = p.y - fy;
    if (flat) {
        // A box without height has no aspect to keep: the width follows.
        ey = 0.0;
    } else if (k == 0.0) {
        // A box without width: only the height follows, and the division by k below is avoided.
        ex = 0.0;
    } else {
        const double hh = std::fabs(ex / k);
        if (std::fabs(ey) < hh)
            ex = std::copysign(std::fabs(k * ey), ex);
        else
            ey = std::copysign(hh, ey);
    }
    return CKPoint(fx + ex - dragX, fy + ey - dragY);
}

// Builds the scale that moves the dragged edges by dx and dy and leaves the opposite edges in
// place. Left and top edges grow the box when they move in the negative direction, so their sign
// is reversed.
CKTransformer CKView::scaleFromHandle(const CKRect& box, int handle, double dx, double dy)
{
    const double l = box.left, t = box.top, r = box.right, b = box.bottom;
    const double w = r - l, h = b - t;
    double sx = 1.0, tx = 0.0, sy = 1.0, ty = 0.0;
    // An axis of zero extent cannot be scaled: its factor stays 1.
    const bool left = handle == 1 || handle == 8 || handle == 64;
    const bool right = handle == 4 || handle == 32 || handle == 256;
    const bool top = handle == 1 || handle == 2 || handle == 4;
    const bool bottom = handle == 64 || handle == 128 || handle == 256;
    if ((left || right) && w != 0.0) {
        sx = left ? (w - dx) / w : (w + dx) / w;
        // The offset cancels the scale at the fixed edge. With l = 10, r = 30, a right handle and
        // dx = 10, sx is 1.5 and tx is -5: 10 stays at 10 and 30 goes to 40.
        tx = left ? r - r * sx : l - l * sx;
    }
    if ((top || bottom) && h != 0.0) {
        sy = top ? (h - dy) / h : (h + dy) / h;
        ty = top ? b - b * sy : t - t * sy;
    }
    return CKTransformer(sx, 0.0, tx, 0.0, sy, ty);
}

// Builds a skew that slides the dragged edge and holds the opposite one. Handles 2 and 128 use
// only dx, 8 and 32 only dy. A box with no extent across the skew gives the identity, as the
// division is skipped.
CKTransformer CKView::skewFromHandle(const CKRect& box, int handle, double dx, double dy)
{
    const double l = box.left, t = box.top, r = box.right, b = box.bottom;
    double xy = 0.0, x0 = 0.0, yx = 0.0, y0 = 0.0;
    const double h = b - t, w = r - l;
    switch (handle) {
    case 2:
        if (h != 0.0) {
            // With t = 0, b = 10 and dx = 5, xy is -0.5 and x0 is 5: the top edge moves by 5 and
            // the bottom edge by -5 + 5 = 0.
            xy = -dx / h;
            x0 = -b * xy;
        }
        break;
    case 128:
        if (h != 0.0) {
            xy = dx / h;
            x0 = -t * xy;
        }
        break;
    case 8:
        if (w != 0.0) {
            yx = -dy / w;
            y0 = -r * yx;
        }
        break;
    case 32:
        if (w != 0.0) {
            yx = dy / w;
            y0 = -l * yx;
        }
        break;
    default:
        break;
    }
    return CKTransformer(1.0, xy, x0, yx, 1.0, y0);
}

// The difference may be off by a whole turn, depending on how the two angles fall; that does not
// matter, as callers use only its sine and cosine.
double CKView::angleAbout(const CKPoint& c, const CKPoint& press, const CKPoint& release)
{
    return vectorAngle(release.x - c.x, release.y - c.y) - vectorAngle(press.x - c.x, press.y - c.y);
}

CKTransformer CKView::rotationAbout(const CKPoint& centre, double a)
{
    const double cs = std::cos(a), sn = std::sin(a);
    const double cx = centre.x, cy = centre.y;
    // Rotation with an offset that keeps the centre fixed. For centre (10, 5) and a quarter turn
    // the offsets are 15 and -5, so (10, 5) maps to itself and (20, 5) to (10, 15).
    return CKTransformer(cs, -sn, cx + (sn * cy - cs * cx), sn, cs, cy - (sn * cx + cs * cy));
}

void CKView::applyRotateSkew(const CPoint& press, const CPoint& release)
{
    const CKRect box = m_pDoc->getSelectionBBox();
    if (isCorner(m_nHandle)) {
        CKPoint c = m_ptCentre;
        // The angle is measured in pixels around a transformed copy; m_ptCentre itself must stay
        // in document units for rotationAbout.
        m_transformer.transform(c);
        const double a = angleAbout(c, CKPoint(press.x, press.y), CKPoint(release.x, release.y));
        transformSelection(m_pDoc, this, rotationAbout(m_ptCentre, a));
    } else if (isMiddle(m_nHandle)) {
        const double dx = toDocLength(release.x - press.x), dy = toDocLength(release.y - press.y);
        transformSelection(m_pDoc, this, skewFromHandle(box, m_nHandle, dx, dy));
        // A skew can shift the middle of the box, so the centre is taken anew. A rotation keeps
        // it, and repeated turns share one pivot.
        updateRotationCentre();
    } else if (m_nHandle == HANDLE_CENTRE) {
        // Dragging the centre only moves the pivot: no element changes and no undo step is made.
        m_ptCentre = toDoc(release);
    }
}

// ------------------------------------------------ Select All, Locate Node

bool CKView::canSelectAll()
{
    // Needs a document whose root has at least one child, and a mode outside MODES_NO_SELECT_ALL.
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    return root != nullptr && root->getChildElementList() != nullptr && !root->getChildElementList()->IsEmpty() &&
           !isMode(MODES_NO_SELECT_ALL);
}

void CKView::onSelectAll()
{
    if (m_pDoc == nullptr)
        return;
    m_pDoc->selectAll(0xFFFF);
    invalidate(true);
    refreshAttributeBar();
}

bool CKView::canLocateNode()
{
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    return root != nullptr && root->getChildElementList() != nullptr && !root->getChildElementList()->IsEmpty() &&
           isMode(MODES_LOCATE_NODE);
}

void CKView::onLocateNode()
{
    // The command is a toggle. Entering the mode drops the mark of an earlier search, so nothing
    // is marked until the next click.
    if (isMode(MODE_LOCATE)) {
        setMode(MODE_SELECT);
    } else {
        setMode(MODE_LOCATE);
        delete m_pLocateMark;
        m_pLocateMark = nullptr;
    }
    invalidate(true);
}

void CKView::locateNodeAt(UINT /*flags*/, int x, int y)
{
    // The old mark goes first, so a search that finds nothing leaves no mark behind.
    delete m_pLocateMark;
    m_pLocateMark = nullptr;
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    if (root == nullptr)
        return;
    CKPoint* found = root->findNearestEndPoint(toDoc(CPoint(x, y)), nullptr, nullptr, nullptr, nullptr);
    if (found == nullptr)
        return;
    // The view owns the point found and deletes it at the next search or on entering the mode
    // again.
    m_pLocateMark = found;
    // Requested before the message box, whose own message loop can then paint the mark while the
    // text is still open.
    invalidate(true);
    CString text;
    text.Format(LoadString(IDS_CLOSEST_NODE), found->x, found->y);
    AfxMessageBox(text, MB_OK);
}

// ------------------------------------------------------------------- keys

void CKView::OnKeyDown(UINT key, UINT /*repeat*/, UINT /*flags*/)
{
    if ((key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) && m_pDoc != nullptr &&
        m_pDoc->getSelectCount() > 0) {
        // Three pixels at every zoom.
        const double step = toDocLength(3.0);
        const double dx = key == VK_LEFT ? -step : key == VK_RIGHT ? step : 0.0;
        const double dy = key == VK_UP ? -step : key == VK_DOWN ? step : 0.0;
        // Each key message, auto-repeat included, goes through transformSelection and is an undo
        // step of its own.
        transformSelection(m_pDoc, this, CKTransformer(1.0, 0.0, dx, 0.0, 1.0, dy));
        setMode(MODE_SELECT);
        updateAndRedraw();
    }
    if (isMode(MODE_POLY_AREA)) {
        if (key == VK_RETURN)
            finishPolyArea();
        else if (key == VK_ESCAPE)
            removeLastPolyPoint();
    }
    // The tool handler sees every key, including those already used above.
    toolKeyDown(key);
    if (key == VK_SHIFT && isMode(MODE_ZOOM) && m_pHost != nullptr)
        m_pHost->setCursor(138);
    // Escape asks a running preview to stop, whatever the mode.
    if (key == VK_ESCAPE)
        m_previewProgress.setCancel(true);
}

void CKView::OnKeyUp(UINT key, UINT /*repeat*/, UINT flags)
{
    if (key == VK_DELETE && m_pDoc != nullptr && m_pDoc->getSelectCount() > 0) {
        auto* list = new CKObList();
        // The operation gets a list of its own, since deleting elements may change the selection
        // it was copied from. The cast only satisfies AddTail, which reads the source list.
        list->AddTail(const_cast<CKObList*>(m_pDoc->getSelectList()));
        m_pDoc->executeOperation(new CKOpDeleteElements(m_pDoc, this, list));
        setMode(MODE_SELECT);
        refreshAttributeBar();
        invalidate(true);
    }
    // In modes listed in MODES_KEEP_ON_ESCAPE the key does not end the mode.
    if (key == VK_ESCAPE && m_nMode != MODE_SELECT && !isMode(MODES_KEEP_ON_ESCAPE)) {
        setMode(MODE_SELECT);
        updateAndRedraw();
    }
    if (key == VK_SHIFT && isMode(MODE_ZOOM) && m_pHost != nullptr)
        m_pHost->setCursor(142);
    // Releasing Ctrl ends panning; the anchor is cleared so that the next pan does not start from
    // an old point.
    if (key == VK_CONTROL && m_nMode == MODE_PAN) {
        if (m_pHost != nullptr)
            m_pHost->setCursor(-2);
        setMode(MODE_SELECT);
        m_ptPanAnchor = CKPoint(0.0, 0.0);
    }
    toolKeyUp(key, flags);
}

// Connects command ids with the view's methods. The lambdas hold this, so the view must outlive
// their registration.
void CKView::registerCommands()
{
    OnCommandId(ID_EDIT_SELECT_ALL, [this] { onSelectAll(); });
    OnUpdateId(ID_EDIT_SELECT_ALL, [this](CCmdUI* ui) { ui->Enable(canSelectAll()); });
    OnCommandId(ID_LOCATE_NODE, [this] { onLocateNode(); });
    OnUpdateId(ID_LOCATE_NODE, [this](CCmdUI* ui) {
        const bool can = canLocateNode();
        // Updating the menu item also leaves locate mode once it is no longer possible, for
        // instance when the document has become empty. The check mark is read afterwards and so
        // shows the new mode.
        if (!can && isMode(MODE_LOCATE))
            setMode(MODE_SELECT);
        ui->Enable(can);
        ui->SetCheck(isMode(MODE_LOCATE) ? 1 : 0);
    });
    OnCommandId(ID_IMPORT, [this] { importCommand(); });
    OnUpdateId(ID_IMPORT, [this](CCmdUI* ui) { ui->Enable(canImport()); });
    OnCommandId(ID_INSERT_TEXT, [this] { textCommand(); });
    OnCommandId(ID_LOCATION_FRAME, [this] { frameCommand(); });
    OnCommandId(ID_FILE_NUMBER, [this] { labelCommand(); });
    registerSplitCommands();
    registerToolCommands();
    registerEditCommands();
    registerLayerCommands();
    registerOrderCommands();
}
