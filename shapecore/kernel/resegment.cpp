// Re-segmentation of offset results into lines and cubic Beziers.
#include "shapecore/kernel/resegment.h"

#include <algorithm>
#include <cmath>

#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"

namespace {

// Evaluation failures are not reported. The caller gets the default-constructed vector, and
// directionOf copes with one too short to have a direction.
GeoVector tangentAt(const GeoPathPoint* seg, GeoCode nextCode, double t)
{
    GeoVector v;
    double x = 0.0, y = 0.0;
    if (!geoFailed(geoSegmentEval(seg, nextCode, t, GEO_EVAL_TANGENT, x, y))) {
        v.x = x;
        v.y = y;
    }
    return v;
}

// Positive when b points counter-clockwise of a with the y axis up. The control polygon tests in
// geoFitRunWithBezier compare only its signs.
double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The output under construction with the capacities of its arrays.
struct Output {
    // Owned by geoResegmentPath, which frees it when any append fails, so the helpers below return
    // a status without cleaning up.
    GeoPath* path = nullptr;
    // Counted in points and seeded with the input's point count, whereas boxCapacity counts boxes,
    // one per segment.
    int32_t capacity = 0;
    int32_t boxCapacity = 0;
};

// Appends points[1..count-1] with their codes (the first equals the current
// end of the output) and one box per segment.
GeoStatus appendPoints(Output& out, const GeoPathPoint* points, const GeoCode* codes, int32_t count,
                       const GeoPathPoint* mins, const GeoPathPoint* maxes, int32_t segments)
{
    return geoAppendSegments(out.path, out.capacity, count - 1, segments, points + 1, codes + 1, mins, maxes,
                             out.boxCapacity);
}

// ctrl[0] is never written, because the output already ends there. The caller must make it equal
// to that end, or the curve stored differs from the one whose box is computed here.
GeoStatus appendBezier(Output& out, const GeoPathPoint ctrl[4])
{
    static const GeoCode codes[4] = {GEO_CODE_START, GEO_CODE_BEZIER_CONTROL, GEO_CODE_BEZIER_CONTROL,
                                     GEO_CODE_BEZIER_END};
    GeoPathPoint mn, mx;
    geoBezierBox(ctrl, mn, mx);
    return appendPoints(out, ctrl, codes, 4, &mn, &mx, 1);
}

// One segment on its own: a line stays a line, an arc becomes Beziers of at
// most a quarter turn that run in the arc's own direction.
GeoStatus segmentToOutput(Output& out, const GeoPath* path, const GeoSegmentMeasure& m)
{
    const GeoPathPoint* seg = path->points + m.position;
    if (!m.arc) {
        GeoPathPoint pts[2] = {seg[0], seg[1]};
        static const GeoCode codes[2] = {GEO_CODE_START, GEO_CODE_LINE_END};
        GeoPathPoint mn, mx;
        // Here the maximum comes before the minimum, the reverse of geoBezierBox and appendPoints.
        geoBoxOfTwoPoints(pts[0], pts[1], mx, mn);
        return appendPoints(out, pts, codes, 2, &mn, &mx, 1);
    }
    const GeoPathPoint& centre = seg[2];
    // An arc's five points are start, mid, centre, angles and end. The angles point holds the
    // start angle in x and the signed sweep in y, so it is not a position.
    const double start = seg[3].x;
    const double sweep = seg[3].y;
    const double radius = geoDistance(seg[0], centre);
    GeoXY pairs[GEO_ARC_BEZIER_MAX_PAIRS];
    int32_t count = 0;
    // The converter is given a non-negative sweep, so a negative one is described from its far
    // end. With start 1.0 and sweep -0.5 it converts from 0.5 over 0.5, and the pairs are then
    // reversed to run from 1.0 back to 0.5.
    GeoStatus st = sweep < 0.0
                       ? geoArcToBeziers(count, radius, centre.x, centre.y, start + sweep, -sweep, pairs,
                                         GEO_ARC_BEZIER_MAX_PAIRS)
                       : geoArcToBeziers(count, radius, centre.x, centre.y, start, sweep, pairs,
                                         GEO_ARC_BEZIER_MAX_PAIRS);
    if (geoFailed(st))
        return st;
    if (sweep < 0.0)
        geoReverseXY(count, pairs);
    // The pairs carry one extra entry at each end, so p pieces come as 3p + 3 pairs: 6 give one
    // piece, 9 give two. Because the extras are symmetric, reversing the pairs leaves the used
    // range, 1 to 3p + 1, in place.
    const int32_t pieces = count >= 6 ? count / 3 - 1 : 0;
    if (pieces == 0) {
        // An arc too short for a Bezier: a line to its end keeps the contour connected.
        GeoPathPoint pts[2] = {seg[0], seg[4]};
        static const GeoCode codes[2] = {GEO_CODE_START, GEO_CODE_LINE_END};
        GeoPathPoint mn, mx;
        geoBoxOfTwoPoints(pts[0], pts[1], mx, mn);
        return appendPoints(out, pts, codes, 2, &mn, &mx, 1);
    }
    for (int32_t k = 0; k < pieces; ++k) {
        GeoPathPoint ctrl[4];
        for (int i = 0; i < 4; ++i) {
            // Neighbouring pieces share a pair: piece 0 reads 1 to 4 and piece 1 reads 4 to 7, so
            // inner joints meet exactly.
            ctrl[i].x = pairs[3 * k + 1 + i].x;
            ctrl[i].y = pairs[3 * k + 1 + i].y;
        }
        // The ends are the arc's own points, so the contour stays exactly joined.
        if (k == 0)
            ctrl[0] = seg[0];
        // With a single piece this test and the one above both hold, and both ends are replaced.
        if (k == pieces - 1)
            ctrl[3] = seg[4];
        st = appendBezier(out, ctrl);
        if (geoFailed(st))
            return st;
    }
    return GEO_OK;
}

// Average of a run's end tangent with its neighbour's across the joint
// whose turn (the absolute angle between the two, which is the same either
// way round) is given, when that turn is below 20 degrees.
GeoVector averaged(const GeoVector& own, const GeoVector& neighbour, double turn)
{
    // Both runs meeting at a joint average the same two vectors, so two curves fitted on either
    // side share a tangent direction there. The result is not normalised.
    if (turn < GEO_RUN_TANGENT_AVERAGE)
        return GeoVector{(own.x + neighbour.x) * 0.5, (own.y + neighbour.y) * 0.5};
    return own;
}

// The direction angle of a tangent as the angle between two directions
// takes it: 0 for a vector too short to have one.
double directionOf(const GeoVector& v)
{
    // The limit is on the squared length, so vectors shorter than about 4.5e-7 count as having no
    // direction.
    return v.x * v.x + v.y * v.y < 2e-13 ? 0.0 : std::atan2(v.y, v.x);
}

// The signed angle from direction angle `from` to `to`, brought into
// [-pi, pi]: the angle between two directions, from their angles.
double angleFromTo(double from, double to)
{
    // From 3.0 to -3.0 the raw difference is -6.0, but the result is about 0.283, the short way
    // across pi.
    double d = geoReduceAngle(to - from);
    if (std::fabs(d) > GEO_PI)
        d += d > 0.0 ? -GEO_2PI : GEO_2PI;
    return d;
}

GeoPathPoint segmentEnd(const GeoPath* path, const GeoSegmentMeasure& m)
{
    // Positions index a segment's start point. A line ends one point later, an arc four.
    return path->points[m.position + (m.arc ? 4 : 1)];
}

} // namespace

