// The element attribute bar's model (see ele_attribute_bar_model.h).
#include "orvex/layers/ele_attribute_bar_model.h"

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/store_ranges.h"
#include "shapecore/model/element.h"

#include <cmath>
#include <numbers>

namespace {

using platform::ControlKind;

constexpr int ID_X = 1027;
constexpr int ID_Y = 1028;
constexpr int ID_WIDTH = 1029;
constexpr int ID_HEIGHT = 1030;
constexpr int ID_XZOOM = 1031;
constexpr int ID_YZOOM = 1032;
constexpr int ID_KEEP_RATIO = 1538;
constexpr int ID_ROTATE = 187;
constexpr int ID_ANGLE = 1197;
constexpr int ID_SIDES = 1541;
constexpr int ID_MIRROR_X = 1422;
constexpr int ID_MIRROR_Y = 1594;
constexpr int ID_COLOUR = 1090;
constexpr int ID_TYPE = 1777;
constexpr double TOLERANCE = 1e-8;

// The alignment radios in grid order with their reference values.
struct Alignment {
    int id;
    // The code align() switches on: 1 to 8 run clockwise from the top left corner (2 top, 4 right,
    // 6 bottom, 8 left) and 9 is the centre.
    int reference;
};
constexpr Alignment ALIGNMENTS[] = {{1521, 1}, {1524, 2}, {1525, 3}, {1522, 8}, {1528, 9},
                                    {1527, 4}, {1523, 7}, {1526, 6}, {1508, 5}};
constexpr int PLACEMENT_EDITS[] = {ID_X, ID_Y, ID_WIDTH, ID_HEIGHT, ID_XZOOM, ID_YZOOM};

// Rounds to thousandths with halves going up: 12.3456 gives floor(12346.1) / 1000 = 12.346.
double threeDecimals(double v)
{
    return std::floor(v * 1000.0 + 0.5) / 1000.0;
}

// Tests the determinant of the 2 x 2 part against 1e-16, the tolerance squared, because it is a
// product of two scales. A zoom of 1 % on both axes gives 0.0001 and counts as invertible; a
// factor of 0 on either axis gives 0.
bool singular(const CKTransformer& t)
{
    return std::fabs(t.xx * t.yy - t.xy * t.yx) <= TOLERANCE * TOLERANCE;
}

} // namespace

// setting is read here and must not be null. The controls have to exist before updateData(false)
// writes to them; with m_pDoc still null the placement edits start out blank.
CKEleAttributeBarModel::CKEleAttributeBarModel(CKSetting* setting, IKAttributeBarHost* host)
    : platform::CDialogModel(IDD_ELE_ATTRIBUTE_BAR), m_pSetting(setting), m_pHost(host)
{
    // The bar's controls (its window lays them out on template 279).
    for (int id : PLACEMENT_EDITS)
        addControl(id, ControlKind::Edit);
    addControl(ID_KEEP_RATIO, ControlKind::CheckBox, L"Keep Ratio").check = 1;
    addControl(ID_ROTATE, ControlKind::Button);
    addControl(ID_ANGLE, ControlKind::Edit);
    addControl(ID_SIDES, ControlKind::Edit);
    addControl(ID_MIRROR_X, ControlKind::Button);
    addControl(ID_MIRROR_Y, ControlKind::Button);
    for (const Alignment& a : ALIGNMENTS)
        addControl(a.id, ControlKind::Radio);
    addControl(ID_COLOUR, ControlKind::ComboDropList);
    addControl(ID_TYPE, ControlKind::Static, L"Type");
    m_iPolygonSides = setting->m_iPolygonSides;
    updateData(false);
}

// Angle, side count and keep ratio are exchanged even without a selection, so the side count can
// be edited in an empty drawing.
void CKEleAttributeBarModel::doDataExchange(platform::CModelExchange& dx)
{
    // The placement fields are those of a selection: without one they show
    // nothing (not the values of an element deleted or of another
    // document) and are not read.
    if (hasSelection()) {
        dx.text(ID_X, m_dX);
        dx.text(ID_Y, m_dY);
        dx.text(ID_WIDTH, m_dWidth);
        dx.text(ID_HEIGHT, m_dHeight);
        dx.text(ID_XZOOM, m_dXZoom, 0.0, 200000.0);
        dx.text(ID_YZOOM, m_dYZoom, 0.0, 200000.0);
    } else if (!dx.isSaving()) {
        for (int id : PLACEMENT_EDITS)
            setText(id, CString());
    }
    dx.text(ID_ANGLE, m_dAngle, -360.0, 360.0);
    exchangeInRange(dx, ID_SIDES, m_iPolygonSides, storeRange::POLYGON_SIDES);
    dx.check(ID_KEEP_RATIO, m_iKeepRatio);
}

