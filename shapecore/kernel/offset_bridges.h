// Outline bridges: offsets of elements of the object model. Each converts
// the elements into kernel regions (under the transformer), offsets them,
// and hands back a new compound with one path per result contour, every
// path with the colour index. They give back the kernel status, so a caller
// tells an empty result (GEO_OK with an empty compound) from a failure
// (negative status, no compound). GEO_EMPTY_RING when the input gives no
// region.
#pragma once

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

class CKCompound;
class CKObList;
class CKPath;
class CKTransformer;

// Options every bridge passes on to the offsetter.
struct GeoOffsetOptions {
    double tolerance = 0.1;
    int keepBeziers = 0;
    int simplify = 0;
};

// The outline results of a region tree (a flat ring of outlines and holes,
// each offset on its own) made into one proper tree: nested by containment;
// where that nesting holds, holes crossing their outline are resolved and
// touching results merged. Where it does not (a hole that grew past its
// outline contains or crosses it), the result is where the winding over all
// contours (outlines +1, holes -1) is at least 1: the contours are overlaid
// and the loops selected by winding. The ring may come back empty.
GeoStatus geoSettleOutlineResults(GeoRegion*& ring);

// Every closed element offset outward by d and the results united.
GeoStatus geoGenWrapupLine(CKObList* list, CKTransformer* t, double d, int connection, int colour,
                           const GeoOffsetOptions& options, CKCompound*& out);
// Inner (d < 0) or outer (d > 0) outlines of the list's elements, nested by
// depth, holes resolved against their outlines and touching results merged.
GeoStatus geoGenInOutlineList(CKObList* list, CKTransformer* t, double d, int connection, int cap, int colour,
                              const GeoOffsetOptions& options, CKCompound*& out);
// The outline of one path; an open path gets both sides and end caps. A
// negative distance on an open path gives an empty result.
GeoStatus geoGenInOutlinePath(CKPath* path, CKTransformer* t, double d, int connection, int cap, int colour,
                              const GeoOffsetOptions& options, CKCompound*& out);
// The outline of a path drawn with a pen of the given width: half the width
// on each side; a closed path gives two contours of one orientation.
GeoStatus geoGenPenWidthLine(CKPath* path, CKTransformer* t, double width, int connection, int cap, int colour,
                             const GeoOffsetOptions& options, CKCompound*& out);
