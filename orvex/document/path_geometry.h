// Stateless geometry helpers shared by the job compilers, the engravers and
// the scan-line code: directions of segments at their ends, extrema of cubic
// curves along one axis, rounding to thousandths, turning a tree's paths into
// curves, the outline of a rectangle with rounded or chamfered corners,
// drawing an element tree's outlines, a parabola through sampled values, and
// the mirror transformer across an axis.
//
// Every "equal" or "zero" test here is |a - b| <= 1e-8 unless said otherwise.
#pragma once

#include "shapecore/model/point.h"

class CDC;
class CKArcTo;
class CKElement;
class CKPath;
class CKSegment;
class CKTransformer;

// Directions of travel (unit vectors, or (0, 0) when degenerate) at the arc's
// start and end. With t, a direction d at the arc's own point P becomes
// t(P + d) - t(P).
void arcTangents(const CKArcTo& arc, CKTransformer* t, CKVector& atStart, CKVector& atEnd);

// The unit direction of travel of a segment at its start (atStart) or end.
// `start` is the segment's start already in transformed space; only the
// segment's own points are transformed by t. Lines, arcs and curves (and
// any segment kind that converts itself into curves) are handled; anything
// else gives (0, 0).
CKVector segmentTangent(const CKPoint& start, CKSegment* segment, CKTransformer* t, bool atStart);

// The cubic Bezier point at t by the Bernstein form; (-1, -1) for t outside
// 0..1.
CKPoint bezierPointAt(double t, const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e);

// The parameter in the open interval (0, 1) where the curve's x (y)
// derivative vanishes and that lies nearest to `near`, with its point. False
// when there is none.
bool curveXExtremumNear(double near, const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e,
                        double& t, CKPoint& point);
bool curveYExtremumNear(double near, const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e,
                        double& t, CKPoint& point);

// Every parameter in (0, 1) where the y derivative vanishes, in the order
// found (a double root twice), with its point; returns the count (0..2).
int curveYExtrema(const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e, double params[2],
                  CKPoint points[2]);

// Two unit directions meet at a sharp corner: a dot product of 0 or below,
// or a squared one at or below `limit` (cos^2 of the corner angle). Both
// back ends' contour writers end a run of moves there.
bool isSharpCorner(const CKVector& a, const CKVector& b, double limit);

// floor(x * 1000 + 0.5) / 1000.
double roundToThousandth(double x);
// (int)(x + 0.5): x + 0.5 truncated toward zero (the settings pages' whole
// numbers; -0.7 gives 0, -1.7 gives -1).
int roundToInt(double x);

// Converts every path of the tree into Bezier curves in place and removes
// its degenerate segments (tolerance 0). Compounds and text elements are
// walked in child order; other elements are left alone.
void pathsToCurves(CKElement* element);

// Corner styles of buildRoundedRectPath.
enum CornerStyle { CORNER_NORMAL = 0, CORNER_LINE = 1, CORNER_ARC = 2 };

// The closed outline of r with corners of percentX / percentY of the half
// width / half height: plain (style 0 or a zero size), straight chamfers
// (style 1 and any other non-zero style) or circular arcs of the smaller of
// the two sizes (style 2). Owned by the caller.
CKPath* buildRoundedRectPath(const CKRect& r, int style, double percentX, double percentY);

// Appends one piece of a rounded rectangle to path: a counter-clockwise arc
// around centre for a corner of style 2, otherwise a line to target, left out
// when target lies within 1e-8 of current.
void addCornerPiece(CKPath* path, const CKPoint& target, const CKPoint& current, const CKPoint& centre,
                    bool corner, int style);

// Fills `out` with the mirror across the vertical line x = axis (horizontal
// false: left to right, (-1, 0, 2 axis, 0, 1, 0)) or across the horizontal
// line y = axis (true: top to bottom, (1, 0, 0, 0, -1, 2 axis)); answers it.
// The one builder of mirror transformers: the mirror operations and the
// import's mirror option use it.
CKTransformer& getMirrorTransformer(CKTransformer& out, bool horizontal, double axis);

// Draws the outlines of the tree with the context's current pen: compounds
// pass their own transformer combined with t down; a path uses t when given,
// else its own transformer. Marks and other kinds draw nothing.
void drawElementOutline(CDC* dc, CKElement* element, CKTransformer* t, const CKRect* clip);

// A, B, C of y = A x^2 + B x + C through the samples at x = 0, m = (n-1)/2
// (integer division) and n - 1. Needs n >= 3; an empty series throws the
// platform's invalid-argument exception.
void fitParabola(const double* samples, int n, double& a, double& b, double& c);
