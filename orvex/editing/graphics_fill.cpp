/*
 * Builds a small closed pattern path, lays copies of it out inside shapes, and backs the dialog
 * that edits the pattern's values. The dialog model copies a fill record, lets the user change its
 * own values and writes them back on OK; createPatternPath turns such a record into a path, which
 * fillClosedShapes then repeats. The fit test works on horizontal scan lines: the pattern is
 * reduced to one left-to-right extent per line, and each extent is compared with the shapes'
 * inside spans on the matching line.
 */
#include "orvex/editing/graphics_fill.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "orvex/document/block_pools.h"
#include "orvex/document/element_types.h"
#include "orvex/document/path_geometry.h"
#include "orvex/document/scanline_intersector.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// The pattern's profile and the shapes are sampled with this same step, so line k of one matches
// line k of the other.
constexpr double SCAN_STEP = 0.0508;  // mm between the scan lines of a copy
constexpr double EDGE = 0.0001;       // extents meeting a span's end

bool isZero(double v)
{
    return std::fabs(v) < 1e-8;
}

// Rotates the path's geometry by the angle (degrees) about c.
void rotate(CKPath* path, double degrees, const CKPoint& c)
{
    const double r = degrees * 2 * M_PI / 360;
    const double cs = std::cos(r);
    const double sn = std::sin(r);
    // The translation terms keep c fixed. For 90 degrees about (1, 0) the mapping is x' = 1 - y,
    // y' = x - 1, which leaves (1, 0) in place.
    CKTransformer t(cs, -sn, c.x - cs * c.x + sn * c.y, sn, cs, c.y - sn * c.x - cs * c.y);
    path->transform(&t);
}

// The inside spans of the tree on the line y, ascending; empty when the
// line has none or the tree cannot be scanned there.
void spansAt(CKScanlineIntersector& scan, CKElement* tree, double y, std::vector<std::pair<double, double>>& out)
{
    out.clear();
    CPtrList points;
    CPtrList spans;
    try {
        scan.intersectCompound(tree, y, points);
        scan.buildSpans(points, spans);
    } catch (const CKException&) {
        // A failed scan leaves `out` empty. fillClosedShapes then drops the whole row if shapes
        // were scanned, or shrinks the line to the centre point if it was the pattern.
        scan.releasePoints(points);
        scan.releaseSpans(spans);
        return;
    }
    for (POSITION pos = spans.GetHeadPosition(); pos != nullptr;) {
        const auto* span = static_cast<CKSpan*>(spans.GetNext(pos));
        out.emplace_back(span->start, span->end);
    }
    scan.releaseSpans(spans);
}

// Whether every path at any depth is closed with a box of non-zero area.
bool closedThroughout(CKElement* element)
{
    // A path of zero width or height fails even when closed, since it has no inside to fill.
    if (element->isElementType(CKElement::TYPE_PATH)) {
        const CKRect box = element->getBBox();
        return element->isClosed() && box.right - box.left > 0 && box.bottom - box.top > 0;
    }
    // An element that is neither path nor compound, or a compound without a child list, has
    // nothing open in it and passes.
    auto* compound = dynamic_cast<CKCompound*>(element);
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return true;
    CKObList* children = compound->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = dynamic_cast<CKElement*>(children->GetNext(pos));
        if (child != nullptr && !closedThroughout(child))
            return false;
    }
    return true;
}

} // namespace