// m_bBound lets the first call through even for a null document, which equals the initial m_pDoc
// and would otherwise return before the fields and enable states were set.
void CKEleAttributeBarModel::setDocument(CKDoc* doc)
{
    if (m_bBound && doc == m_pDoc)
        return;
    m_bBound = true;
    m_pDoc = doc;
    updateFromSelection();
}

bool CKEleAttributeBarModel::hasSelection() const
{
    return m_pDoc != nullptr && m_pDoc->getSelectCount() > 0;
}

// Gives the transformer that edits start from: for a single element its own, or m_OwnTransformer
// if it has none, and for several the document's selection transformer. t0 is untouched when the
// result is false.
bool CKEleAttributeBarModel::currentTransformer(CKTransformer& t0)
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return false;
    if (m_pDoc->getSelectCount() == 1) {
        auto* element = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
        t0 = element->getTransformer() != nullptr ? *element->getTransformer() : m_OwnTransformer;
    } else {
        t0 = *m_pDoc->getSelectTransformer();
    }
    return true;
}

// Holds only for an Rd controller with m_iLaserStartPosCor switched on. k is written only then, so
// callers test the result before using it.
bool CKEleAttributeBarModel::startPositionRule(int& k) const
{
    const CKDevice* device = m_pSetting->getCurrentDevice();
    if (device == nullptr || !device->isRdController() || device->getRDOthersSetting() == nullptr ||
        device->getRDOthersSetting()->m_iLaserStartPosCor == 0)
        return false;
    k = device->getStartPositionType();
    return true;
}

// Rebuilds the displayed members from the document; showFields() must follow to bring the numbers
// into the edits. It dereferences m_pDoc, so callers make sure of a document first.
void CKEleAttributeBarModel::refresh()
{
    CKColorPalette* palette = m_pDoc->getColorPalette();
    resetItems(ID_COLOUR);
    const int current = palette->getCurrentIndex();
    // The closed box needs just one item in the current layer's colour, with grey for a negative
    // index. onFocus() replaces it with the full list.
    addItem(ID_COLOUR, L"0", current < 0 ? RGB(214, 214, 214) : palette->getColor(current));
    setSel(ID_COLOUR, 0);
    CKTransformer t0;
    if (!currentTransformer(t0)) {
        setText(ID_TYPE, L"");
        clearPlacement();
        return;
    }
    // The sign of a mirrored factor is dropped: -0.5 shows as 50.
    m_dXZoom = threeDecimals(std::fabs(t0.getXZoomFactor()) * 100.0);
    m_dYZoom = threeDecimals(std::fabs(t0.getYZoomFactor()) * 100.0);
    UINT type = 138;
    if (m_pDoc->getSelectCount() == 1) {
        switch (static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead())->getElementType()) {
        case 0x01: type = 131; break;
        case 0x02: type = 135; break;
        case 0x08: type = 132; break;
        case 0x20: type = 134; break;
        case 0x80: type = 137; break;
        case 0x800: type = 133; break;
        default: type = 136; break;
        }
    }
    setText(ID_TYPE, LoadString(type));
    m_iPolygonSides = m_pSetting->m_iPolygonSides;
    const CKRect box = m_pDoc->getSelectionBBox();
    const CKPoint area = m_pSetting->getWorkAreaSize();
    m_dWidth = threeDecimals(box.right - box.left);
    m_dHeight = threeDecimals(box.bottom - box.top);
    int k = 0;
    // With the rule on, k picks what X and Y are measured from: k = 1 with a 900 wide area and a
    // right edge at 300 shows X = 600. applyEdit() inverts these same formulas, so both must
    // change together.
    if (!startPositionRule(k)) {
        m_dX = box.left;
        m_dY = box.top;
    } else if (k == 0) {
        m_dX = box.left, m_dY = box.top;
    } else if (k == 1) {
        m_dX = area.x - box.right, m_dY = box.top;
    } else if (k == 2) {
        m_dX = box.left, m_dY = area.y - box.bottom;
    } else if (k == 3) {
        m_dX = area.x - box.right, m_dY = area.y - box.bottom;
    } else if (k == 4) {
        m_dX = area.x / 2 - box.right, m_dY = area.y / 2 - box.bottom;
    }
    m_dX = threeDecimals(m_dX);
    m_dY = threeDecimals(m_dY);
}

