/*
 * Turns contour geometry into pieces a job can run: curves become lines, lines become dashes and
 * gaps, path ends are cut off by length, and end points and speed limits are adjusted per axis.
 * The functions keep no state of their own; what must carry over between lines or contours sits in
 * CKDashState and CKBacklashAxis, which the caller passes back in travel order. splitPathTail
 * builds on flattenBezier, and both limit functions build on reachableSpeedValue. splitDashes does
 * not bound its output, so checkDashPieces has to run before it.
 */
#include "orvex/jobs/cut_path.h"
#include "orvex/jobs/dash_limit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orvex/document/path_geometry.h"
#include "orvex/jobs/job_measures.h"
#include "shapecore/kernel/math.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"

namespace {

// Lengths, ramp lengths and backlash distances up to this size count as zero, which keeps them out
// of the divisions below.
constexpr double kNearZero = 1e-8;
// Slack when comparing lengths of dash pieces, so that rounding does not
// leave slivers of 1e-15 mm behind a dash.
constexpr double kDashSlack = 1e-9;

// The four control points of one part of the curve. `final` marks a part that is already a line:
// later rounds copy it unchanged.
struct BezierPiece {
    CKPoint p0, p1, p2, p3;
    bool final = false;
};

CKPoint mid(const CKPoint& a, const CKPoint& b) { return CKPoint((a.x + b.x) / 2.0, (a.y + b.y) / 2.0); }

// de Casteljau at one half.
void halve(const BezierPiece& c, BezierPiece& left, BezierPiece& right)
{
    const CKPoint a = mid(c.p0, c.p1), b = mid(c.p1, c.p2), d = mid(c.p2, c.p3);
    const CKPoint ab = mid(a, b), bd = mid(b, d);
    const CKPoint m = mid(ab, bd);
    // Both halves share m, the curve's own point at one half, so no gap opens between neighbouring
    // pieces.
    left = {c.p0, a, ab, m, false};
    right = {m, bd, d, c.p3, false};
}

// Whether p lies within sqrt(tolerance) of the piece's chord.
bool nearChord(const CKPoint& p, const BezierPiece& piece, double tolerance)
{
    return geoSegmentDistanceSqr({p.y, p.x}, {piece.p0.y, piece.p0.x}, {piece.p3.y, piece.p3.x}) <= tolerance;
}

} // namespace

void flattenBezier(const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e, double tolerance,
                   std::vector<CKPoint>& ends)
{
    std::vector<BezierPiece> pieces{{s, c1, c2, e, false}};
    std::vector<BezierPiece> next;
    for (int depth = 1; depth <= kMaxFlattenDepth; ++depth) {
        next.clear();
        next.reserve(pieces.size() * 2);
        bool allFinal = true;
        for (const BezierPiece& piece : pieces) {
            // A finished piece keeps its place among the others, because the order in the vector
            // is the order along the curve.
            if (piece.final) {
                next.push_back(piece);
                continue;
            }
            // The S-shaped case in numbers: for (0,0), (1,3), (2,-3), (3,0) the curve's middle is
            // (1.5,0), exactly the chord's middle, but the control points stand 3 off the chord,
            // so the piece stays open unless the tolerance is 9 or more.
            BezierPiece left, right;
            halve(piece, left, right);
            // Both halves are lines once the curve's middle lies near its
            // chord's middle and both control points lie near the chord
            // (squared distances against the tolerance): the middle alone
            // passes an S-shaped piece whose middle lies on its chord.
            const bool flat = depth == kMaxFlattenDepth || (left.p3.distanceSqr(mid(piece.p0, piece.p3)) <= tolerance &&
                                                            nearChord(piece.p1, piece, tolerance) &&
                                                            nearChord(piece.p2, piece, tolerance));
            left.final = right.final = flat;
            allFinal = allFinal && flat;
            next.push_back(left);
            next.push_back(right);
        }
        pieces.swap(next);
        if (allFinal)
            break;
    }
    // Points already in `ends` stay; the new ones follow them. Even a straight curve gives two
    // points, since the first round halves before it tests.
    ends.reserve(ends.size() + pieces.size());
    for (const BezierPiece& piece : pieces)
        ends.push_back(piece.p3);
}

