/*
 * Draws an element tree as pen outlines. drawOutline goes down through compounds, combining each
 * element's own transformer with the one handed in, and picks the layer's pens at each path.
 * drawSegments then walks the path's segments, keeping the device context's pen and the current
 * point in step from one segment to the next.
 */
#include "orvex/document/outline_paint.h"

#include "orvex/document/palettes.h"
#include "orvex/document/spline_to.h"
#include "platform/dc.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace outline_paint {

namespace {

// Works on a copy, so drawing does not alter the path's own points.
CKPoint mapped(const CKPoint& p, const CKTransformer* t)
{
    CKPoint q = p;
    if (t != nullptr)
        t->transform(q);
    return q;
}

} // namespace

void drawSegments(CKPath* path, CDC* dc, CKTransformer* t, CPen* solid, CPen* dotted)
{
    CKPoint current = mapped(path->getStartPt(), t);
    dc->MoveTo(static_cast<CPoint>(current));
    CKObList* segments = path->getSegmentList();
    if (segments == nullptr)
        return;
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        if (segment == nullptr)
            continue;
        // The dotted pen is selected for this one segment only; the solid one returns after it, so
        // the next segment starts with the right pen.
        const bool dot = dotted != nullptr && segment->isStyleDot();
        if (dot)
            dc->SelectObject(dotted);
        const CKPoint end = mapped(segment->getEndPt(), t);
        switch (segment->getSegmentType()) {
        case CKSegment::SEG_LINE:
            dc->LineTo(static_cast<CPoint>(end));
            break;
        case CKSegment::SEG_ARC:
            static_cast<CKArcTo*>(segment)->draw(dc, t);
            break;
        case CKSegment::SEG_CURVE:
            // A curve also needs its start, which is the previous segment's end, already mapped.
            static_cast<CKCurveTo*>(segment)->draw(dc, current, t);
            break;
        case CKSegment::SEG_SPLINE:
            if (auto* spline = dynamic_cast<CKSplineTo*>(segment))
                spline->draw(dc, t);
            break;
        default:
            // An unknown segment type is not drawn, but the position moves to its end so that the
            // following segment starts in the right place.
            dc->MoveTo(static_cast<CPoint>(end));
            break;
        }
        if (dot && solid != nullptr)
            dc->SelectObject(solid);
        current = end;
    }
}

void drawOutline(CKElement* element, CDC* dc, CKColorPalette* palette, CKTransformer* t)
{
    if (element == nullptr || dc == nullptr)
        return;
    CKTransformer combined;
    // combined lives in this call's frame and may back the result, so it must outlast the drawing
    // and the recursion below.
    CKTransformer* use = CKTransformer::getCombinedTransformer(element->getTransformer(), t, combined);
    if (auto* path = dynamic_cast<CKPath*>(element)) {
        const int layer = path->getColorIndex();
        // A negative index, a missing palette or a layer without a pen leaves the path undrawn.
        CPen* solid = palette != nullptr && layer >= 0 ? palette->getPen(layer, false) : nullptr;
        if (solid == nullptr)
            return;
        CPen* previous = dc->SelectObject(solid);
        drawSegments(path, dc, use, solid, palette->getPen(layer, true));
        // Puts the caller's pen back, so that no palette pen stays selected in dc.
        dc->SelectObject(previous);
        return;
    }
    auto* compound = dynamic_cast<CKCompound*>(element);
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return;
    CKObList* children = compound->getChildElementList();
    // Children get the combined transformer, so nested compounds add up their transformers level
    // by level.
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        drawOutline(static_cast<CKElement*>(children->GetNext(pos)), dc, palette, use);
}

} // namespace outline_paint
