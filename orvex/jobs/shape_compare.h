// Shape comparison for grouping repeated elements: two elements have the
// same shape when their boxes agree in size and top and their outlines cross
// a series of horizontal scan lines at the same offsets from their boxes'
// left edges (a horizontal shift is allowed, a vertical one is not).
#pragma once

#include "platform/collections.h"

class CKElement;
class CKCompound;
class CKPath;
class CKTransformer;

// True when a and b have the same shape within tol. ta and tb (may be null)
// are applied after the elements' own transformers.
bool isSameShape(CKElement* a, CKElement* b, double tol, CKTransformer* ta, CKTransformer* tb);
// Same child count and, child by child, the same left offset within the
// compound and the same shape.
bool compareCompoundShapes(CKCompound* a, CKCompound* b, double tol, CKTransformer* ta, CKTransformer* tb);
// Same top and the same crossing offsets on scan lines from the middle of
// a's box towards its top; boxes lower than 2 compare by length.
bool comparePathShapes(CKPath* a, CKPath* b, double tol, CKTransformer* ta, CKTransformer* tb);

// Appends the crossing points (new CKPoint objects, the caller's to delete,
// see deleteScanPoints) of every scanned path of the tree at y, keeping the
// list ascending by x. t (may be null) follows each element's own transformer.
void scanElementAtY(CKElement* element, double y, CPtrList& points, CKTransformer* t);
void scanPathAtY(CKPath* path, double y, CPtrList& points, CKTransformer* t);
// Deletes the points of a scan and empties the list.
void deleteScanPoints(CPtrList& points);