void CKEleAttributeBarModel::clearPlacement()
{
    m_dX = m_dY = m_dWidth = m_dHeight = 0;
    m_dXZoom = m_dYZoom = 100.0;
}

void CKEleAttributeBarModel::setEnableStates()
{
    const bool bound = m_pDoc != nullptr;
    const bool selected = bound && m_pDoc->getSelectCount() > 0;
    for (int id : PLACEMENT_EDITS)
        enable(id, selected);
    for (const Alignment& a : ALIGNMENTS)
        enable(a.id, selected);
    bool bitmap = false;
    // One bitmap anywhere in the selection switches the angle field off. rotate() checks that
    // field's state, so this loop also decides whether rotation runs at all.
    if (selected) {
        const CKObList* list = m_pDoc->getSelectList();
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr && !bitmap;)
            bitmap = static_cast<CKElement*>(list->GetNext(pos))->isElementType(element_types::TYPE_BITMAP);
    }
    enable(ID_ANGLE, selected && !bitmap);
    if (bound) {
        enable(ID_MIRROR_X, selected);
        enable(ID_MIRROR_Y, selected);
    }
    enable(ID_COLOUR, bound && m_pDoc->getColorPalette()->getCount() > 0);
}

void CKEleAttributeBarModel::showFields()
{
    updateData(false);
}

// Also clears the alignment radios and m_iReference, since an earlier alignment says nothing about
// the new selection.
void CKEleAttributeBarModel::updateFromSelection()
{
    if (m_pDoc != nullptr) {
        refresh();
        setEnableStates();
        m_iReference = 0;
        for (const Alignment& a : ALIGNMENTS)
            setCheck(a.id, 0);
        showFields();
    } else {
        setEnableStates();
        setText(ID_TYPE, L"");
        clearPlacement();
        showFields();
    }
    if (m_pHost != nullptr)
        m_pHost->repaintView();
}

// The common end of edits, rotation and alignment; t1 must be derived from the transformer the
// selection has now. Equal transformers stop here, so an edit that changes nothing makes no
// operation. Afterwards the fields are read back from the document, so they show what was applied
// rather than what was typed.
void CKEleAttributeBarModel::apply(const CKTransformer& t0, const CKTransformer& t1, int reference)
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0 || t1.equal(t0))
        return;
    // A transformer without an inverse would flatten the selection for
    // good: nothing is applied and the fields show the selection again.
    if (singular(t1)) {
        refresh();
        showFields();
        return;
    }
    m_pHost->transformSelection(m_pDoc, t0, t1);
    m_iReference = reference;
    refresh();
    showFields();
    m_pHost->repaintView();
}

