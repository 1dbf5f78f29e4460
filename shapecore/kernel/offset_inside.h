// A quick inside test for the closed contours that the offset's result
// filter asks about many points of (slivers and lenses the loop tracing
// leaves by the thousand, and the true results with hundreds of segments),
// worked one column of a point grid at a time; and the winding numbers of
// the joined offset contour round many points, by bands of y.
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/kernel/records.h"

// The answer for a point that the caller must take to the general
// point-in-region test.
inline constexpr int GEO_INSIDE_ASK_GENERAL = -2;

// Built on one closed contour of lines and arcs. The vertical line through a
// grid column is cut with every segment once (column()), and a point of that
// column is inside when an odd number of the cuts lie above it (inside()).
// The answer is the geometric one, which the general point-in-region test
// gives as well for points clear of the contour; wherever that could be in
// doubt the caller is sent to the general test: a point within the margin of
// a segment, a vertex within the margin of the column's line, the line almost
// touching an arc's circle, and whole contours that are not closed, hold
// other segments, have arcs whose points stray from their centre and angles,
// or carry a stored segment box that does not hold its segment (the general
// test passes over segments whose stored box misses its ray).
//
// One object serves contour after contour (reset()): its arrays keep their
// room, so the thousands of small results cost no allocation each.
class GeoContourInside {
public:
    GeoContourInside() = default;
    explicit GeoContourInside(const GeoPath* path) { reset(path); }

    // Takes the contour (or refuses it: usable() is then false).
    void reset(const GeoPath* path);

    // Whether the contour was taken.
    bool usable() const { return m_usable; }

    // Cuts the vertical line at x with the contour; false when the column
    // must be left to the general test.
    bool column(double x);

    // GEO_POINT_INSIDE or GEO_POINT_OUTSIDE for a point on the line of the
    // last column that returned true, or GEO_INSIDE_ASK_GENERAL.
    int inside(const GeoPathPoint& p) const;

    // Whether inside() reads few cuts and near segments on the current
    // column (a few dozen steps a point).
    bool cheap() const { return m_y.size() + m_near.size() <= 8; }

    // The answers of inside() for the n points of the last column at rows
    // y0 + (j + offset) * h, j = 0 .. n-1 (the same arithmetic), worked
    // for the whole column at once: the parity from the sorted cuts, the
    // margin only where a near segment's rows reach. False (answers left
    // unset) when there is no such column or h is not positive.
    bool rows(double y0, double h, double offset, int n, int* answers);

private:
    struct Segment {
        GeoPathPoint a{}, b{}, mid{}, centre{}, boxMin{}, boxMax{};
        double radius = 0.0, chordX = 0.0, chordY = 0.0, midSide = 0.0;
        bool arc = false;
    };

    // A segment near the current column, with the rows of the column that
    // may lie within the margin of it.
    struct Near {
        int32_t segment;
        double lo, hi;
    };

    static Near nearRows(const Segment& g, int32_t k, double x, double m);
    bool nearPoint(const Segment& g, const GeoPathPoint& p) const;
    static bool storedBoxHolds(const GeoPath* path, int32_t index, const Segment& g);
    static bool onArcAt(const Segment& g, double angle, const GeoPathPoint& p);
    bool take(const GeoPath* path);

    std::vector<Segment> m_segments;
    std::vector<double> m_y;      // the cuts of the current column
    std::vector<double> m_sorted; // the same, in increasing order (rows())
    std::vector<Near> m_near;     // segments whose widened box spans the current column
    double m_x = 0.0;             // the current column
    double m_margin = 0.0;
    bool m_usable = false;
    bool m_columnReady = false;
};

// Winding number of a closed contour in separated form (lines and arcs; a
// line stands in for any gap between a segment's end and the next start)
// round p, by the signed crossings of the ray from p towards +x (upward +1,
// downward -1). False when p lies on the contour (a crossing within 1e-9
// of it) or the contour's codes do not make whole segments.
bool geoWindingAround(const GeoPath* path, const GeoPathPoint& p, int& winding);

// geoWindingAround for many points of one contour: the contour's pieces
// (segments and gap lines) are sorted once into bands of y, and a point
// asks only the pieces of its band, each by the same test and arithmetic.
// The winding is a sum of the pieces' crossings and a point on the contour
// is refused whichever piece finds it, so every answer is geoWindingAround's.
// The bands are made at the first question; contours whose extent is not
// finite, and small ones, are scanned whole. The path must stay unchanged
// while the object answers for it.
class GeoContourWinding {
public:
    GeoContourWinding() = default;
    explicit GeoContourWinding(const GeoPath* path) : m_path(path) {}

    bool around(const GeoPathPoint& p, int& winding);

private:
    struct Piece {
        const GeoPathPoint* a; // a line from a to b, or the arc of five points from a
        const GeoPathPoint* b;
        double lo, hi; // the rows the piece can cross
    };

    void build();
    // The band of row y: monotonic in y, the ends taking what lies beyond.
    int32_t bandOf(double y) const
    {
        const double t = (y - m_y0) / m_step;
        if (!(t > 0.0))
            return 0;
        if (t >= m_bands)
            return m_bands - 1;
        return static_cast<int32_t>(t);
    }

    const GeoPath* m_path = nullptr;
    bool m_built = false;
    bool m_broken = false; // codes that do not make whole segments
    bool m_banded = false;
    double m_y0 = 0.0, m_step = 1.0;
    int32_t m_bands = 0;
    std::vector<Piece> m_pieces;
    std::vector<int32_t> m_first; // m_bands + 1 starts into m_members
    std::vector<int32_t> m_members;
};