// Walks along the line from one state change to the next. With dash 3 and gap 2, a line of 7 gives
// laser on to 3, off to 5 and on to 7; `done` is then 2, so the next line starts with the missing
// 1 mm of dash.
void splitDashes(CKDashState& state, double dashLength, double gapLength, const CKPoint& start, const CKPoint& end,
                 std::vector<CKDashPiece>& out)
{
    const double length = start.distance(end);
    if (!(length > 0.0))
        return;
    // This exit also keeps the loop below finite: with neither side positive it would flip for
    // ever. The dash state is left as it was.
    if (!(dashLength > 0.0) && !(gapLength > 0.0)) {
        // No pattern: a solid line.
        out.push_back({end, true});
        return;
    }
    const auto flip = [&state] {
        state.laserOn = !state.laserOn;
        state.done = 0.0;
    };
    double position = 0.0; // along the line
    for (;;) {
        const double limit = state.laserOn ? dashLength : gapLength;
        // The other side is positive here, so one flip is enough to reach a piece with a length.
        if (!(limit > 0.0)) {
            flip();
            continue;
        }
        const double rest = length - position;
        // The line ends within the current piece, or so close behind its end that the remainder
        // would be a sliver; either way the piece is closed at the exact end point, not at a
        // computed one.
        if (rest <= limit - state.done + kDashSlack) {
            out.push_back({end, state.laserOn});
            state.done += rest;
            // A piece that is full at the line's end switches now, so that the next line does not
            // begin with an empty remainder of it.
            if (state.done >= limit - kDashSlack)
                flip();
            return;
        }
        position += limit - state.done;
        // Each cut is taken as a fraction of the whole line from `start`, so rounding in one cut
        // point does not move the following ones sideways.
        const double f = position / length;
        out.push_back({CKPoint(start.x + (end.x - start.x) * f, start.y + (end.y - start.y) * f), state.laserOn});
        flip();
    }
}

void checkDashPieces(double length, double dashLength, double gapLength, size_t already)
{
    // Every piece but the last two of a line is at least the shorter of the
    // positive sides long.
    double shortest = 0.0;
    if (dashLength > 0.0)
        shortest = dashLength;
    if (gapLength > 0.0 && (shortest == 0.0 || gapLength < shortest))
        shortest = gapLength;
    if (!(shortest > 0.0) || !(length > 0.0))
        return;
    // An upper estimate: 100 mm with dashes of 0.5 and gaps of 0.2 counts as 100 / 0.2 + 2 = 502
    // pieces. It stays a double because a tiny side can give a quotient beyond the integer types.
    const double pieces = length / shortest + 2.0;
    if (pieces + static_cast<double>(already) <= static_cast<double>(MAX_DASH_PIECES))
        return;
    CString text;
    text.Format(L"Dashes of %g mm with gaps of %g mm split a path into more than %d pieces; lengthen the dashes "
                L"or the gaps of the layer.",
                dashLength, gapLength, static_cast<int>(MAX_DASH_PIECES));
    throw CKException(text);
}

double turnAngleDegrees(const CKVector& incoming, const CKVector& outgoing)
{
    const double li = std::hypot(incoming.x, incoming.y);
    const double lo = std::hypot(outgoing.x, outgoing.y);
    if (li <= kNearZero || lo <= kNearZero)
        return 0.0;
    double c = (incoming.x * outgoing.x + incoming.y * outgoing.y) / (li * lo);
    // Rounding can push the cosine of parallel directions slightly past 1, where acos would give
    // NaN.
    c = std::clamp(c, -1.0, 1.0);
    return std::acos(c) * 180.0 / M_PI;
}

// The inverse of backlashOffset. With c = 0.2 and r = 4, an offset of 0.1 belongs to a ramp length
// of 0.01 * 4 / 0.04 = 1, and backlashOffset gives 0.1 again after 1 mm.
double backlashRamp(double c, double r, double o)
{
    if (std::fabs(r) <= kNearZero || std::fabs(c) <= kNearZero)
        return 0.0;
    return o * o * r / (c * c);
}

double backlashOffset(double x, double a, double r, double c)
{
    if (std::fabs(a) <= kNearZero || std::fabs(r) <= kNearZero)
        return 0.0;
    const double s = x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
    return s * c * std::sqrt(std::min(std::fabs(x), a) / r);
}

// Example with c = 0.2 and r = 4: an axis that came up to 10 and turns back to 5 has run the whole
// ramp, so 5 becomes 4.8. Turning again towards 9 keeps -0.2 as reached and adds a ramp of +0.2,
// so 9 stays 9.
void compensateBacklashAxis(CKBacklashAxis& state, double c, double r, bool axisY, const CKPoint& start,
                            std::vector<CKPoint>& ends)
{
    if (std::fabs(c) <= kNearZero)
        return;
    const auto coord = [axisY](const CKPoint& p) { return axisY ? p.y : p.x; };
    double previous = coord(start);
    for (CKPoint& end : ends) {
        const double here = coord(end);
        const int sign = signWithDeadBand(here - previous);
        // The first move of an axis never counts as a reversal, because a stored sign of 0 matches
        // no nonzero direction.
        if (sign != 0 && sign == -state.sign) {
            // A reversal: what the running ramp reached is kept, and the new
            // ramp first undoes the part of the old one that was run.
            state.reached = clampMagnitude(state.reached + state.offset, std::fabs(c));
            // The old offset is still needed here, before line ramps are recomputed. After only 1
            // mm of a 4 mm ramp the offset is half of c, and the new length is 1 + 4 - 4 = 1, just
            // enough to undo that half. On the first reversal offset and length are 0, which gives
            // the full r.
            state.rampLength = backlashRamp(c, r, state.offset) + r - state.rampLength;
            state.reversal = previous;
            state.running = true;
        }
        // A move inside the dead band keeps the last real direction, so a pause along this axis
        // does not hide a later reversal.
        if (sign != 0)
            state.sign = sign;
        if (state.running)
            state.offset = backlashOffset(here - state.reversal, state.rampLength, r, c);
        const double shift = state.reached + state.offset;
        (axisY ? end.y : end.x) = here + shift;
        // The unshifted coordinate is remembered; the shifted one would feed the compensation back
        // into the direction test.
        previous = here;
    }
}