// Reads all fields at once but turns just the one named by id into a transformer. The angle's id
// ends in the default case: its value is stored, and the drawing waits for rotate().
void CKEleAttributeBarModel::applyEdit(int id)
{
    // The side count belongs to the settings, not to the drawing, so it is handled before a
    // selection is asked for. A value that fails the exchange puts the previous number back in
    // both member and edit.
    if (id == ID_SIDES) {
        const int previous = m_iPolygonSides;
        if (!updateData(true)) {
            m_iPolygonSides = previous;
            setText(ID_SIDES, platform::formatExchangeInteger(previous));
            return;
        }
        m_pSetting->setPolygonSides(m_iPolygonSides);
        return;
    }
    CKTransformer t0;
    const double oldWidth = m_dWidth, oldHeight = m_dHeight;
    if (!currentTransformer(t0))
        return;
    if (!updateData(true)) {
        refresh();
        showFields();
        return;
    }
    const CKRect box = m_pDoc->getSelectionBBox();
    const CKPoint area = m_pSetting->getWorkAreaSize();
    int k = 0;
    const bool rule = startPositionRule(k);
    CKTransformer t1 = t0;
    switch (id) {
    case ID_X: {
        // Solves refresh()'s formula for the shift. With k = 1, area 900 and right edge 300 the
        // field shows 600; typing 500 gives dx = 900 - 500 - 300 = 100, which moves the right edge
        // to 400.
        double dx = m_dX - box.left;
        if (rule)
            dx = k == 1 || k == 3 ? area.x - m_dX - box.right
                 : k == 4         ? area.x / 2 - m_dX - box.right
                 : k == 0 || k == 2 ? m_dX - box.left
                                    : 0.0;
        t1.move(dx, 0);
        break;
    }
    case ID_Y: {
        double dy = m_dY - box.top;
        if (rule)
            dy = k == 2 || k == 3 ? area.y - m_dY - box.bottom
                 : k == 4         ? area.y / 2 - m_dY - box.bottom
                 : k == 0 || k == 1 ? m_dY - box.top
                                    : 0.0;
        t1.move(0, dy);
        break;
    }
    case ID_WIDTH:
    case ID_HEIGHT: {
        const bool width = id == ID_WIDTH;
        // Both sizes at zero restore the old number at once. A single zero goes on, gives f = 0
        // and is turned away by apply() as singular.
        if (std::fabs(m_dWidth) <= TOLERANCE && std::fabs(m_dHeight) <= TOLERANCE) {
            (width ? m_dWidth : m_dHeight) = width ? oldWidth : oldHeight;
            showFields();
            return;
        }
        const double before = width ? box.right - box.left : box.bottom - box.top;
        // A horizontal or vertical line has no extent on one axis, and dividing by it would give
        // no usable factor.
        if (std::fabs(before) <= TOLERANCE) {
            refresh();
            showFields();
            return;
        }
        // Typed size over present size: 150 over 100 gives f = 1.5. With keep ratio on, the same f
        // goes to both axes, and the left and top edges of the box stay in place.
        const double f = (width ? m_dWidth : m_dHeight) / before;
        if (width || m_iKeepRatio != 0)
            t1.zoomX(f, box.left);
        if (!width || m_iKeepRatio != 0)
            t1.zoomY(f, box.top);
        break;
    }
    case ID_XZOOM:
    case ID_YZOOM: {
        const bool x = id == ID_XZOOM;
        // The factor is relative to the present scale: with xx = 0.5 the term is 50, so typing 150
        // gives f = 3.
        const double term = std::fabs(x ? t0.xx : t0.yy) * 100.0;
        // An element turned by 90 degrees has no such term to scale.
        if (term <= TOLERANCE) {
            refresh();
            showFields();
            return;
        }
        const double f = (x ? m_dXZoom : m_dYZoom) / term;
        if (x || m_iKeepRatio != 0)
            t1.zoomX(f, box.left);
        if (!x || m_iKeepRatio != 0)
            t1.zoomY(f, box.top);
        break;
    }
    default:
        return;
    }
    apply(t0, t1, 0);
}

void CKEleAttributeBarModel::rotate()
{
    CKTransformer t0;
    if (!isEnabled(ID_ANGLE) || !currentTransformer(t0) || !updateData(true))
        return;
    const CKObList* list = m_pDoc->getSelectList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
        if (static_cast<CKElement*>(list->GetNext(pos))->isElementType(element_types::TYPE_GRID_DOT))
            return;
    const CKRect box = m_pDoc->getSelectionBBox();
    const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const double a = m_dAngle / 360.0 * 2.0 * std::numbers::pi;
    const double c = std::cos(a), s = std::sin(a);
    // The offsets keep the box centre fixed: x = c * cx - s * cy + cx - c * cx + s * cy = cx. At
    // 90 degrees c = 0 and s = 1, so the point (cx + 10, cy) goes to (cx, cy + 10).
    CKTransformer r(c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy);
    CKTransformer t1 = t0;
    t1.transformedBy(&r);
    apply(t0, t1, 0);
}

