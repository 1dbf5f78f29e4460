// Speed planning of a cut contour in controller units: the forward and
// backward passes that make every change of speed fit the axes'
// accelerations, the cutting of the contour into runs that rise to a single
// peak and fall again, and the choice of move for each segment of a run.
//
// A contour is a vector of plan points, one per contour point, in order.
// Point k's arriving segment runs from point k-1 to point k (point 0's from
// the head's position); its departing segment is point k+1's arriving one.
// Speeds are kept in mm/s together with their speed value along the
// matching segment: value = toValue(scale * speed), scale being that
// segment's major-axis pulses per mm times its major share.
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/model/point.h"

// The conversion of major-axis speeds in pulses per second to speed values.
struct CKSpeedUnits {
    double fv = 1.0; // value per pulse per second
    // |x| fv rounded to an integer, the top 32-bit value when above it.
    uint32_t toValue(double x) const;
    // The major-axis speed in pulses per second of a value.
    double fromValue(uint32_t v) const { return v / fv; }
};

struct CKPlanPoint {
    // Arriving segment: |major pulses|, scale, acceleration and
    // deceleration values, length (mm) and unit direction.
    int startMajor = 0;
    double startScale = 0.0;
    uint32_t startAcc = 1, startDec = 1;
    double startLength = 0.0;
    CKVector startDirection;
    // Departing segment, the same (length 1 and direction (0, 0) at the
    // last point).
    int endMajor = 0;
    double endScale = 0.0;
    uint32_t endAcc = 1, endDec = 1;
    double endLength = 1.0;
    CKVector endDirection;
    // Arrival and departure speeds with their values.
    double startSpeed = 0.0;
    uint32_t startValue = 0;
    double endSpeed = 0.0;
    uint32_t endValue = 0;
    // forwardDone fixes the arrival, backwardDone the departure.
    bool forwardDone = false, backwardDone = false;
    bool first = false, last = false;
};

// Speeds set and lowered with their values; the limits lower only when the
// new value is below the stored one.
void setPlanStartSpeed(CKPlanPoint& p, double v, const CKSpeedUnits& u);
void setPlanEndSpeed(CKPlanPoint& p, double v, const CKSpeedUnits& u);
bool limitPlanStartSpeed(CKPlanPoint& p, double v, const CKSpeedUnits& u);
bool limitPlanEndSpeed(CKPlanPoint& p, double v, const CKSpeedUnits& u);

// Evens out the arrival and departure speed of a point that is neither
// first nor last when they differ by more than 1e-4 mm/s: the higher one is
// lowered to the lower. Lowering the arrival clears backwardDone
// (startLowered), lowering the departure clears forwardDone (endLowered).
void resolveSpeedJump(CKPlanPoint& p, bool& startLowered, bool& endLowered, const CKSpeedUnits& u);

// The forward pass from the first point and the backward pass from the last
// point, and every pass they schedule, run from a stack until it is empty.
void runPasses(std::vector<CKPlanPoint>& points, const CKSpeedUnits& u);

// A run: positions of consecutive points of the contour.
using CKRun = std::vector<size_t>;

// Lowers the points of a run so that the speeds rise to the point at run
// position `middle` and fall after it: before the middle every point faster
// than its successor's arrival is lowered to it at both ends, after it every
// point faster than its predecessor's departure.
void propagateLimits(std::vector<CKPlanPoint>& points, const CKRun& run, size_t middle, const CKSpeedUnits& u);

// Splits a run of total length `length` where its speeds dip below its end
// speeds, until each part can be single-peaked; appends the parts to `out`.
void splitRun(std::vector<CKPlanPoint>& points, const CKRun& run, double length, std::vector<CKRun>& out,
              const CKSpeedUnits& u);

// Clears the pass markers and cuts the contour into runs at every point
// turning by more than limitAngleDegrees and at both ends of every segment
// longer than limitLength (mm); each run goes through splitRun.
std::vector<CKRun> splitIntoRuns(std::vector<CKPlanPoint>& points, double limitAngleDegrees, double limitLength,
                                 const CKSpeedUnits& u);

// For each segment of a run (between run positions i and i+1), whether it
// may rise to the cut speed: the first segment of runs of 2 or 3 points; in
// longer runs only the segment after which the speed first falls (the
// integer part of its end's departure value above that of the next
// arrival); never the last segment of a longer run.
std::vector<bool> runPeakAllowances(const std::vector<CKPlanPoint>& points, const CKRun& run);

// The move written for a segment from departure value `from` to arrival
// value `to`.
enum class CKSegmentMove { Peak, Constant, Accel, Decel };
CKSegmentMove chooseSegmentMove(uint32_t from, uint32_t to, bool allowPeak);