// A unique_ptr holds the path until it is handed over, so the null return frees it. A kind outside
// 0 to 2, such as the -1 the dialog stores when no radio is checked, adds no segments and
// therefore also gives null.
CKPath* createPatternPath(const CKGraphicsFillPara& para)
{
    const double x = para.m_dXLength;
    const double y = para.m_dYLength;
    const double a = x / 2;
    const double b = y / 2;
    auto path = std::make_unique<CKPath>();
    path->setColorIndex(0);
    switch (para.m_iFillType) {
    case FILL_ELLIPSE:
        if (!isZero(x) && !isZero(y)) {
            // Control arms for one cubic curve per quarter: 0.2761 of the full width is 0.5523 of
            // the half width, the usual factor for approximating an ellipse. For x = 10 the half
            // width is 5 and gx is about 2.76.
            const double gx = x * 0.2761423749154;
            const double gy = y * 0.2761423749154;
            path->setStartPt(CKPoint(-a, 0));
            path->addSegment(new CKCurveTo(CKPoint(-a, gy), CKPoint(-gx, b), CKPoint(0, b)));
            path->addSegment(new CKCurveTo(CKPoint(gx, b), CKPoint(a, gy), CKPoint(a, 0)));
            path->addSegment(new CKCurveTo(CKPoint(a, -gy), CKPoint(gx, -b), CKPoint(0, -b)));
            path->addSegment(new CKCurveTo(CKPoint(-gx, -b), CKPoint(-a, -gy), CKPoint(-a, 0)));
        }
        break;
    case FILL_RECTANGLE:
        if (!isZero(x) && !isZero(y)) {
            path->setStartPt(CKPoint(-a, b));
            for (const CKPoint& p : {CKPoint(a, b), CKPoint(a, -b), CKPoint(-a, -b), CKPoint(-a, b)})
                path->addSegment(new CKLineTo(p));
            if (para.m_iRotateAngle % 90 != 0)
                rotate(path.get(), para.m_iRotateAngle, CKPoint(0, 0));
        }
        break;
    case FILL_TRIANGLE:
        if (!isZero(x)) {
            // The X length is the side and the height follows from it: side 10 gives 8.66. The
            // corners start at (0, 0) instead of lying around it, which fillClosedShapes allows
            // for by measuring from the centre of the pattern's box.
            const double height = x * std::sin(60 * M_PI / 180);
            path->setStartPt(CKPoint(0, 0));
            for (const CKPoint& p : {CKPoint(x, 0), CKPoint(x / 2, height), CKPoint(0, 0)})
                path->addSegment(new CKLineTo(p));
            // A turn by a multiple of 120 degrees gives an equilateral triangle the same shape
            // again, so it is skipped.
            if (para.m_iRotateAngle % 120 != 0)
                rotate(path.get(), para.m_iRotateAngle, CKPoint(x / 2, height / 2));
        }
        break;
    default:
        break;
    }
    if (path->getSegmentList() == nullptr || path->getSegmentList()->IsEmpty())
        return nullptr;
    path->invalidateBBox();
    return path.release();
}

