// Re-segmentation of offset results: contours of lines and circular arcs are
// rewritten as lines and cubic Beziers. Runs of smoothly joined segments are
// replaced by one Bezier each when the Bezier stays within the tolerance of
// the run at its samples; a run that does not fit is split at its sharpest
// joint and the pieces are tried again. A single leftover line stays a line,
// a single leftover arc becomes Beziers of at most a quarter turn each.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Longest run: segments and total turn.
inline constexpr int32_t GEO_RUN_MAX_SEGMENTS = 30;
inline constexpr double GEO_RUN_MAX_TURN = 1.884955592;    // 108 degrees
inline constexpr double GEO_RUN_JOINT_LIMIT = 0.523598775; // 30 degrees
inline constexpr double GEO_RUN_JOINT_SCALE = 0.26179938;  // 15 degrees
inline constexpr double GEO_RUN_TANGENT_AVERAGE = 0.34906585; // 20 degrees
inline constexpr int32_t GEO_RUN_STACK_SIZE = 5;

// One record per segment of a joint-form path of lines and arcs.
struct GeoSegmentMeasure {
    int32_t position = 0;     // point position of the segment's start
    double cumulative = 0.0;  // path length from the start to this segment's end
    GeoVector startTangent;   // unit tangent at parameter 0
    GeoVector endTangent;     // unit tangent at parameter 1
    double turn = 0.0;        // |angle| from the end tangent to the next start tangent; 0 for the last
    double size = 0.0;        // half a line's length, or an arc's radius
    double sweep = 0.0;       // signed sweep of an arc, 0 for a line
    bool arc = false;
};

// A run: first and last segment index (inclusive).
struct GeoRun {
    int32_t first = 0;
    int32_t last = 0;
};

// Measures of every segment; GEO_BAD_CODE for a segment other than a line or
// an arc. measures must hold path->segmentCount records.
GeoStatus geoMeasureSegments(const GeoPath* path, GeoSegmentMeasure* measures);
// The longest smooth run from segment `first` (at most 30 segments, 108
// degrees of total turn, joints below the length-weighted limit, one turning
// sense).
GeoRun geoFindSmoothRun(const GeoSegmentMeasure* measures, int32_t segmentCount, int32_t first);
// The segment after which the run is cut: the joint of greatest
// (size + size) x turn, the first on ties; the first segment without joints.
int32_t geoSharpestJoint(const GeoSegmentMeasure* measures, const GeoRun& run);
// Tries one cubic for the run: fitted (1) with the four control points in
// ctrl, or not fitted (0). The measures are those geoMeasureSegments makes:
// the averaging of the end tangents reads the joint turns stored there. Negative statuses for a bad run (-4), a run shorter
// than 1e-8 (-1) or a failed evaluation.
GeoStatus geoFitRunWithBezier(double tolerance, const GeoPath* path, const GeoSegmentMeasure* measures,
                              const GeoRun& run, int& fitted, GeoPathPoint ctrl[4]);

// Rewrites one joint-form path of lines and arcs as lines and Beziers; the
// old path is freed and replaced on success. On failure the path is left as
// it was: GEO_BAD_ARG for a null or empty path, GEO_BAD_CODE for a segment
// that is neither a line nor an arc, GEO_NO_MEMORY, GEO_NOT_FOUND for a run
// shorter than 1e-8.
GeoStatus geoResegmentPath(double tolerance, GeoPath** path);
// Every edge of every top-level region of the ring; stops at the first
// failure. GEO_OK for an empty ring.
GeoStatus geoResegmentRegions(double tolerance, GeoRegion* ring);
