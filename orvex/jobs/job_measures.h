// Work measures the job compilers divide their progress by, the sign with a
// dead band, and cutting a given length off the start of a curve as line
// pieces. Lengths in mm.
#pragma once

#include "shapecore/model/point.h"

#include <functional>

class CKCurveTo;
class CKElement;
class CKElementVisitor;
class CKObList;
class CKPath;
class CKTransformer;

// 2 * (width + height) of the path's box under the transformer; 0 for a
// path without geometry.
double bboxPerimeter(CKPath* path, CKTransformer* t);
// height * width * dpi / 25.4 of the box under the transformer: the length
// of all scan lines over it at that resolution; 0 without geometry.
double elementScanLength(CKElement* element, CKTransformer* t, int dpi);
double pathScanLength(CKPath* path, CKTransformer* t, int dpi);
// (bottom - top) * (right - left) * dpi / 25.4 of the box: the length of all
// scan lines over it at that resolution.
double rasterPathLength(const CKRect& r, int dpi);

// v when |v| <= m, else m with the sign of v.
double clampMagnitude(double v, double m);

// What the work measures read of a dot-grid element: its number of dot rows.
// The dot-grid element implements it.
class IKDotRows {
public:
    virtual ~IKDotRows() = default;
    virtual int getDotRowCount() const = 0;
};

// The light-on length estimate of a dot grid: its box width under the
// transformer times its number of dot rows; 0 for an element without
// geometry or that is no dot grid (no IKDotRows), and for no rows.
double elementRowLength(CKElement* grid, CKTransformer* t);

// 0 when |x| <= 0.01, else -1 or 1 by the sign of x.
int signWithDeadBand(double x);

// Cuts straight pieces off the start of the curve (which starts at point)
// and appends them to out (new CKLineTo, owned by the list) until their
// length reaches `remaining`. The curve is halved until a half is flat (its
// end within sqrt(0.002) of the midpoint of the running point and the
// whole's end); one length stands for both halves of a flat piece. point
// and remaining move along. True when the length was reached inside the
// curve; false when the curve ran out first (or remaining reached 0 exactly
// at a piece's end): the caller goes on with the next curve.
bool splitSegmentAtLength(CKPoint& point, const CKCurveTo& curve, double& remaining, CKObList& out);

// Empties out and fills it with the first `length` mm of the path's first
// segment after t (new CKLineTo pieces, owned by the list): a line gives one
// line of min(length, its length); a curve, arc or spline (arcs as the
// lines they are drawn with, splines through their curve path) gives pieces
// of splitSegmentAtLength until the length is used.
void collectPathStart(CKPath* path, CKTransformer* t, double length, CKObList& out);

// Visits the outline a round pen of `width` draws around the path
// (round joins and caps): each contour as moveTo, lineTo for its lines and
// the segment's own visit for the others, then endContour.
void visitPenWidthOutline(CKPath* path, CKTransformer* t, double width, CKElementVisitor& v,
                          const std::function<void()>& endContour);
