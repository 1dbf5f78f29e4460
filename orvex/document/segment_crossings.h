// Crossings of a path's segments with one horizontal or vertical line, and
// the point-in-path test built on them.
//
// The caller makes one CKSegmentCrossings record per segment, in path order,
// with its start point and segment filled; the intersectors fill the rest.
// The records form a cycle: the one after the last is the first. Only lines
// and Bezier curves are intersected (turn arcs and splines into curves
// first, see pathsToCurves).
#pragma once

#include "shapecore/model/point.h"

#include <vector>

class CKPath;
class CKSegment;
class CPtrList;

struct CKSegmentCrossings {
    // Kinds: 0 no crossing, 1 crossings, 7 the segment lies along the line;
    // other codes of the geometry library count as no usable crossing.
    static constexpr int NONE = 0;
    static constexpr int CROSS = 1;
    static constexpr int OVERLAP = 7;
    static constexpr int MAX_CROSSINGS = 5;

    int kind = NONE;
    int count = 0;
    double params[MAX_CROSSINGS] = {};
    CKPoint points[MAX_CROSSINGS];
    CKPoint start;
    CKSegment* segment = nullptr; // not owned

    bool hasCrossings() const { return count > 0; }
    bool isOverlap() const { return kind == OVERLAP; }
};

// Copies every field of a record.
void copyIntersectionRecord(CKSegmentCrossings& to, const CKSegmentCrossings& from);

// Makes the records of the path's segments, in path order: no crossings,
// each with its start point and segment. Records too few for the segments
// grow to 50 more than needed (kept for the next path). Answers the number
// of segments; the path has a segment list.
int loadPathRecords(CKPath& path, std::vector<CKSegmentCrossings>& records);

// Fills every record for the line x = const (from top - 2 to bottom + 2 of
// the path's box). Crossings shared by two segments at a vertex are all kept.
void intersectVerticalLine(CKSegmentCrossings* records, int count, const CKRect& box, double x);

// Fills every record for the line y = const (from left - 5 to right + 5),
// keeping exactly one crossing at each vertex on the line: a line's at an
// inner vertex by the segment ending there, a curve's by the curve starting
// there; at the closing vertex by the first record for lines and by the last
// one for curves.
void intersectHorizontalLine(CKSegmentCrossings* records, int count, const CKRect& box, double y);

// True when the path only touches the line x (X) or y (Y) = const at the
// vertex where a ends and b begins.
bool isVertexTouchX(const CKSegmentCrossings& a, const CKSegmentCrossings& b);
bool isVertexTouchY(const CKSegmentCrossings& a, const CKSegmentCrossings& b);

// True when the path comes from and returns to the same side of the line
// around the run of overlap records that starts at index i.
bool isOverlapTouchX(const CKSegmentCrossings* records, int i, int count);
bool isOverlapTouchY(const CKSegmentCrossings* records, int i, int count);

// An ordered set of crossing points of one ray, ascending by one key (x for
// horizontal rays, y for vertical ones); equal keys are kept once.
class CKCrossingSet {
public:
    enum Key { KEY_X, KEY_Y };
    explicit CKCrossingSet(Key key) : m_key(key) {}

    // Adds (x, y, flag) unless an entry with an equal key exists (nothing
    // changes then): the new entry's index in key order, or -1.
    int insertUnique(double x, double y, int flag);

    int getFlaggedCount() const { return m_nFlagged; }
    int getTotalCount() const { return m_nTotal; }
    struct Entry {
        double x;
        double y;
        int flag;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    Key m_key;
    std::vector<Entry> m_entries;
    int m_nFlagged = 0;
    int m_nTotal = 0;
};

// Adds the crossings of the records (filled at the test point's x, resp. y)
// to the sets on either side of the point along the line: below/above for
// the vertical line, left/right for the horizontal one. A crossing level
// with the point goes to above, resp. right.
void collectVerticalRayCrossings(const CKSegmentCrossings* records, int count, const CKPoint& p, CKCrossingSet& below,
                                 CKCrossingSet& above);
void collectHorizontalRayCrossings(const CKSegmentCrossings* records, int count, const CKPoint& p,
                                   CKCrossingSet& left, CKCrossingSet& right);

// True when p lies inside: the crossings on any of the four rays from p are
// odd in number. horizontal was filled at p.y, vertical at p.x, over the
// same segments in the same order.
bool isPointInsideSegments(const CKSegmentCrossings* horizontal, const CKSegmentCrossings* vertical, int count,
                           const CKPoint& p);

// Inserts a crossing item (one crossing, or an overlap whose first point has
// the smaller x) into a list of items ordered by the x of their first point.
// The list owns its items (allocated with new); so does this call: an item
// that is not inserted is deleted. Overlaps that touch or overlap merge into
// one; a crossing inside an overlap (ends included, within 1e-8) is dropped
// and an inserted overlap removes the crossings it covers; two crossings at
// one x (within 1e-8) cancel each other, unless one is at parameter 1 and
// their parameters sum to 1 (one vertex seen from both of its segments):
// then the existing one stays. True when the item itself went into the list.
bool insertIntersectionSorted(CPtrList& items, CKSegmentCrossings* item);