// Finds the highest value by running the ramp in blocks of equal steps rather than one by one.
// From v = 131072 with acc = 65536 and 6 pulses, the steps of 2 and 3 pulses fit and lead to
// 262144; the remaining pulse is a quarter of the next step of 4, so the result is 278528.
uint32_t reachableSpeedValue(int pulses, uint32_t v, uint32_t acc, bool endForm)
{
    constexpr uint64_t kTop = std::numeric_limits<uint32_t>::max();
    const uint64_t p = pulses < 0 ? 0 : static_cast<uint64_t>(pulses);
    const uint64_t firstStep = endForm ? (uint64_t(v) + acc) >> 16 : uint64_t(v) >> 16;
    // Too few pulses for even the first step: one increase is still granted, but at most 65536.
    // `endForm` matters only for this test; the walk below is the same for both forms.
    if (p < firstStep) {
        const uint64_t e = uint64_t(v) + (acc > 65535 ? 65536u : acc);
        return static_cast<uint32_t>(std::min(e, kTop));
    }
    if (acc == 0) // no acceleration: the speed stays where it is
        return v;
    // Walk the ramp v, v + acc, ...; s sums the pulses of the steps passed.
    // Steps within one band of equal (g >> 16) are passed together.
    uint64_t g = v, s = 0;
    for (;;) {
        const uint64_t q = g >> 16;
        if (s + q > p)
            break;
        // Steps needed until g >> 16 grows, rounded up. In band 0 a step takes no pulses, so the
        // pulse count sets no bound there and must not be divided by q.
        const uint64_t toNextBand = (((q + 1) << 16) - g + acc - 1) / acc;
        uint64_t steps = q == 0 ? toNextBand : std::min(toNextBand, (p - s) / q);
        // The number of steps that still fit below the top value; capping by it keeps g within 32
        // bits.
        const uint64_t fit = (kTop - g) / acc;
        if (fit == 0) // the ramp reaches the top of the speed values
            return static_cast<uint32_t>(kTop);
        steps = std::min(steps, fit);
        g += steps * acc;
        s += steps * q;
    }
    // What is left of the pulses does not fill a whole step and is credited as a proportional part
    // of acc.
    const uint64_t q = g >> 16; // at least 1 here, as s <= p < s + q
    const double extra = std::trunc(static_cast<double>(p - s) / static_cast<double>(q) * static_cast<double>(acc));
    const uint64_t e = g + static_cast<uint64_t>(extra);
    return static_cast<uint32_t>(std::min(e, kTop));
}

namespace {
// Lowers the limit and never raises it; the answer tells the caller whether something changed.
bool lowerTo(uint32_t e, uint32_t& limit)
{
    if (e >= limit)
        return false;
    limit = e;
    return true;
}
} // namespace

bool limitStartByPulses(int pulses, uint32_t v, uint32_t& limit, uint32_t acc)
{
    // The ramp only climbs from v, so a start value at or above the limit cannot lower it.
    if (v >= limit)
        return false;
    return lowerTo(reachableSpeedValue(pulses, v, acc, false), limit);
}

bool limitEndByPulses(int pulses, uint32_t v, uint32_t& limit, uint32_t acc)
{
    if (v >= limit)
        return false;
    return lowerTo(reachableSpeedValue(pulses, v, acc, true), limit);
}

// ---- Path ends ------------------------------------------------------------


namespace {

CKPoint segmentEnd(CObject* object) { return static_cast<CKSegment*>(object)->getEndPt(); }

// Replaces the list's last segment (which starts at starts.back()) by the
// given replacements, keeping `starts` in step.
void replaceTail(CKObList& segments, std::vector<CKPoint>& starts, CKObList& replacements)
{
    delete segments.RemoveTail();
    CKPoint at = starts.back();
    starts.pop_back();
    while (!replacements.IsEmpty()) {
        CObject* piece = replacements.RemoveHead();
        starts.push_back(at);
        at = segmentEnd(piece);
        segments.AddTail(piece);
    }
}

} // namespace

