/*
 * Shortens a path of lines and arcs by replacing neighbouring segments with a single line or arc.
 * geoSimplifyPath copies the segments into one block of nodes linked as a ring, repeats
 * geoSimplifyPass until a pass merges nothing, and writes the ring back into the path only after
 * the last pass has succeeded. A pass walks the ring and gives pairs to geoMergeTwoSegments, which
 * chooses the pair merge by kind and stores the result in the first node. The merges of unlike
 * segments and of two arcs propose an arc first and a line second, and accept a candidate by
 * sample points and end tangents. The dirty flags link the passes: a pair that was refused and has
 * not changed since is normally skipped.
 */
#include "shapecore/kernel/simplify.h"

#include <cmath>

#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"

namespace {

constexpr double kStraightAngle = 3.054326191;   // 175 degrees: two lines continue each other
constexpr double kMaxMergeSweep = 2.827433388;   // 162 degrees
constexpr double kMaxTangentAngle = 0.087266462; // 5 degrees
constexpr double kTolShrink = 0.7;                // tolerance factor from one pass to the next

inline bool isLine(int32_t kind) { return kind == GEO_SIMPLIFY_LINE; }
// Both codes must be accepted here, although geoSimplifyPath itself sets only the two GEO_SIMPLIFY
// kinds.
inline bool isArc(int32_t kind) { return kind == GEO_SIMPLIFY_ARC || kind == GEO_CODE_ARC_END; }

inline double squaredDistance(const GeoPathPoint& a, const GeoPathPoint& b)
{
    // Callers compare this square with 1e-13, which corresponds to a distance of about 3.2e-7.
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Whether the second segment starts where the first ends.
inline bool joined(const GeoPathPoint& end, const GeoPathPoint& start) { return squaredDistance(end, start) <= 1e-13; }

inline const GeoPathPoint& arcEnd(const GeoPathPoint* arc) { return arc[4]; }

// Unit tangent of an arc (start, mid, centre, angles, end) at t.
GeoStatus arcTangent(const GeoPathPoint* arc, double t, GeoVector& out)
{
    // An arc does not store its radius; it is taken as the distance from start to centre, so
    // moving the start point of an arc also alters the radius used here.
    return geoArcEval(GEO_EVAL_TANGENT, out.x, out.y, arc[2], geoDistance(arc[0], arc[2]), arc[3].x, arc[3].y, t);
}

// An arc from s to e on the circle (centre, radius) from `start` over `sweep`,
// with its own midpoint.
void makeArc(const GeoPathPoint& s, const GeoPathPoint& e, const GeoPathPoint& centre, double radius, double start,
             double sweep, GeoPathPoint* out)
{
    double c, sn;
    // The signed sweep puts the midpoint on the right side: start 0 and sweep pi/2 with radius 10
    // give the angle pi/4, about (7.07, 7.07) from the centre, and a sweep of -pi/2 gives (7.07,
    // -7.07).
    geoSinCos(start + sweep / 2.0, c, sn);
    // The end points are copied, not evaluated from the circle, so the merged arc still meets its
    // neighbours exactly.
    out[0] = s;
    out[1].x = centre.x + radius * c;
    out[1].y = centre.y + radius * sn;
    out[2] = centre;
    out[3].x = start;
    out[3].y = sweep;
    out[4] = e;
}

// The arc from s over `bend` to e, when s, bend and e make a bend of less
// than a right angle, the circle through them exists with a sweep below 162
// degrees, every check point lies within the tolerance of that circle, and
// its end tangents are within 5 degrees of the given ones.
bool arcCandidate(const GeoPathPoint& s, const GeoPathPoint& bend, const GeoPathPoint& e, const GeoPathPoint* checks,
                  int checkCount, const GeoVector& startTangent, const GeoVector& endTangent, double tolerance,
                  GeoPathPoint* out)
{
    GeoVector us, ue;
    // A point that coincides with the bend gives no direction, and the candidate is refused.
    if (geoUnitVectorBetween(s, bend, us) != GEO_OK || geoUnitVectorBetween(e, bend, ue) != GEO_OK)
        return false;
    // Both vectors point towards the bend, so on a nearly straight course they oppose each other.
    // A turn of 10 degrees gives a dot product of -0.985 and a cross product of 0.174 and passes.
    // A cross product up to 0.001 is almost straight and is left to the line candidate. The
    // negated comparisons, here and below, also refuse NaN.
    if (!(std::fabs(us.x * ue.y - us.y * ue.x) > 0.001) || !(us.x * ue.x + us.y * ue.y < 0.0))
        return false;
    GeoPathPoint centre;
    double radius = 0.0, start = 0.0, sweep = 0.0;
    // Preset to a failure, so the circle counts only when the routine reports GEO_OK.
    GeoStatus outcome = GEO_DEGENERATE;
    geoCircleBy3Points(&centre, &radius, &start, &sweep, nullptr, &outcome, s, bend, e);
    if (outcome != GEO_OK || !(std::fabs(sweep) < kMaxMergeSweep))
        return false;
    // The distance is radial and refers to the whole circle, not to the part between s and e.
    for (int i = 0; i < checkCount; ++i)
        if (!(std::fabs(geoDistance(centre, checks[i]) - radius) <= tolerance))
            return false;
    // The neighbouring segments are not consulted when a pair is merged. Holding the new end
    // directions within 5 degrees of the old ones is what keeps a merge from creating a sharp
    // corner with them.
    GeoVector t0, t1;
    if (geoArcEval(GEO_EVAL_TANGENT, t0.x, t0.y, centre, radius, start, sweep, 0.0) != GEO_OK ||
        geoArcEval(GEO_EVAL_TANGENT, t1.x, t1.y, centre, radius, start, sweep, 1.0) != GEO_OK)
        return false;
    if (!(std::fabs(geoAngleBetween(startTangent, t0)) <= kMaxTangentAngle) ||
        !(std::fabs(geoAngleBetween(endTangent, t1)) <= kMaxTangentAngle))
        return false;
    // out is written only once every test has passed, so a caller can try lineCandidate with the
    // same buffer after a refusal.
    makeArc(s, e, centre, radius, start, sweep, out);
    return true;
}

// The line from s to e, when every check point lies within the tolerance of
// it and its direction is less than 5 degrees from both given tangents.
bool lineCandidate(const GeoPathPoint& s, const GeoPathPoint& e, const GeoPathPoint* checks, int checkCount,
                   const GeoVector& startTangent, const GeoVector& endTangent, double tolerance, GeoPathPoint* out)
{
    GeoVector chord;
    // When s and e coincide there is no chord direction, so a pair that closes on itself never
    // becomes a line.
    if (geoUnitVectorBetween(s, e, chord) != GEO_OK)
        return false;
    for (int i = 0; i < checkCount; ++i) {
        double d = 0.0;
        geoNearestOnLine(checks[i], s, e, nullptr, &d, nullptr);
        if (!(d <= tolerance))
            return false;
    }
    // The chord of an arc leaves both end tangents by half the sweep: a sweep of 6 degrees gives 3
    // degrees and passes, a sweep of 12 degrees gives 6 and is refused even if the tolerance is
    // generous.
    if (!(std::fabs(geoAngleBetween(chord, startTangent)) < kMaxTangentAngle) ||
        !(std::fabs(geoAngleBetween(chord, endTangent)) < kMaxTangentAngle))
        return false;
    out[0] = s;
    out[1] = e;
    return true;
}

// Must run after the merged points and kind are in the node, because the box is derived from both.
void nodeBox(GeoSimplifyNode& node)
{
    if (isLine(node.kind))
        geoBoxOfTwoPoints(node.points[0], node.points[1], node.segmentMax, node.segmentMin);
    else
        geoArcBox(node.points[0], node.points[2], node.points[3], node.segmentMin, node.segmentMax);
}

} // namespace

// ---------------------------------------------------------------------------
// Pair merges

GeoStatus geoMergeLines(const GeoPathPoint* a, const GeoPathPoint* b, GeoPathPoint* out, GeoStatus& result,
                        double tolerance)
{
    // Two answers are kept apart: the returned status tells whether the call was valid, result
    // whether a merge took place. Setting result first keeps it defined on the early return.
    result = GEO_NOT_FOUND;
    if (a == nullptr || b == nullptr || out == nullptr || !joined(a[1], b[0]))
        return GEO_BAD_ARG;
    const GeoPathPoint& p = a[0];
    const GeoPathPoint& j = a[1];
    const GeoPathPoint& q = b[1];
    // A line of practically no length is absorbed whatever its direction, without a look at the
    // angle or the tolerance.
    bool merge = squaredDistance(p, j) <= 1e-13 || squaredDistance(j, q) <= 1e-13;
    if (!merge) {
        const GeoVector jp{p.x - j.x, p.y - j.y};
        const GeoVector jq{q.x - j.x, q.y - j.y};
        // Both vectors start at the joint, so a straight continuation measures 180 degrees and a
        // line doubling back measures 0. For p (0, 0), j (10, 0.2) and q (20, 0) the angle is
        // about 177.7 degrees and the joint lies 0.2 off the line: merged at tolerance 0.25,
        // refused at 0.15.
        if (std::fabs(geoAngleBetween(jp, jq)) >= kStraightAngle) {
            double d = 0.0;
            geoNearestOnLine(j, p, q, nullptr, &d, nullptr); // to q itself when p and q coincide
            merge = d <= tolerance;
        }
    }
    if (merge) {
        out[0] = p;
        out[1] = q;
        result = GEO_OK;
    }
    return GEO_OK;
}

GeoStatus geoMergeLineArc(const GeoPathPoint* first, const GeoPathPoint* second, int lineFirst, GeoPathPoint* out,
                          int32_t& kind, GeoStatus& result, double tolerance)
{
    result = GEO_NOT_FOUND;
    kind = 0;
    if (first == nullptr || second == nullptr || out == nullptr)
        return GEO_BAD_ARG;
    const GeoPathPoint* line = lineFirst != 0 ? first : second;
    const GeoPathPoint* arc = lineFirst != 0 ? second : first;
    // The joint is the end of the first segment, which is point 1 of a line but point 4 of an arc.
    const GeoPathPoint& j = lineFirst != 0 ? first[1] : arcEnd(first);
    if (!joined(j, second[0]))
        return GEO_BAD_ARG;
    const GeoPathPoint& s = first[0];
    const GeoPathPoint& e = lineFirst != 0 ? arcEnd(second) : second[1];

    GeoVector lineDir;
    if (geoUnitVectorBetween(line[0], line[1], lineDir) != GEO_OK) {
        // A zero-length line: the arc absorbs it.
        for (int i = 0; i < 5; ++i)
            out[i] = arc[i];
        // Midpoint, centre and angles stay; only the outer end moves, to the point the
        // neighbouring segment shares.
        if (lineFirst != 0)
            out[0] = s;
        else
            out[4] = e;
        kind = GEO_SIMPLIFY_ARC;
        result = GEO_OK;
        return GEO_OK;
    }
    GeoVector arcStart, arcFinish;
    if (arcTangent(arc, 0.0, arcStart) != GEO_OK || arcTangent(arc, 1.0, arcFinish) != GEO_OK) {
        // A degenerate arc: the line absorbs it.
        out[0] = s;
        out[1] = e;
        kind = GEO_SIMPLIFY_LINE;
        result = GEO_OK;
        return GEO_OK;
    }
    // Tangents at the two outer ends in the direction of travel; the line contributes its constant
    // direction at its own end.
    const GeoVector& startTangent = lineFirst != 0 ? lineDir : arcStart;
    const GeoVector& endTangent = lineFirst != 0 ? arcFinish : lineDir;
    // The midpoints of both old segments are the samples. For the arc candidate the joint needs no
    // check, since the circle is built through it.
    GeoPathPoint checks[2];
    checks[0].x = (line[0].x + line[1].x) / 2.0;
    checks[0].y = (line[0].y + line[1].y) / 2.0;
    checks[1] = arc[1];
    // The order matters: an arc is preferred, and a line is considered only when no arc passes, as
    // with an almost straight pair.
    if (arcCandidate(s, j, e, checks, 2, startTangent, endTangent, tolerance, out)) {
        kind = GEO_SIMPLIFY_ARC;
        result = GEO_OK;
    } else if (lineCandidate(s, e, checks, 2, startTangent, endTangent, tolerance, out)) {
        kind = GEO_SIMPLIFY_LINE;
        result = GEO_OK;
    }
    return GEO_OK;
}

GeoStatus geoMergeArcs(const GeoPathPoint* a, const GeoPathPoint* b, GeoPathPoint* out, int32_t& kind,
                       GeoStatus& result, double tolerance)
{
    result = GEO_NOT_FOUND;
    kind = 0;
    if (a == nullptr || b == nullptr || out == nullptr || !joined(arcEnd(a), b[0]))
        return GEO_BAD_ARG;
    const GeoPathPoint& s = a[0];
    const GeoPathPoint& j = arcEnd(a);
    const GeoPathPoint& e = arcEnd(b);
    // An arc with a radius below 1e-8 has no usable direction and is dropped: the other arc is
    // kept and stretched to the outer end point.
    if (geoDistance(a[0], a[2]) < 1e-8) {
        for (int i = 0; i < 5; ++i)
            out[i] = b[i];
        out[0] = s;
        kind = GEO_SIMPLIFY_ARC;
        result = GEO_OK;
        return GEO_OK;
    }
    if (geoDistance(b[0], b[2]) < 1e-8) {
        for (int i = 0; i < 5; ++i)
            out[i] = a[i];
        out[4] = e;
        kind = GEO_SIMPLIFY_ARC;
        result = GEO_OK;
        return GEO_OK;
    }
    GeoVector aStart, aEnd, bStart, bEnd;
    if (arcTangent(a, 0.0, aStart) != GEO_OK || arcTangent(a, 1.0, aEnd) != GEO_OK ||
        arcTangent(b, 0.0, bStart) != GEO_OK || arcTangent(b, 1.0, bEnd) != GEO_OK)
        return GEO_OK; // radii too small for a direction: leave the pair alone

    // The bend point: the joint itself where the arcs continue each other
    // smoothly, drawn toward the arcs' midpoints the sharper they meet.
    double w = bStart.x * aEnd.y - bStart.y * aEnd.x;
    // w is the sine of the angle from b's start direction to a's end direction. With aEnd (1, 0)
    // and bStart (0.866, -0.5) it is 0.5. A negative or NaN value becomes 0, which leaves the
    // joint itself as the bend.
    if (!(w > 0.0))
        w = 0.0;
    // The cap, reached at about 44 degrees, leaves the joint a weight of at least 0.3.
    if (w > 0.7)
        w = 0.7;
    GeoPathPoint bend;
    // With w = 0.5 the joint counts one half and the two midpoints one quarter each.
    bend.x = (1.0 - w) * j.x + w * (a[1].x + b[1].x) / 2.0;
    bend.y = (1.0 - w) * j.y + w * (a[1].y + b[1].y) / 2.0;

    // The joint is a sample here because the bend may have been drawn away from it, so the circle
    // need not pass through it.
    const GeoPathPoint checks[3] = {a[1], b[1], j};
    if (arcCandidate(s, bend, e, checks, 3, aStart, bEnd, tolerance, out)) {
        kind = GEO_SIMPLIFY_ARC;
        result = GEO_OK;
    } else if (lineCandidate(s, e, checks, 3, aStart, bEnd, tolerance, out)) {
        kind = GEO_SIMPLIFY_LINE;
        result = GEO_OK;
    }
    return GEO_OK;
}

GeoStatus geoMergeTwoSegments(GeoSimplifyNode* q, GeoSimplifyNode* p, GeoStatus& result, double tolerance)
{
    result = GEO_NOT_FOUND;
    if (q == nullptr || p == nullptr)
        return GEO_BAD_ARG;
    const bool qLine = isLine(q->kind), pLine = isLine(p->kind);
    const bool qArc = isArc(q->kind), pArc = isArc(p->kind);
    if (!(qLine || qArc) || !(pLine || pArc))
        return GEO_BAD_CODE;
    // A separate buffer is needed: the pair merges hold references into q and p while they write
    // out, and writing straight into q could destroy a point still to be read.
    GeoPathPoint out[5];
    // geoMergeLines reports no kind, so the preset value stands for a pair of lines.
    int32_t kind = GEO_SIMPLIFY_LINE;
    GeoStatus st;
    if (qLine && pLine)
        st = geoMergeLines(q->points, p->points, out, result, tolerance);
    else if (qArc && pArc)
        st = geoMergeArcs(q->points, p->points, out, kind, result, tolerance);
    else
        st = geoMergeLineArc(q->points, p->points, qLine ? 1 : 0, out, kind, result, tolerance);
    // On a refusal or failure neither node has been touched.
    if (geoFailed(st) || result != GEO_OK)
        return st;
    q->kind = kind;
    const int n = isLine(kind) ? 2 : 5;
    // After a merge into a line, points 2 to 4 of q keep old values and carry no meaning.
    for (int i = 0; i < n; ++i)
        q->points[i] = out[i];
    nodeBox(*q);
    // The new shape makes the pairs with both neighbours worth trying again in the next pass. p is
    // still linked; the caller removes it.
    q->dirty = 1;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Passes

GeoStatus geoSimplifyPass(GeoSimplifyNode*& head, int16_t& merged, double tolerance)
{
    merged = 0;
    if (head == nullptr)
        return GEO_OK;
    // Stopping at this node keeps the ring's closing pair, last and head, from being merged.
    GeoSimplifyNode* last = head->prev;
    GeoSimplifyNode* q = head;
    while (q != last) {
        GeoSimplifyNode* p = q->next;
        if (q->dirty != 0 || p->dirty != 0) {
            GeoStatus result = GEO_NOT_FOUND;
            const GeoStatus st = geoMergeTwoSegments(q, p, result, tolerance);
            // Earlier merges of this pass stay in the ring on failure, so the caller has to
            // discard it.
            if (geoFailed(st))
                return st;
            if (result == GEO_OK) {
                merged = 1;
                // Drop p; the walk goes on after it, so q is not paired again
                // in this pass. p is never the head (q is not the last node).
                p->prev->next = p->next;
                // If p was the last node, this makes q the head's predecessor and so the end of
                // the next pass. Nothing is freed, since p lies inside the common block.
                p->next->prev = p->prev;
                p->next = p->prev = p;
                if (p == last)
                    break;
                q = q->next;
                continue;
            }
            // q may be cleared although its pair with the predecessor was skipped after a merge,
            // because that predecessor is then dirty itself.
            q->dirty = 0;
        }
        q = p;
    }
    return GEO_OK;
}

GeoStatus geoSimplifyPath(GeoPath* path, double tolerance, int16_t& changed)
{
    changed = 0;
    if (path == nullptr || path->pointCount < 2 || path->points == nullptr || path->codes == nullptr ||
        path->segmentCount < 1 || path->segmentMins == nullptr || path->segmentMaxes == nullptr)
        return GEO_BAD_ARG;
    if (!std::isfinite(tolerance) || tolerance < 0.0)
        return GEO_BAD_ARG;

    // Count the segments and check that each is a whole line or arc.
    const int32_t last = path->pointCount - 1;
    int32_t nodes = 0;
    for (int32_t pos = 0; pos < last; ++nodes) {
        // The code after a segment's start tells its kind. Segments share end points, so a line
        // advances by one and an arc by four: a line followed by an arc has six points, pos runs
        // 0, 1, 5, and nodes becomes 2.
        const GeoCode* c = path->codes + pos + 1;
        if (c[0] == GEO_CODE_LINE_END) {
            pos += 1;
        } else if (c[0] == GEO_CODE_ARC_MID) {
            // The length test comes first so that the three following codes are not read beyond
            // the array.
            if (pos + 4 > last || c[1] != GEO_CODE_ARC_CENTRE || c[2] != GEO_CODE_ARC_ANGLES ||
                c[3] != GEO_CODE_ARC_END)
                return GEO_BAD_CODE;
            pos += 4;
        } else {
            return GEO_BAD_CODE;
        }
    }
    if (nodes > path->segmentCount)
        return GEO_BAD_ARG; // fewer segment boxes than segments

    GeoSimplifyNode* block = geoAllocArray<GeoSimplifyNode>(nodes);
    if (block == nullptr)
        return GEO_NO_MEMORY;
    for (int32_t k = 0, pos = 0; k < nodes; ++k) {
        GeoSimplifyNode& node = block[k];
        node.kind = path->codes[pos + 1] == GEO_CODE_LINE_END ? GEO_SIMPLIFY_LINE : GEO_SIMPLIFY_ARC;
        const int n = isLine(node.kind) ? 2 : 5;
        for (int i = 0; i < n; ++i)
            node.points[i] = path->points[pos + i];
        node.dirty = 1;
        node.segmentMin = path->segmentMins[k];
        node.segmentMax = path->segmentMaxes[k];
        // The modulo closes the ring, and a single node links to itself. Adding nodes below avoids
        // a negative index: k = 0 of 3 gives 2.
        node.next = &block[(k + 1) % nodes];
        node.prev = &block[(k + nodes - 1) % nodes];
        pos += n - 1;
    }

    GeoSimplifyNode* head = block;
    GeoStatus st = GEO_OK;
    // The loop ends because every pass that reports a merge has removed at least one node. head
    // stays valid throughout, as the head is never the node removed.
    for (double d = tolerance;; d *= kTolShrink) {
        int16_t merged = 0;
        st = geoSimplifyPass(head, merged, d);
        if (geoFailed(st) || merged == 0)
            break;
        changed = 1;
    }
    // The path has not been written yet, so dropping the nodes restores the old state.
    if (geoFailed(st)) {
        changed = 0;
        geoFree(block);
        return st;
    }

    if (changed != 0) {
        // Write the ring back; the path only shrinks, so its arrays serve.
        int32_t pos = 0;
        int32_t k = 0;
        path->points[0] = head->points[0];
        path->codes[0] = GEO_CODE_START;
        const GeoSimplifyNode* node = head;
        do {
            if (isLine(node->kind)) {
                path->points[++pos] = node->points[1];
                path->codes[pos] = GEO_CODE_LINE_END;
            } else {
                for (int i = 1; i < 5; ++i) {
                    path->points[++pos] = node->points[i];
                    // Relies on the four arc codes from GEO_CODE_ARC_MID to GEO_CODE_ARC_END being
                    // consecutive.
                    path->codes[pos] = static_cast<GeoCode>(GEO_CODE_ARC_MID + i - 1);
                }
            }
            path->segmentMins[k] = node->segmentMin;
            path->segmentMaxes[k] = node->segmentMax;
            ++k;
            node = node->next;
        } while (node != head);
        // pos is the index of the last point written, hence the extra one.
        path->pointCount = pos + 1;
        path->segmentCount = k;
        geoUpdatePathBox(path);
    }
    geoFree(block);
    return GEO_OK;
}
