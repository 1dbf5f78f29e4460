/*
 * Renders element trees into a device context, either as outlines or as a filled engraving area.
 * Both ways walk the tree recursively, combining each element's transformer with its parent's, and
 * draw just the closed or just the open paths per walk. For an area, the clip path is filled first
 * as the ground, then the closed paths are filled together in the opposite colour, and the open
 * ones are stroked last so that they stay on top.
 */
#include "orvex/jobs/area_drawing.h"

#include "orvex/document/engrave_area.h"
#include "orvex/document/spline_to.h"
#include "orvex/settings/engrave_setting.h"
#include "platform/dc.h"
#include "platform/memory_dc.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

CPoint device(CKPoint p, CKTransformer* t)
{
    // The point is a by-value copy, so the segment's own coordinates stay untouched.
    if (t != nullptr)
        t->transform(p);
    return static_cast<CPoint>(p);
}

void drawPathFigure(CDC* dc, CKPath* path, CKTransformer* t)
{
    CKObList* segments = path->getSegmentList();
    CKPoint current = path->getStartPt();
    dc->MoveTo(static_cast<POINT>(device(current, t)));
    if (segments == nullptr)
        return;
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        if (segment == nullptr)
            continue;
        switch (segment->getSegmentType()) {
        case CKSegment::SEG_LINE:
            dc->LineTo(static_cast<POINT>(device(segment->getEndPt(), t)));
            break;
        case CKSegment::SEG_ARC:
            static_cast<CKArcTo*>(segment)->draw98(dc, t, nullptr);
            // The following segments start at the context's current position, so this line brings
            // it to the arc's end point whatever draw98 left there.
            dc->LineTo(static_cast<POINT>(device(segment->getEndPt(), t)));
            break;
        case CKSegment::SEG_CURVE: {
            auto* curve = static_cast<CKCurveTo*>(segment);
            const POINT points[3] = {device(curve->getControlPt1(), t), device(curve->getControlPt2(), t),
                                     device(curve->getEndPt(), t)};
            // The curve's start is not passed: PolyBezierTo takes the current position, then two
            // control points and the end.
            dc->PolyBezierTo(points, 3);
            break;
        }
        case CKSegment::SEG_SPLINE:
            if (auto* spline = dynamic_cast<CKSplineTo*>(segment))
                spline->draw(dc, t);
            break;
        default:
            // Other kinds draw nothing but keep the figure connected.
            dc->LineTo(static_cast<POINT>(device(segment->getEndPt(), t)));
            break;
        }
        current = segment->getEndPt();
    }
}

void drawTree(CDC* dc, CKElement* element, CKTransformer* t, bool closedOnes, const CKRect* clip, bool top)
{
    if (element == nullptr)
        return;
    // Compounds, engraving areas and texts (which hold their outlines as
    // children) alike.
    if (auto* compound = dynamic_cast<CKCompound*>(element)) {
        if (compound->getChildElementList() == nullptr)
            return;
        CKTransformer store;
        // The result may point into store, which therefore has to live until the loop over the
        // children is done.
        CKTransformer* combined = CKTransformer::getCombinedTransformer(element->getTransformer(), t, store);
        CKObList* children = compound->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            auto* child = static_cast<CKElement*>(children->GetNext(pos));
            if (child == nullptr)
                continue;
            // Clipping picks whole children of the outermost compound: one that touches the clip
            // is drawn in full, as the recursion passes no clip on. Boxes are taken after the
            // combined transformer, so the clip must be in the same coordinates as the output.
            if (top && clip != nullptr) {
                CKRect box;
                child->updateBBox(box, combined);
                if (!box.isValid() || !box.Intersects(*clip))
                    continue;
            }
            drawTree(dc, child, combined, closedOnes, nullptr, false);
        }
        return;
    }
    auto* path = dynamic_cast<CKPath*>(element);
    if (path == nullptr || path->isClosed() != closedOnes)
        return;
    CKTransformer store;
    drawPathFigure(dc, path, CKTransformer::getCombinedTransformer(path->getTransformer(), t, store));
}

} // namespace

void drawOutlines(CDC* dc, CKElement* element, CKTransformer* t, bool closedOnes, const CKRect* clip)
{
    if (dc == nullptr)
        return;
    drawTree(dc, element, t, closedOnes, clip, true);
}

void drawArea(CKElement* area, CKEngraveSetting* setting, CDC* dc, CKTransformer* t, const CKRect* clip)
{
    if (area == nullptr || dc == nullptr)
        return;
    auto* engraveArea = dynamic_cast<CKEngraveArea*>(area);
    CKPath* clipPath = engraveArea != nullptr ? engraveArea->getClipPath() : nullptr;
    // With a clip path, a set flag gives a black ground and white figures, a zero flag or no
    // setting the reverse. Without a clip path no ground is painted and the figures are white.
    const bool female = (setting != nullptr && setting->m_femaleEngraving != 0) || clipPath == nullptr;
    if (clipPath != nullptr) {
        dc->SelectObject(GetStockBrush(female ? BLACK_BRUSH : WHITE_BRUSH));
        CKTransformer areaStore, pathStore;
        // The clip path lies inside the area, so its own transformer applies first, then the
        // area's, then t. The drawTree calls below take plain t because they add the area's
        // transformer themselves.
        CKTransformer* areaT = CKTransformer::getCombinedTransformer(area->getTransformer(), t, areaStore);
        dc->BeginPath();
        drawPathFigure(dc, clipPath,
                       CKTransformer::getCombinedTransformer(clipPath->getTransformer(), areaT, pathStore));
        dc->CloseFigure();
        dc->EndPath();
        dc->FillPath();
    }
    dc->SelectObject(GetStockBrush(female ? WHITE_BRUSH : BLACK_BRUSH));
    // Between BeginPath and EndPath the drawing calls are recorded, not drawn. Gathering all
    // closed paths before one FillPath lets the context's polygon fill mode decide how nested
    // outlines combine, such as a hole within a shape; filling them one by one would cover the
    // holes.
    dc->BeginPath();
    drawTree(dc, area, t, true, clip, true);
    dc->EndPath();
    dc->FillPath();
    // Open paths stay out of the recorded path because FillPath closes open figures and would fill
    // them as areas. They are stroked with the pen the context holds.
    drawTree(dc, area, t, false, clip, true);
}