CKObList* fillClosedShapes(CKPath* pattern, const CObList* elements, const CKGraphicsFillPara& para)
{
    if (pattern == nullptr || elements == nullptr || elements->IsEmpty())
        return nullptr;
    // Written as a negated comparison so that NaN is refused too. A zero row distance would keep
    // the row loop from advancing, and a zero column distance would be a divisor.
    if (!(para.m_dColumnDis > 0) || !(para.m_dRowDis > 0))
        return nullptr;
    // The shapes and the pattern probe: curves only, transformers baked.
    auto shapes = std::make_unique<CKCompound>();
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(const_cast<CObject*>(elements->GetNext(pos)));
        CKElement* copy = element != nullptr ? element->duplicate() : nullptr;
        if (copy == nullptr)
            continue;
        // Curves are made and transformers baked on the duplicates, so the caller's elements stay
        // as they are. The local compound takes the duplicates as its children.
        pathsToCurves(copy);
        copy->applyTransformer(nullptr);
        shapes->addChildElement(copy);
    }
    std::unique_ptr<CKPath> probe(pattern->duplicate());
    pathsToCurves(probe.get());
    probe->applyTransformer(nullptr);
    probe->invalidateBBox();
    shapes->invalidateBBox();

    const CKRect p = probe->getBBox();
    const double cx = (p.left + p.right) / 2;
    const double cy = (p.top + p.bottom) / 2;
    const double h = p.bottom - p.top;
    // Number of scan lines on either side of the centre line. A pattern 1 mm high gives 0.5 /
    // 0.0508 = 9.84, cut to 9, so 19 lines are tested and the outermost lie 0.457 mm from the
    // centre, still within the pattern.
    const int a = static_cast<int>(h / 2 / SCAN_STEP);
    CKScanlineIntersector scan(0.0);
    std::vector<std::pair<double, double>> spans;

    // The pattern's outer extent on each of its scan lines.
    std::vector<std::pair<double, double>> profile;
    for (int k = -a; k <= a; ++k) {
        spansAt(scan, probe.get(), cy + SCAN_STEP * k, spans);
        // A line without spans becomes the single point cx, so it still asks that the copy's
        // centre lie inside the shapes. Otherwise the first start and last end are taken, ignoring
        // gaps within the pattern.
        profile.emplace_back(spans.empty() ? std::make_pair(cx, cx)
                                           : std::make_pair(spans.front().first, spans.back().second));
    }

    const CKRect box = shapes->getBBox();
    const double width = box.right - box.left;
    if (!(width >= 0))
        return nullptr;
    // Candidate columns by centre, the first copy touching the box's left edge. Width 10, distance
    // 3 and a pattern 1 wide give 4 columns, with centres 0.5, 3.5, 6.5 and 9.5 from the left. A
    // last column that sticks out is not filtered here; the span test drops it.
    const long long columns = static_cast<long long>(width / para.m_dColumnDis) + 1;
    std::vector<double> xs;
    for (long long i = 0; i < columns; ++i)
        xs.push_back(box.left + (p.right - p.left) / 2 + static_cast<double>(i) * para.m_dColumnDis);

    auto* result = new CKObList(10);
    std::vector<char> alive(xs.size());
    // y is the centre of a row. EDGE admits a row whose copies just touch the bottom despite
    // rounding: in a box from 0 to 10 with h = 1 and distance 3, the row at 9.5 passes because 9.5
    // < 9.5001.
    for (double y = box.top + h / 2; y < box.bottom - h / 2 + EDGE; y += para.m_dRowDis) {
        std::fill(alive.begin(), alive.end(), 1);
        for (int k = -a; k <= a; ++k) {
            spansAt(scan, shapes.get(), y + SCAN_STEP * k, spans);
            // With no inside on this line no copy of the row can fit, so the remaining lines need
            // no scan.
            if (spans.empty()) {
                std::fill(alive.begin(), alive.end(), 0);
                break;
            }
            const auto& [profileStart, profileEnd] = profile[static_cast<size_t>(k + a)];
            // The span index is reset per line, not per column. Column centres ascend, so a span
            // left behind by one column is behind the following ones too, and one sweep serves the
            // whole line.
            size_t s = 0;
            for (size_t i = 0; i < xs.size(); ++i) {
                if (!alive[i])
                    continue;
                const double d = xs[i] - cx + profileStart;
                const double e = xs[i] - cx + profileEnd;
                bool stays = false;
                while (s < spans.size()) {
                    const auto [start, end] = spans[s];
                    // Both edge matches come before the strict tests, so a copy touching the
                    // outline is kept despite rounding. For the span 0 to 10, the extent 9 to
                    // 10.00005 stays through the end match, while 9.5 to 10.5 reaches the last
                    // test and is dropped.
                    if (std::fabs(d - start) <= EDGE) {
                        stays = std::fabs(e - end) <= EDGE || e < end;
                        break;
                    }
                    if (std::fabs(e - end) <= EDGE) {
                        stays = d > start;
                        break;
                    }
                    if (end < d) {
                        ++s;  // passed over; past the last span the column goes
                        continue;
                    }
                    if (start > e)
                        break;  // the extent falls in a gap
                    stays = d >= start && e <= end;
                    break;
                }
                alive[i] = stays ? 1 : 0;
            }
        }
        for (size_t i = 0; i < xs.size(); ++i) {
            if (!alive[i])
                continue;
            // Copies come from the untouched pattern, not from the probe whose segments were
            // turned into curves. The shift is taken from the pattern's box centre (cx, cy) to the
            // lattice point.
            CKPath* copy = pattern->duplicate();
            CKTransformer move(1, 0, xs[i] - cx, 0, 1, y - cy);
            copy->transform(&move);
            result->AddTail(copy);
        }
    }
    if (result->IsEmpty()) {
        delete result;
        return nullptr;
    }
    return result;
}

bool canFillSelection(const CObList* selection)
{
    if (selection == nullptr)
        return false;
    bool any = false;
    for (POSITION pos = selection->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(const_cast<CObject*>(selection->GetNext(pos)));
        if (element == nullptr)
            continue;
        if (element->isElementType(CKElement::TYPE_PATH)) {
            // A path selected directly needs only to be closed; the non-zero box is asked of paths
            // inside a compound or text.
            if (!element->isClosed())
                return false;
            any = true;
        } else if (element->isElementType(CKElement::TYPE_COMPOUND | element_types::TYPE_TEXT)) {
            if (!closedThroughout(element))
                return false;
            any = true;
        }
    }
    return any;
}

// ------------------------------------------------------------------- dialog

CKGraphicsFillModel::CKGraphicsFillModel(CKGraphicsFillPara* para)
    : platform::CDialogModel(IDD_GRAPHICS_FILL), m_pPara(para)
{
    // Without a record the member defaults stay. The record itself is not changed before OK.
    if (para != nullptr) {
        m_dColumnDis = para->m_dColumnDis;
        m_dRowDis = para->m_dRowDis;
        m_dXLength = para->m_dXLength;
        m_dYLength = para->m_dYLength;
        m_uRotateAngle = static_cast<UINT>(para->m_iRotateAngle);
        m_iKind = para->m_iFillType;
    }
}

