/*
 * Plans the speeds at the points of a contour so that they change only as fast as the pulses and
 * accelerations between the points allow. The shared state is the vector of plan points:
 * splitIntoRuns clears their pass markers, cuts the contour and lowers speeds within each run,
 * while runPasses sweeps both ways over the whole contour and skips points whose markers are set.
 * Speeds are only ever lowered by these steps, each mm/s figure along with its integer value.
 * runPeakAllowances and chooseSegmentMove then read the values and alter nothing.
 */
#include "orvex/armctl/speed_plan.h"

#include <cmath>

#include "orvex/jobs/cut_path.h"

uint32_t CKSpeedUnits::toValue(double x) const
{
    // Adding 0.5 before the cast rounds to the nearest integer: with fv 2, x = -1.3 gives 3.1 and
    // so 3.
    const double v = std::fabs(x) * fv + 0.5;
    // Written as a negated comparison so that a NaN lands here too; it yields 0, while a value too
    // large for the cast yields the top value.
    if (!(v < 4294967295.0))
        return v != v ? 0u : 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

namespace {

// The mm/s of a value along a segment of the given scale; v itself when
// the segment has no scale (length 0).
double speedOf(uint32_t value, double scale, const CKSpeedUnits& u, double fallback)
{
    if (!(scale > 0.0))
        return fallback;
    return u.fromValue(value) / scale;
}

struct Pass {
    bool forward;
    size_t at;
};

// Walks from `at` towards the end, capping each arrival by what the departure before it can reach.
// Arrivals lowered by the jump rule change what the points before them may do, so a backward pass
// is scheduled for them.
void forwardPass(std::vector<CKPlanPoint>& pts, size_t at, std::vector<Pass>& stack, const CKSpeedUnits& u)
{
    if (pts[at].forwardDone)
        return;
    for (;;) {
        CKPlanPoint& p = pts[at];
        if (at + 1 >= pts.size()) {
            p.forwardDone = true;
            return;
        }
        CKPlanPoint& q = pts[at + 1];
        // Only a rise needs capping here; a fall is limited by the backward pass, which uses the
        // deceleration.
        if (p.endValue < q.startValue) {
            uint32_t limit = q.startValue;
            if (limitStartByPulses(p.endMajor, p.endValue, limit, p.endAcc)) {
                q.startValue = limit;
                q.startSpeed = speedOf(limit, q.startScale, u, q.startSpeed);
            }
        }
        bool startLowered = false, endLowered = false;
        resolveSpeedJump(q, startLowered, endLowered, u);
        p.forwardDone = true;
        // A lowered departure needs no entry on the stack: resolveSpeedJump has cleared
        // q.forwardDone, so this loop goes on to q by itself.
        if (startLowered)
            stack.push_back({false, at + 1});
        if (q.forwardDone)
            return;
        ++at;
    }
}

// Mirror of forwardPass: walks towards the first point, caps each departure by what the
// deceleration can bring down to the next arrival, and schedules a forward pass where the jump
// rule lowers a departure.
void backwardPass(std::vector<CKPlanPoint>& pts, size_t at, std::vector<Pass>& stack, const CKSpeedUnits& u)
{
    if (pts[at].backwardDone)
        return;
    for (;;) {
        CKPlanPoint& p = pts[at];
        if (at == 0) {
            p.backwardDone = true;
            return;
        }
        CKPlanPoint& q = pts[at - 1];
        if (p.startValue < q.endValue) {
            uint32_t limit = q.endValue;
            if (limitEndByPulses(p.startMajor, p.startValue, limit, p.startDec)) {
                q.endValue = limit;
                q.endSpeed = speedOf(limit, q.endScale, u, q.endSpeed);
            }
        }
        bool startLowered = false, endLowered = false;
        resolveSpeedJump(q, startLowered, endLowered, u);
        p.backwardDone = true;
        if (endLowered)
            stack.push_back({true, at - 1});
        if (q.backwardDone)
            return;
        --at;
    }
}

} // namespace

void setPlanStartSpeed(CKPlanPoint& p, double v, const CKSpeedUnits& u)
{
    p.startSpeed = v;
    p.startValue = u.toValue(v * p.startScale);
}

void setPlanEndSpeed(CKPlanPoint& p, double v, const CKSpeedUnits& u)
{
    p.endSpeed = v;
    p.endValue = u.toValue(v * p.endScale);
}

namespace {
// Lowers one end: by its value, or by the mm/s alone along a segment of
// length 0 (whose value is always 0).
bool lowerEnd(double& speed, uint32_t& value, double scale, double v, const CKSpeedUnits& u)
{
    const uint32_t lowered = u.toValue(v * scale);
    // With a scale the integer values decide, so a cut too small to change the value counts as no
    // change and leaves the mm/s as it was.
    if (scale > 0.0 ? lowered >= value : !(v < speed))
        return false;
    speed = v;
    value = lowered;
    return true;
}
} // namespace

bool limitPlanStartSpeed(CKPlanPoint& p, double v, const CKSpeedUnits& u)
{
    return lowerEnd(p.startSpeed, p.startValue, p.startScale, v, u);
}

bool limitPlanEndSpeed(CKPlanPoint& p, double v, const CKSpeedUnits& u)
{
    return lowerEnd(p.endSpeed, p.endValue, p.endScale, v, u);
}

void resolveSpeedJump(CKPlanPoint& p, bool& startLowered, bool& endLowered, const CKSpeedUnits& u)
{
    startLowered = endLowered = false;
    if (p.first || p.last || std::fabs(p.startSpeed - p.endSpeed) <= 1e-4)
        return;
    // Only a real change is reported, so that the passes it schedules end.
    if (p.endSpeed < p.startSpeed) {
        startLowered = limitPlanStartSpeed(p, p.endSpeed, u);
        if (startLowered)
            p.backwardDone = false;
    } else {
        endLowered = limitPlanEndSpeed(p, p.startSpeed, u);
        if (endLowered)
            p.forwardDone = false;
    }
}

void runPasses(std::vector<CKPlanPoint>& points, const CKSpeedUnits& u)
{
    if (points.empty())
        return;
    std::vector<Pass> stack;
    // The stack is last in, first out, so the forward pass from point 0 runs before this backward
    // one.
    stack.push_back({false, points.size() - 1});
    stack.push_back({true, 0});
    while (!stack.empty()) {
        const Pass pass = stack.back();
        stack.pop_back();
        if (pass.forward)
            forwardPass(points, pass.at, stack, u);
        else
            backwardPass(points, pass.at, stack, u);
    }
}

void propagateLimits(std::vector<CKPlanPoint>& points, const CKRun& run, size_t middle, const CKSpeedUnits& u)
{
    // Going from the middle outwards lets each point see its neighbour's already lowered speed:
    // 10, 30, 20, 40 with the middle at position 3 becomes 10, 20, 20, 40.
    for (size_t j = middle; j-- > 0;) {
        CKPlanPoint& p = points[run[j]];
        const double next = points[run[j + 1]].startSpeed;
        if (p.endSpeed > next) {
            limitPlanStartSpeed(p, next, u);
            limitPlanEndSpeed(p, next, u);
        }
    }
    for (size_t j = middle + 1; j < run.size(); ++j) {
        CKPlanPoint& p = points[run[j]];
        const double previous = points[run[j - 1]].endSpeed;
        if (p.startSpeed > previous) {
            limitPlanStartSpeed(p, previous, u);
            limitPlanEndSpeed(p, previous, u);
        }
    }
}

void splitRun(std::vector<CKPlanPoint>& points, const CKRun& run, double length, std::vector<CKRun>& out,
              const CKSpeedUnits& u)
{
    if (run.size() <= 2) {
        out.push_back(run);
        return;
    }
    const double firstArrival = points[run.front()].startSpeed;
    const double lastArrival = points[run.back()].startSpeed;
    double s = 0.0;
    size_t middle = run.size(); // not reached yet
    for (size_t k = 1; k < run.size(); ++k) {
        const CKPlanPoint& p = points[run[k]];
        // s is the distance from the run's first point to point k. With points at 0, 3, 6 and 10
        // mm, half the length is 5, so position 2 becomes the middle.
        s += p.startLength;
        bool split = false;
        if (s < length / 2.0) {
            split = p.startSpeed < firstArrival;
        } else {
            if (middle == run.size())
                middle = k;
            if (std::fabs(s - length) <= 1e-4)
                break;
            split = p.endSpeed < lastArrival;
        }
        if (split) {
            // Both parts keep point k, so no segment is lost between them; the distance is shared
            // out as s and length - s.
            const CKRun head(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            const CKRun rest(run.begin() + static_cast<std::ptrdiff_t>(k), run.end());
            splitRun(points, head, s, out, u);
            splitRun(points, rest, length - s, out, u);
            return;
        }
    }
    if (middle == run.size())
        middle = run.size() - 1;
    propagateLimits(points, run, middle, u);
    out.push_back(run);
}

std::vector<CKRun> splitIntoRuns(std::vector<CKPlanPoint>& points, double limitAngleDegrees, double limitLength,
                                 const CKSpeedUnits& u)
{
    std::vector<CKRun> out;
    if (points.empty())
        return out;
    for (CKPlanPoint& p : points)
        p.forwardDone = p.backwardDone = false;
    const double limitAngle = limitAngleDegrees * M_PI / 180.0;
    CKRun run{0};
    double length = 0.0;
    for (size_t k = 1; k < points.size(); ++k) {
        const CKPlanPoint& p = points[k];
        // The arriving segment of k belongs to the run that ends at k, so it is added before the
        // cut is tested.
        length += p.startLength;
        run.push_back(k);
        const double turn = turnAngleDegrees(p.startDirection, p.endDirection) * M_PI / 180.0;
        if (turn > limitAngle || p.startLength > limitLength || p.endLength > limitLength) {
            splitRun(points, run, length, out, u);
            // The cut point opens the next run as well. If it is the contour's last point, this
            // one-point run is dropped below.
            run.assign(1, k);
            length = 0.0;
        }
    }
    if (run.size() >= 2)
        splitRun(points, run, length, out, u);
    return out;
}

std::vector<bool> runPeakAllowances(const std::vector<CKPlanPoint>& points, const CKRun& run)
{
    if (run.size() < 2)
        return {};
    std::vector<bool> allow(run.size() - 1, false);
    if (run.size() <= 3) {
        allow[0] = true;
        return allow;
    }
    // The allowed segment is the one before the first fall: integer parts 10, 20, 30, 15, 5 fall
    // after position 2, so allow[1], from position 1 to 2, is set. Without a fall nothing is
    // allowed.
    for (size_t r = 2; r < run.size(); ++r) {
        const CKPlanPoint& q = points[run[r - 1]];
        const CKPlanPoint& next = points[run[r]];
        if ((q.endValue >> 16) > (next.startValue >> 16)) {
            allow[r - 2] = true;
            break;
        }
    }
    allow.back() = false;
    return allow;
}

CKSegmentMove chooseSegmentMove(uint32_t from, uint32_t to, bool allowPeak)
{
    if (allowPeak)
        return CKSegmentMove::Peak;
    // Fractions are ignored: 0x00050000 and 0x0005FFFF share the integer part 5 and give a
    // constant move.
    if ((from >> 16) == (to >> 16))
        return CKSegmentMove::Constant;
    return to >= from ? CKSegmentMove::Accel : CKSegmentMove::Decel;
}
