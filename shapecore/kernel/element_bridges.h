// Element bridges: where whole elements of the object model meet the
// kernel. A bridge converts paths and compounds into kernel records
// (GeoPath, rings of GeoRegion), calls a kernel operation, converts the
// result back into new elements that belong to the caller, and frees every
// kernel record it made, on success and on failure. Bridges never throw:
// failures come back as null, false or a negative status.
//
// This file holds the conversions and the bridges of welding, difference and
// the enclosure tests. Everything here needs the kernel's memory manager
// (CKKelmBase::initialize ... cleanUp); outside it every bridge fails.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

class CKCompound;
class CKElement;
class CKObList;
class CKPath;
class CKTransformer;
class CKPoint;
class CKVector;

// ---------------------------------------------------------------------------
// Conversions

// The path element as a kernel path: arcs and splines become cubic Beziers
// (on a copy; the element is not changed), every point goes through the
// path's own transformer and then t (either may be absent), and with `close`
// an open path gets a closing line. Null for a null element, a segment that
// cannot be converted, or a kernel failure.
GeoPath* geoPathFromElement(CKPath* path, CKTransformer* t, int close);

// A new CKPath at the path's first point with a CKLineTo per line segment and
// a CKCurveTo per Bezier segment; other segments are passed over. Null for a
// null path or one without points.
CKPath* geoPathToCKPath(const GeoPath* path);
// geoPathToCKPath followed by CKPath::transform(&t) for a transformer
// without an inner one, in one pass: each point is mapped as its segment is
// made (the same results), instead of every segment being visited again.
CKPath* geoPathToPlacedCKPath(const GeoPath* path, const CKTransformer& t);

// geoPathFromElement wrapped into a one-edge region with its area, brought
// into the normal form of an outline (area below 1e-6). Null on failure.
GeoRegion* geoRegionFromElement(CKPath* path, CKTransformer* t, int close);

// Appends to the ring a region for every path among the compound's children
// (recursing into child compounds, transformers composed own-then-given);
// other elements and failed conversions are passed over.
void geoRegionsFromCompound(CKCompound* compound, CKTransformer* t, int close, GeoRegion*& ring);

// The regions of the paths of a list (compounds recursed into), each closed
// with a line when open. Null for a null or empty list.
GeoRegion* geoRegionsFromList(CKObList* list, CKTransformer* t);

// A new compound with the colour index holding one path per top-level region
// whose edges join into one path, each with the colour index. Null for a
// null ring.
CKCompound* geoRegionsToCompound(GeoRegion* ring, int colour);

// ---------------------------------------------------------------------------
// Bridges

// The union of the closed paths of the list (open ones closed by a line):
// outlines and holes as paths of a new compound; null when the list gives no
// region or a kernel step fails.
CKCompound* geoDoWelding(CKObList* list, CKTransformer* t, int colour);

// The closed paths of list a minus those of list b; null when either list
// gives no region or a kernel step fails.
CKCompound* geoDoDiff(CKObList* a, CKTransformer* ta, CKObList* b, CKTransformer* tb, int colour);

// The relation of region a to region b for the enclosure tests: 51 a inside
// b, 52 b inside a, 53 coincident, 54 apart (also when either is open), 55
// crossing. GEO_UNKNOWN_KIND for an impossible box relation; the negative
// status of a step.
GeoStatus geoClassifyRegionPair(GeoRegion* a, GeoRegion* b, int16_t& relation);

// The C2 spline through n points with the given end tangents as a new path
// of CKCurveTo segments starting at the first point (out); out stays null
// unless the status is not negative. GEO_BAD_ARG for fewer than two points
// or a null array, the kernel's status otherwise.
GeoStatus geoSplineInterpolate(int32_t n, const CKPoint* points, const CKVector& startTangent,
                               const CKVector& endTangent, CKPath*& out);

// ---------------------------------------------------------------------------
// Smoothing

struct GeoFitParams;
class CMapPtrToPtr;

// The fitter's parameter record as the smoothing and vectorising bridges
// fill it from the four values of a parameter object.
GeoFitParams geoSmoothingParams(double tolerance, int approxType, int sharpCorner, bool roundCorner);

// Fits the n points (drawing units) with lines and cubic Beziers into a new
// path (out; null unless the status is not negative). GEO_NO_MEMORY when the
// point block cannot be had; the fitter's status otherwise.
GeoStatus geoSmoothPointRun(int32_t n, const GeoFitParams& params, const GeoXY* points, CKPath*& out);

// A smoothed copy of the path: runs of three or more lines are fitted (in
// the coordinates of t when given, stored back in the path's own ones), any
// other segment is copied. A run whose fit fails keeps its lines. On success
// the map receives path -> new path and the result is true; false, with the
// map untouched, for a path without segments, a singular t, a degenerate
// result, or when no run could be fitted. The path is not changed.
bool geoSmoothPath(CKPath* path, const GeoFitParams& params, CMapPtrToPtr* map, CKTransformer* t);
