/*
 * Decodes the buffer that GetGlyphOutlineW fills: a run of contours, each a header with a start
 * point followed by line and curve records. outlineTrueTypeText() checks every size against the
 * bytes left, converts the points and hands each record to convertGlyphRecord(), passing the
 * current point from one record to the next. The pen position is added while points are converted,
 * so the paths need no later move.
 */
#include "intake/glyph_outline.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/dc.h"
#include "platform/debug_output.h"
#include "platform/font.h"
#include "platform/global_memory.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

namespace {

// Weighted mean of two points; the weights must add up to div. Weights 1 and 2 over 3 give the
// control points that raise a quadratic curve to a cubic, 1 and 1 over 2 the midpoint.
CKPoint mix(const CKPoint& a, double wa, const CKPoint& b, double wb, double div)
{
    return CKPoint((a.x * wa + b.x * wb) / div, (a.y * wa + b.y * wb) / div);
}

} // namespace

CKPoint convertGlyphRecord(CKPath* path, int type, int count, const CKPoint* points, const CKPoint& contourStart,
                           bool last, const CKPoint& current)
{
    CKPoint c = current;
    // An empty record leaves the pen where it is, and the points[count - 1] below needs at least
    // one point.
    if (count <= 0)
        return c;
    switch (type) {
    case TT_PRIM_LINE:
        for (int i = 0; i < count; ++i)
            path->addSegment(new CKLineTo(points[i]));
        return points[count - 1];
    case TT_PRIM_QSPLINE:
        // One point is a control point without an end. In the contour's last record the curve ends
        // on the contour start; elsewhere, or when the point is the start itself, a straight line
        // goes to it.
        if (count == 1) {
            const CKPoint& p0 = points[0];
            if (last && !(p0 == contourStart)) {
                path->addSegment(new CKCurveTo(mix(c, 1, p0, 2, 3), mix(contourStart, 1, p0, 2, 3), contourStart));
                return contourStart;
            }
            path->addSegment(new CKLineTo(p0));
            return p0;
        }
        // All points but the last are control points, and the curve passes midway between
        // neighbouring ones. From (0,0) with points (0,6), (6,6), (6,0) the first cubic has
        // controls (0,4) and (1,6) and ends at (3,6); the one after the loop has controls (5,6)
        // and (6,4) and ends at (6,0).
        for (int i = 0; i + 2 < count; ++i) {
            const CKPoint m = mix(points[i], 1, points[i + 1], 1, 2);
            path->addSegment(new CKCurveTo(mix(c, 1, points[i], 2, 3), mix(m, 1, points[i], 2, 3), m));
            c = m;
        }
        path->addSegment(new CKCurveTo(mix(c, 1, points[count - 2], 2, 3),
                                       mix(points[count - 1], 1, points[count - 2], 2, 3), points[count - 1]));
        return points[count - 1];
    case TT_PRIM_CSPLINE:
        // Cubic outlines: (control, control, end) triples.
        for (int i = 0; i + 2 < count; i += 3) {
            path->addSegment(new CKCurveTo(points[i], points[i + 1], points[i + 2]));
            c = points[i + 2];
        }
        return c;
    default:
        return c;
    }
}

void outlineTrueTypeText(CDC* dc, CKCompound* out, const CString& text, int colorIndex, double spacing)
{
    MAT2 identity{};
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    double px = 0.0;
    double py = 0.0;
    for (int n = 0; n < text.GetLength(); ++n) {
        const UINT ch = static_cast<UINT>(text[n]);
        // Zeroed so that a character whose outline call fails advances by the spacing alone.
        GLYPHMETRICS metrics{};
        // Without a buffer the call answers the number of bytes needed. A blank such as a space
        // has none and goes straight to the advance.
        const DWORD size = GetGlyphOutlineW(dc, ch, GGO_NATIVE, &metrics, 0, nullptr, &identity);
        if (size != GDI_ERROR && size > 0) {
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
            auto* buffer = block != nullptr ? static_cast<const unsigned char*>(GlobalLock(block)) : nullptr;
            if (buffer != nullptr &&
                GetGlyphOutlineW(dc, ch, GGO_NATIVE, &metrics, size, const_cast<unsigned char*>(buffer), &identity) ==
                    size) {
                const auto point = [&](const unsigned char* at) {
                    POINTFX p;
                    // Copied out rather than cast, since the offset in the buffer need not suit
                    // the alignment of POINTFX.
                    std::memcpy(&p, at, sizeof p);
                    return CKPoint(px + fixedToDouble(p.x), py - fixedToDouble(p.y));
                };
                std::vector<CKPoint> points;
                size_t at = 0;
                while (size - at >= sizeof(TTPOLYGONHEADER)) {
                    TTPOLYGONHEADER header;
                    std::memcpy(&header, buffer + at, sizeof header);
                    // A length below the header's own would let the walk stand still or step into
                    // the header, and one beyond the buffer would make the unsigned size - at wrap
                    // round.
                    if (header.cb < sizeof header || header.cb > size - at)
                        break;
                    const size_t end = at + header.cb;
                    const CKPoint start = point(buffer + at + offsetof(TTPOLYGONHEADER, pfxStart));
                    DebugTrace("Path (%d,%d)", static_cast<int>(start.x), static_cast<int>(start.y));
                    auto* path = new CKPath(start);
                    path->setColorIndex(colorIndex);
                    CKPoint current = start;
                    size_t q = at + sizeof header;
                    while (end - q >= 4) {
                        WORD type = 0;
                        WORD count = 0;
                        std::memcpy(&type, buffer + q, 2);
                        std::memcpy(&count, buffer + q + 2, 2);
                        // Two 2-byte words, then 8 bytes a point: a record of 3 points takes 28
                        // bytes.
                        const size_t recordSize = 4 + 8 * static_cast<size_t>(count);
                        if (recordSize > end - q)
                            break;
                        points.clear();
                        for (WORD k = 0; k < count; ++k)
                            points.push_back(point(buffer + q + 4 + 8 * k));
                        DebugTrace("%s(%d)", type == TT_PRIM_LINE ? "Line" : "Curve", count);
                        current = convertGlyphRecord(path, type, count, points.data(), start, q + recordSize == end,
                                                     current);
                        q += recordSize;
                    }
                    // Every contour is closed; a contour whose last curve
                    // already ends on its start takes no line of no length.
                    if (!(current == start))
                        path->addSegment(new CKLineTo(start));
                    out->addChildElement(path);
                    at = end;
                }
            }
            if (block != nullptr) {
                GlobalUnlock(block);
                GlobalFree(block);
            }
        }
        px += metrics.gmCellIncX + spacing;
        py += metrics.gmCellIncY;
    }
}
