// The scan-line intersector: the spans of a horizontal line y that lie
// inside a drawing by the even-odd rule over its paths (closed ones, and
// open ones that are not degenerate, as if closed). The bitmap engraver,
// the graphics fill and the dot grids ask it row after row, so it keeps its
// record array and pools between rows. Also clipSpans, which intersects one
// span list with another or subtracts it.
//
// Per scan line: intersectCompound, buildSpans, use the spans, releaseSpans.
// The tree must already be in the scan's coordinates (element transformers
// are not applied) and made of lines and Bezier curves (pathsToCurves).
#pragma once

#include "orvex/document/block_pools.h"
#include "orvex/document/segment_crossings.h"
#include "platform/collections.h"
#include "shapecore/model/point.h"

#include <vector>

class CKElement;
class CKPath;
class CKSegment;

// The crossing items of one path's records on a horizontal line, each
// reduced to one crossing, or an overlap run (kind 7) whose first point has
// the smaller x, with the index of its record; touches at vertices are
// dropped, and so are runs along which the path only touches the line unless
// everyOverlap (the vector engraver judges runs by inside tests instead).
struct CKCrossingItem {
    CKSegmentCrossings item;
    int record;
};

// A crossing point handed to the caller (24 bytes, from the point pool).
struct CKScanPoint {
    double y;
    double x;
    intptr_t reserved;
};
static_assert(sizeof(CKScanPoint) == 24, "a point record is 24 bytes");

class CKScanlineIntersector {
public:
    static constexpr int PER_BLOCK = 1000;

    // tolerance: open paths degenerate within it are left out.
    explicit CKScanlineIntersector(double tolerance);
    ~CKScanlineIntersector() = default;
    CKScanlineIntersector(const CKScanlineIntersector&) = delete;
    CKScanlineIntersector& operator=(const CKScanlineIntersector&) = delete;

    // Adds the crossings of every scanned path of the tree with the line y
    // to points (CKScanPoint entries), kept ascending by x. Compounds,
    // engraving areas and texts are walked in child order. Throws
    // CKException "Wrong number of intersection points." when a path
    // crosses the line an odd number of times (points keeps what was added).
    void intersectCompound(CKElement* element, double y, CPtrList& points);
    void intersectPath(CKPath* path, double y, CPtrList& points);
    // Pairs the points into spans (CKSpan entries) appended to spans; the
    // points go back and the list is emptied. A point left over throws
    // "Wrong number of intersection points." (its entry goes back too).
    void buildSpans(CPtrList& points, CPtrList& spans);
    // Gives the spans back; the list is emptied.
    void releaseSpans(CPtrList& spans);
    // Gives crossing points back (after a failed row); the list is emptied.
    void releasePoints(CPtrList& points);

    CKSpanPool& getSpanPool() { return m_spanPool; }
    int getRecordCapacity() const { return static_cast<int>(m_records.size()); }

private:
    // One crossing of the ordered list of a path's scan.
    struct Crossing {
        double x;
        double y;
        double param;
    };
    void insertOrdered(const CKSegmentCrossings& item);

    std::vector<CKSegmentCrossings> m_records;
    std::vector<CKCrossingItem> m_items;
    std::vector<Crossing> m_ordered;
    CKFixedPool m_pointPool;
    CKSpanPool m_spanPool;
    double m_dTolerance;
};

// A spans A intersected with (intersect) or minus B, appended to out as new
// entries of pool. B is sorted and its spans do not overlap; an empty B is
// the caller's to handle.
void clipSpans(const CPtrList& a, const CPtrList& b, CKSpanPool* pool, CPtrList& out, bool intersect);

// Collects the crossing items of the records (see CKCrossingItem).
void collectCrossingItems(const CKSegmentCrossings* records, int count, bool everyOverlap,
                          std::vector<CKCrossingItem>& out);

// True when a path only touches the line y = V.y at the vertex V where the
// arriving segment ends and the departing one begins, judged by the
// directions there (arrive, depart) and, when they run along the line, by
// the sides on which the curves' extrema or far ends lie.
bool isCurveVertexTouch(const CKVector& arrive, const CKVector& depart, const CKPoint& arrivingStart,
                        CKSegment* arriving, CKSegment* departing);