// Fills one record per segment, so the array needs segmentCount entries. Only lines and complete
// arcs are accepted; any other code gives GEO_BAD_CODE, with the records filled so far left in the
// array.
GeoStatus geoMeasureSegments(const GeoPath* path, GeoSegmentMeasure* measures)
{
    if (path == nullptr || measures == nullptr)
        return GEO_BAD_ARG;
    int32_t pos = 0;
    double cumulative = 0.0;
    double previousEnd = 0.0; // direction angle of the previous segment's end tangent
    for (int32_t k = 0; k < path->segmentCount; ++k) {
        if (pos + 1 >= path->pointCount)
            return GEO_BAD_CODE;
        const GeoCode nc = path->codes[pos + 1];
        GeoSegmentMeasure& m = measures[k];
        m.position = pos;
        const GeoPathPoint* seg = path->points + pos;
        double length = 0.0;
        if (nc == GEO_CODE_LINE_END) {
            m.arc = false;
            length = geoDistance(seg[0], seg[1]);
            // Half the length for a line, the radius for an arc. geoSharpestJoint uses it to weigh
            // the turn at a joint.
            m.size = 0.5 * length;
            m.sweep = 0.0;
            pos += 1;
        } else if (nc == GEO_CODE_ARC_MID) {
            // All four further points must exist and carry the right codes before the centre and
            // angles are read below.
            if (pos + 4 >= path->pointCount || path->codes[pos + 2] != GEO_CODE_ARC_CENTRE ||
                path->codes[pos + 3] != GEO_CODE_ARC_ANGLES || path->codes[pos + 4] != GEO_CODE_ARC_END)
                return GEO_BAD_CODE;
            m.arc = true;
            m.sweep = seg[3].y;
            m.size = geoDistance(seg[0], seg[2]);
            length = m.size * std::fabs(m.sweep);
            pos += 4;
        } else {
            return GEO_BAD_CODE;
        }
        // The total includes this segment, so a segment's own length is the difference from the
        // record before it.
        cumulative += length;
        m.cumulative = cumulative;
        // A line has one tangent; each direction angle is taken once.
        m.startTangent = tangentAt(seg, nc, 0.0);
        const double start = directionOf(m.startTangent);
        double end = start;
        if (m.arc) {
            m.endTangent = tangentAt(seg, nc, 1.0);
            end = directionOf(m.endTangent);
        } else {
            m.endTangent = m.startTangent;
        }
        // The turn belongs to the joint after this segment and is known only once the next one is
        // measured. The last segment keeps 0, so the closing joint of a closed path is not
        // measured.
        m.turn = 0.0;
        if (k > 0)
            measures[k - 1].turn = std::fabs(angleFromTo(previousEnd, start));
        previousEnd = end;
    }
    return GEO_OK;
}