// A single bitmap is flipped through changeBitmap(), while several bitmaps alone get only a
// repaint. A mixed selection takes the geometric path and is mirrored about the centre line of its
// box.
void CKEleAttributeBarModel::mirror(int id)
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    if (m_pDoc->isSelectionAllOfType(element_types::TYPE_BITMAP)) {
        if (m_pDoc->getSelectCount() == 1)
            m_pHost->changeBitmap(m_pDoc, id == ID_MIRROR_X ? 2 : 1);
    } else {
        const CKRect box = m_pDoc->getSelectionBBox();
        if (id == ID_MIRROR_X)
            m_pHost->mirrorSelection(m_pDoc, 0, (box.left + box.right) / 2);
        else
            m_pHost->mirrorSelection(m_pDoc, 1, (box.top + box.bottom) / 2);
    }
    m_pHost->repaintView();
}

// Corner references move the selection on both axes, side references on one, leaving the other
// coordinate alone.
void CKEleAttributeBarModel::align(int reference)
{
    CKTransformer t0;
    if (!currentTransformer(t0))
        return;
    const CKRect box = m_pDoc->getSelectionBBox();
    const CKRect wa = m_pSetting->getWorkArea();
    double dx = 0, dy = 0;
    switch (reference) {
    case 1: dx = wa.left - box.left, dy = wa.top - box.top; break;
    case 2: dy = wa.top - box.top; break;
    case 3: dx = wa.right - box.right, dy = wa.top - box.top; break;
    case 8: dx = wa.left - box.left; break;
    case 9:
        // A work area from 0 to 900 and a box from 100 to 300 give (900 - 400) / 2 = 250, so the
        // box ends at 350 to 550 with both centres at 450.
        dx = (wa.left + wa.right - box.left - box.right) / 2;
        dy = (wa.top + wa.bottom - box.top - box.bottom) / 2;
        break;
    case 4: dx = wa.right - box.right; break;
    case 7: dx = wa.left - box.left, dy = wa.bottom - box.bottom; break;
    case 6: dy = wa.bottom - box.bottom; break;
    case 5: dx = wa.right - box.right, dy = wa.bottom - box.bottom; break;
    default: return;
    }
    CKTransformer t1 = t0;
    t1.move(dx, dy);
    apply(t0, t1, reference);
}

bool CKEleAttributeBarModel::onClick(int id)
{
    for (const Alignment& a : ALIGNMENTS)
        if (a.id == id) {
            align(a.reference);
            return true;
        }
    switch (id) {
    case ID_ROTATE:
        rotate();
        return true;
    case ID_KEEP_RATIO:
        // Takes over this one check box without updateData(true), which would also read half-typed
        // edits.
        m_iKeepRatio = getCheck(ID_KEEP_RATIO);
        return true;
    case ID_MIRROR_X:
    case ID_MIRROR_Y:
        mirror(id);
        return true;
    case ID_COLOUR:
        onFocus(ID_COLOUR);
        return true;
    case IDOK:
        return true;
    default:
        return false;
    }
}

void CKEleAttributeBarModel::onFocus(int id)
{
    if (id != ID_COLOUR)
        return;
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    if (palette == nullptr || palette->getCount() == 0) {
        setEnableStates();
        return;
    }
    // Items are added in palette order, so an item's row equals its layer index; onSelect() passes
    // the row straight to setCurrentIndex().
    resetItems(ID_COLOUR);
    for (int i = 0; i < palette->getCount(); ++i)
        addItem(ID_COLOUR, platform::formatExchangeInteger(i), palette->getColor(i));
    // The list opens on the current layer (the one the box showed), not on
    // the first layer: the operator sees where the choice stands.
    const int current = palette->getCurrentIndex();
    setSel(ID_COLOUR, current >= 0 && current < palette->getCount() ? current : 0);
}

void CKEleAttributeBarModel::onLeave(int id)
{
    applyEdit(id);
}

bool CKEleAttributeBarModel::onKey(int id, int vkey)
{
    // Enter applies the edit that has the focus.
    if (vkey != VK_RETURN)
        return false;
    applyEdit(id);
    return true;
}

void CKEleAttributeBarModel::onSelect(int id, int index)
{
    if (id == ID_COLOUR && m_pDoc != nullptr && index >= 0)
        m_pDoc->getColorPalette()->setCurrentIndex(index);
}