void CKGraphicsFillModel::doDataExchange(platform::CModelExchange& dx)
{
    // The radios in the dialog's order: ellipse, rectangle, triangle.
    static constexpr int radios[] = {ID_ELLIPSE, ID_RECTANGLE, ID_TRIANGLE};
    if (dx.isSaving()) {
        // Stays -1 when no radio is checked. The radio ids do not ascend in kind order (the
        // triangle is 1894, the rectangle 1895), so the kind is the index in `radios`, not an id
        // difference.
        m_iKind = -1;
        for (int kind = 0; kind < 3; ++kind) {
            if (getCheck(radios[kind]) == 1)
                m_iKind = kind;
        }
    } else if (m_iKind >= 0 && m_iKind < 3) {
        checkRadio(radios[m_iKind]);
    } else {
        for (int id : radios)
            setCheck(id, 0);
    }
    dx.text(ID_X_LENGTH, m_dXLength, 0.0, 1000.0);
    dx.text(ID_Y_LENGTH, m_dYLength, 0.0, 1000.0);
    // The lower limit of 0.01 keeps both distances positive, as fillClosedShapes requires.
    dx.text(ID_COLUMN_DIS, m_dColumnDis, 0.01, DBL_MAX);
    dx.text(ID_ROW_DIS, m_dRowDis, 0.01, DBL_MAX);
    dx.text(ID_ANGLE, m_uRotateAngle, 0u, 360u);
}

void CKGraphicsFillModel::applyKind()
{
    // The triangle pattern takes its height from the X length, so the Y length has no effect and
    // its field is disabled.
    enable(ID_Y_LENGTH, m_iKind != FILL_TRIANGLE);
    ++m_iRepaints;
}

void CKGraphicsFillModel::onInitDialog()
{
    // Values go to the controls first; applyKind then sets the Y field to match the kind loaded.
    updateData(false);
    applyKind();
}

bool CKGraphicsFillModel::onClick(int id)
{
    if (id != ID_ELLIPSE && id != ID_RECTANGLE && id != ID_TRIANGLE)
        return false;
    // Pulls in what has been typed so far, so the repaint uses current values. A refusal is
    // ignored here, unlike in onOK, because changing the kind must still work.
    updateData(true);
    // The kind follows the checked radio even when another field was
    // refused.
    m_iKind = getCheck(ID_TRIANGLE) == 1 ? FILL_TRIANGLE : getCheck(ID_RECTANGLE) == 1 ? FILL_RECTANGLE : FILL_ELLIPSE;
    applyKind();
    return true;
}

void CKGraphicsFillModel::onOK()
{
    // A refused field leaves the dialog open and the record untouched, since the values are
    // written only after all of them were accepted.
    if (!updateData(true))
        return;
    if (m_pPara != nullptr) {
        m_pPara->m_dColumnDis = m_dColumnDis;
        m_pPara->m_dRowDis = m_dRowDis;
        m_pPara->m_dXLength = m_dXLength;
        m_pPara->m_dYLength = m_dYLength;
        m_pPara->m_iRotateAngle = static_cast<int>(m_uRotateAngle);
        m_pPara->m_iFillType = m_iKind;
    }
    endDialog(IDOK);
}

CKPath* CKGraphicsFillModel::createPatternPath() const
{
    CKGraphicsFillPara para;
    para.m_dXLength = m_dXLength;
    para.m_dYLength = m_dYLength;
    para.m_iRotateAngle = static_cast<int>(m_uRotateAngle);
    para.m_iFillType = m_iKind;
    // The qualifier is needed: this member hides the free function of the same name.
    return ::createPatternPath(para);
}

CKFillPreview CKGraphicsFillModel::previewFigure(const RECT& group) const
{
    CKFillPreview preview;
    preview.kind = m_iKind;
    preview.box = RECT{group.left + 13, group.top + 18, group.right - 51, group.bottom - 31};
    const RECT& r = preview.box;
    const int height = r.bottom - r.top;
    // The triangle's side is its height divided by cos 30. For a group box from (0, 0) to (200,
    // 150) the inset box is 13, 18, 149, 119, so height is 101, the side 116, half 58 and centre
    // 81; the base runs from 23 to 139.
    const int half = static_cast<int>(height / std::cos(30 * M_PI / 180)) / 2;
    const int centre = (r.left + r.right) / 2;
    preview.triangle[0] = POINT{centre, r.top};
    preview.triangle[1] = POINT{centre + half, r.bottom};
    preview.triangle[2] = POINT{centre - half, r.bottom};
    return preview;
}