// Grows a run greedily from `first` and returns at least that one segment. Growth stops at the
// segment limit, at too much total turning, at too sharp a joint or where arcs change direction.
GeoRun geoFindSmoothRun(const GeoSegmentMeasure* measures, int32_t segmentCount, int32_t first)
{
    GeoRun run{first, first};
    const GeoSegmentMeasure& a = measures[first];
    double previousLength = a.cumulative - (first > 0 ? measures[first - 1].cumulative : 0.0);
    double runLength = previousLength;
    // Sweeps and joint turns are added as absolute values, so left and right bends do not cancel
    // out.
    double totalTurn = a.arc ? std::fabs(a.sweep) : 0.0;
    int sense = a.arc ? (a.sweep > 0.0 ? 1 : -1) : 0;
    while (run.last + 1 < segmentCount && run.last - run.first + 1 < GEO_RUN_MAX_SEGMENTS) {
        const GeoSegmentMeasure& cur = measures[run.last];
        const GeoSegmentMeasure& next = measures[run.last + 1];
        const double jointTurn = cur.turn;
        totalTurn += jointTurn;
        int nextSense = 0;
        if (next.arc) {
            totalTurn += std::fabs(next.sweep);
            nextSense = next.sweep > 0.0 ? 1 : -1;
        }
        if (totalTurn > GEO_RUN_MAX_TURN)
            break;
        const double nextLength = next.cumulative - cur.cumulative;
        runLength += nextLength;
        // A joint may turn more when its two segments are short compared with the run so far. The
        // first joint has a ratio of 1; two segments of length 1 in a run of length 10 have a
        // ratio of 5. GEO_RUN_JOINT_LIMIT caps the result, and alone applies when both lengths are
        // too small to divide by.
        double allowed = GEO_RUN_JOINT_LIMIT;
        if (previousLength + nextLength >= 1e-8)
            allowed = std::min(GEO_RUN_JOINT_LIMIT, runLength * GEO_RUN_JOINT_SCALE / (previousLength + nextLength));
        if (jointTurn >= allowed)
            break;
        // Lines have sense 0 and do not reset the run's sense, so arcs of opposite direction
        // cannot share a run even with lines between them.
        if (nextSense != 0 && sense != 0 && nextSense != sense)
            break;
        ++run.last;
        previousLength = nextLength;
        if (sense == 0)
            sense = nextSense;
    }
    return run;
}