// Works from the end of the path backwards. Segments do not store where they start, so `starts`
// holds the start of each and shrinks and grows together with the list.
void splitPathTail(const CKPoint& start, CKObList& segments, CKObList& tail, double length, double tolerance)
{
    if (!(length > 0.0))
        return;
    std::vector<CKPoint> starts;
    starts.reserve(static_cast<size_t>(segments.GetCount()));
    CKPoint at = start;
    for (POSITION pos = segments.GetHeadPosition(); pos != nullptr;) {
        starts.push_back(at);
        at = segmentEnd(segments.GetNext(pos));
    }
    double rest = length;
    while (!segments.IsEmpty() && rest > 0.0) {
        auto* segment = static_cast<CKSegment*>(segments.GetTail());
        const CKPoint from = starts.back();
        const double own = segment->isLine() ? from.distance(segment->getEndPt()) : segment->calculateLength(from, nullptr);
        // Moving the pointer hands ownership to `tail`. AddHead keeps the travel order, as later
        // segments were moved first.
        if (own >= 0.0 && own <= rest) {
            segments.RemoveTail();
            starts.pop_back();
            tail.AddHead(segment);
            rest -= own;
            continue;
        }
        if (segment->isLine()) {
            auto* line = static_cast<CKLineTo*>(segment);
            const CKPoint end = line->getEndPt();
            // The line is longer than `rest` here. From (0,0) to (10,0) with 3 left, f is 0.7: the
            // old segment now ends at (7,0), and a new one to (10,0) opens the tail.
            const double f = 1.0 - rest / own;
            tail.AddHead(new CKLineTo(end));
            line->setEndPt(CKPoint(from.x + (end.x - from.x) * f, from.y + (end.y - from.y) * f));
            return;
        }
        // The segment is exchanged for simpler ones and the loop tries again: other kinds become
        // curves, curves become lines, and a line is moved or cut above.
        CKObList replacements;
        if (segment->isCurveTo()) {
            auto* curve = static_cast<CKCurveTo*>(segment);
            std::vector<CKPoint> ends;
            flattenBezier(from, curve->getControlPt1(), curve->getControlPt2(), curve->getEndPt(), tolerance, ends);
            for (const CKPoint& p : ends)
                replacements.AddTail(new CKLineTo(p));
        } else {
            CKPoint s = from;
            // In this case the tail can come out longer than `length`.
            if (!segment->toCurve(replacements, &s, nullptr) || replacements.IsEmpty()) {
                // Nothing to cut it into: it goes whole.
                replacements.DeleteAll();
                segments.RemoveTail();
                starts.pop_back();
                tail.AddHead(segment);
                return;
            }
        }
        replaceTail(segments, starts, replacements);
    }
}

CKVector lastSegmentDirection(const CKPoint& start, CKObList& segments)
{
    if (segments.IsEmpty())
        return CKVector();
    auto* last = static_cast<CKSegment*>(segments.GetTail());
    if (last->isArc() || last->isEllipseTo())
        return CKVector();
    CKPoint from = start;
    if (segments.GetCount() > 1) {
        POSITION pos = segments.GetTailPosition();
        // GetPrev steps from the last position to the one before it, whose end is where the last
        // segment starts.
        segments.GetPrev(pos);
        from = segmentEnd(segments.GetAt(pos));
    }
    if (last->isLine()) {
        const CKPoint end = last->getEndPt();
        const double d = from.distance(end);
        if (d <= kNearZero)
            return CKVector();
        return CKVector((end.x - from.x) / d, (end.y - from.y) / d);
    }
    return segmentTangent(from, last, nullptr, false);
}

bool fitsCollinearChain(const CKPoint& a, const CKPoint& e, const std::vector<CKPoint>& chain, const CKPoint& p,
                        double tolerance)
{
    const double dx = e.x - a.x, dy = e.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // A line that ends where it starts has no direction to project on, and len2 is a divisor
    // below.
    if (len2 <= 0.0)
        return false;
    // The range of t refuses points beyond the ends: for a chain from 0 out to 5 and back to 3, t
    // is 5/3, and merging would lose the travel to 5. The distance test is strict, so a tolerance
    // of 0 refuses even points exactly on the line.
    const auto fits = [&](const CKPoint& q) {
        const double t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
        if (!(t > 0.0 && t < 1.0))
            return false;
        const double cross = (q.x - a.x) * dy - (q.y - a.y) * dx;
        const double d2 = cross * cross / len2;
        return 100.0 * d2 < tolerance;
    };
    for (const CKPoint& q : chain)
        if (!fits(q))
            return false;
    return fits(p);
}