// Returns the segment before the joint with the largest turn weighted by its neighbours' sizes;
// the earliest wins a tie. For a run of two or more segments the result is below run.last, so a
// split after it leaves both parts non-empty.
int32_t geoSharpestJoint(const GeoSegmentMeasure* measures, const GeoRun& run)
{
    int32_t best = run.first;
    // Scores are not negative, so starting at -1 lets the first joint win even when no joint
    // turns.
    double bestScore = -1.0;
    for (int32_t k = run.first; k < run.last; ++k) {
        const double score = (measures[k].size + measures[k + 1].size) * measures[k].turn;
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    return best;
}

GeoStatus geoFitRunWithBezier(double tolerance, const GeoPath* path, const GeoSegmentMeasure* measures,
                              const GeoRun& run, int& fitted, GeoPathPoint ctrl[4])
{
    // GEO_OK with fitted 0 means that no acceptable cubic was found and the caller should split
    // the run. ctrl may already have been written by then, so it counts only when fitted is 1.
    fitted = 0;
    if (run.last < run.first || run.first < 0 || run.last >= path->segmentCount)
        return GEO_BAD_ARG;
    const int32_t n = run.last - run.first + 1;
    const double startLength = run.first > 0 ? measures[run.first - 1].cumulative : 0.0;
    const double runLength = measures[run.last].cumulative - startLength;
    if (runLength < 1e-8)
        return GEO_NOT_FOUND;
    // For segment lengths 2, 3 and 5 the fractions are 0.2, 0.5 and 1. The ends are returned as
    // exact 0 and 1, free of rounding.
    auto fraction = [&](int32_t i) -> double { // fraction at the end of the run's i-th segment, f(0) = 0
        if (i <= 0)
            return 0.0;
        if (i >= n)
            return 1.0;
        return (measures[run.first + i - 1].cumulative - startLength) / runLength;
    };

    // Mid point: a joint at half length, else the middle or end of the
    // segment holding the half-length point.
    int32_t midSegment = -1; // run-relative segment index
    double local = 0.0, t = 0.5;
    for (int32_t i = 1; i <= n; ++i) {
        const double fi = fraction(i);
        const double fp = fraction(i - 1);
        // With lengths 2, 3 and 5 this matches at i = 2 and picks the start of the third segment.
        // The test i < n guarantees that a following segment exists.
        if (std::fabs(fi - 0.5) < 1e-6 && i < n) {
            midSegment = i; // local parameter 0 of the following segment
            local = 0.0;
            t = fi;
            break;
        }
        if (fi > 0.5 && fp < 0.5) {
            midSegment = i - 1;
            // q is how far into the segment half length falls. Lengths 1, 5 and 4 give q = 0.8 and
            // fi = 0.6, so the joint at 0.6 is used; lengths 3, 4 and 3 give q = 0.5, so the
            // segment's middle is used with t = 0.5.
            const double q = (0.5 - fp) / (fi - fp);
            if (q >= 0.75 && i != n && fi <= 0.8) {
                local = 1.0;
                t = fi;
            } else {
                local = 0.5;
                t = (fp + fi) * 0.5;
            }
            break;
        }
    }
    if (midSegment < 0)
        return GEO_BAD_ARG;
    const GeoSegmentMeasure& mm = measures[run.first + midSegment];
    GeoPathPoint mid;
    {
        double x = 0.0, y = 0.0;
        const GeoStatus st = geoSegmentEval(path->points + mm.position, path->codes[mm.position + 1], local,
                                            GEO_EVAL_POINT, x, y);
        if (geoFailed(st))
            return st;
        mid.x = x;
        mid.y = y;
    }

    // End tangents, averaged with the neighbours inside the path.
    GeoVector t0 = measures[run.first].startTangent;
    // A run that touches an end of the path keeps its own tangent there; a closed path is not
    // wrapped round to find a neighbour.
    GeoVector t1 = measures[run.last].endTangent;
    if (run.first > 0)
        t0 = averaged(t0, measures[run.first - 1].endTangent, measures[run.first - 1].turn);
    if (run.last < path->segmentCount - 1)
        t1 = averaged(t1, measures[run.last + 1].startTangent, measures[run.last].turn);

    // Handles through the mid point.
    if (t < 0.2 || t > 0.8)
        return GEO_BAD_ARG;
    const GeoPathPoint p0 = path->points[measures[run.first].position];
    const GeoPathPoint p3 = segmentEnd(path, measures[run.last]);
    // The handles lie at p0 + a * t0 and p3 + b * t1, so the cubic at t is c0 * p0 + c3 * p3 + a *
    // w1 * t0 + b * w2 * t1. Making it pass through mid leaves two linear equations for a and b.
    const double s = 1.0 - t;
    const double w1 = 3.0 * s * s * t;
    const double w2 = 3.0 * s * t * t;
    const double c0 = s * s * s + w1;
    const double c3 = w2 + t * t * t;
    const double ex = mid.x - c0 * p0.x - c3 * p3.x;
    const double ey = mid.y - c0 * p0.y - c3 * p3.y;
    // Near-parallel end tangents give no unique solution. A straight chain of lines ends here too,
    // so it is split until each line is output as itself.
    const double det = t0.x * t1.y - t0.y * t1.x;
    if (std::fabs(det) < 1e-8)
        return GEO_OK;
    // For a unit quarter circle from (0,0) heading (1,0) to (1,1) heading (0,1), mid is (0.707,
    // 0.293), ex is 0.207 and ey is -0.207. With both weights 0.375 this gives a = 0.552 and b =
    // -0.552.
    const double a = (ex * t1.y - ey * t1.x) / (det * w1);
    const double b = (t0.x * ey - t0.y * ex) / (det * w2);
    // The first handle must run forward from the start and the second backward from the end, hence
    // the opposite signs.
    if (a < 0.0 || b > 0.0)
        return GEO_OK;
    ctrl[0] = p0;
    ctrl[1].x = p0.x + a * t0.x;
    ctrl[1].y = p0.y + a * t0.y;
    ctrl[2].x = p3.x + b * t1.x;
    ctrl[2].y = p3.y + b * t1.y;
    ctrl[3] = p3;

    // Control polygon.
    const double ax = ctrl[1].x - p0.x, ay = ctrl[1].y - p0.y;
    const double dx = p3.x - p0.x, dy = p3.y - p0.y;
    const double hx = p3.x - ctrl[2].x, hy = p3.y - ctrl[2].y;
    // Neither handle may point against the chord.
    if (ax * dx + ay * dy < 0.0 || dx * hx + dy * hy < 0.0)
        return GEO_OK;
    const double c = cross(ax, ay, dx, dy);
    // Opposite signs put both control points on the same side of the chord, which rules out an S
    // shape. The negated comparison also rejects a zero-length handle and NaN.
    if (!(c * cross(hx, hy, dx, dy) < 0.0))
        return GEO_OK;
    // The second control point must lie on the same side of the first handle's line as the end
    // point, so the polygon does not fold over.
    if (!(c * cross(ax, ay, ctrl[2].x - p0.x, ctrl[2].y - p0.y) > 0.0))
        return GEO_OK;

    // Samples of the cubic against the run.
    GeoBezierCoeffs coeffs;
    geoBezierCoefficients(ctrl, coeffs);
    const int32_t lastPosition = measures[run.last].position;
    for (int32_t k = 0; k < n; ++k) {
        const double fk = fraction(k);
        const double span = fraction(k + 1) - fk;
        // A segment covering over 0.8 of the run gets four samples, since the others add few.
        const int count = span > 0.8 ? 4 : 2;
        const int32_t segPos = measures[run.first + k].position;
        int32_t hint = segPos;
        for (int j = 1; j <= count; ++j) {
            // The curve parameter is taken as the length fraction. Clamping keeps samples off the
            // ends, where the cubic meets the run by construction.
            const double u = std::clamp(fk + span * j / count, 0.01, 0.99);
            double x = 0.0, y = 0.0;
            GeoStatus st = geoBezierEval(x, y, ctrl, &coeffs, u, GEO_EVAL_POINT);
            if (geoFailed(st))
                return st;
            GeoPathPoint q;
            q.x = x;
            q.y = y;
            int32_t position = 0;
            double pt = 0.0, distance = 0.0;
            GeoPathPoint foot;
            hint = segPos;
            // The search range starts at the sample's own segment and ends at the run's last one,
            // so earlier segments are not candidates.
            st = geoNearestOnPath(q, path, segPos, lastPosition, &hint, position, pt, foot, distance);
            if (geoFailed(st))
                return st;
            if (distance > tolerance)
                return GEO_OK;
        }
    }
    fitted = 1;
    return GEO_OK;
}

// Replaces *path only on success, freeing the old path; on failure the caller's path stays as it
// was. Runs are tried from the front, and one that cannot be fitted is split until its parts fit
// or are single segments.
GeoStatus geoResegmentPath(double tolerance, GeoPath** path)
{
    if (path == nullptr || *path == nullptr)
        return GEO_BAD_ARG;
    const GeoPath* in = *path;
    if (in->pointCount <= 0 || in->segmentCount <= 0 || in->points == nullptr || in->codes == nullptr)
        return GEO_BAD_ARG;
    const int32_t n = in->segmentCount;
    GeoSegmentMeasure* measures = geoAllocArrayUnzeroed<GeoSegmentMeasure>(n); // every record is written before it is read
    if (measures == nullptr)
        return GEO_NO_MEMORY;
    GeoStatus st = geoMeasureSegments(in, measures);
    if (geoFailed(st)) {
        geoFree(measures);
        return st;
    }
    Output out;
    st = geoCreatePath(n, &out.path, in->pointCount);
    if (geoFailed(st)) {
        geoFree(measures);
        return st;
    }
    out.capacity = in->pointCount;
    out.boxCapacity = n;
    // The append helpers skip the first point they are given, so the start must already be in
    // place.
    out.path->points[0] = in->points[0];
    out.path->codes[0] = GEO_CODE_START;
    out.path->pointCount = 1;
    out.path->segmentCount = 0;

    // Holds the right-hand parts of split runs. The last one pushed comes next along the path, so
    // popping from the top keeps the output in path order.
    GeoRun stack[GEO_RUN_STACK_SIZE];
    int32_t stackSize = 0;
    GeoRun run{0, -1};
    int32_t nextFirst = 0;
    bool lastFitted = true;
    bool started = false;
    for (;;) {
        if (lastFitted && started && run.last == n - 1)
            break;
        if (lastFitted) {
            if (stackSize > 0) {
                const bool only = stackSize == 1;
                run = stack[--stackSize];
                // A lone leftover segment may join the segments after the original run, so a new
                // run is grown from it.
                if (only && run.first == run.last && run.last != n - 1)
                    run = geoFindSmoothRun(measures, n, run.first);
            } else {
                run = geoFindSmoothRun(measures, n, nextFirst);
            }
        } else {
            // If run 4..9 is sharpest after 6, then 7..9 is stacked and 4..6 is tried next. The
            // push needs the old run.last, so it precedes the change below.
            const int32_t h = geoSharpestJoint(measures, run);
            // Clearing a full stack loses no segments: once the current part is output, nextFirst
            // points just after it and new runs are searched from there.
            if (stackSize < GEO_RUN_STACK_SIZE)
                stack[stackSize++] = GeoRun{h + 1, run.last};
            else
                stackSize = 0;
            run.last = h;
        }
        started = true;
        int fitted = 0;
        // Single segments need no fit and are always accepted, which guarantees that splitting
        // ends.
        if (run.first == run.last) {
            st = segmentToOutput(out, in, measures[run.first]);
            fitted = 1;
        } else {
            GeoPathPoint ctrl[4];
            st = geoFitRunWithBezier(tolerance, in, measures, run, fitted, ctrl);
            if (!geoFailed(st) && fitted)
                st = appendBezier(out, ctrl);
        }
        if (geoFailed(st)) {
            geoFreePath(&out.path);
            geoFree(measures);
            return st;
        }
        lastFitted = fitted != 0;
        if (lastFitted)
            nextFirst = run.last + 1;
    }
    geoFree(measures);
    geoUpdatePathBox(out.path);
    // `in` points to the path freed here and must not be used afterwards.
    geoFreePath(path);
    *path = out.path;
    return GEO_OK;
}

// Handles every edge of the regions in this ring, but not their child rings. The first failure
// stops the walk, with earlier paths already replaced and all paths still valid.
GeoStatus geoResegmentRegions(double tolerance, GeoRegion* ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoRegion* region = ring;
    do {
        GeoEdge* edge = region->edges;
        if (edge != nullptr) {
            do {
                const GeoStatus st = geoResegmentPath(tolerance, &edge->path);
                if (geoFailed(st))
                    return st;
                edge = edge->next;
            } while (edge != region->edges);
        }
        region = region->next;
    } while (region != ring);
    return GEO_OK;
}
