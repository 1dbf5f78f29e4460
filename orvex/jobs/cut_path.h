// Geometry and speed arithmetic of cut contours that does not need a runner:
// flattening Bezier curves into lines, cutting lines into dash and gap
// pieces, the turning angle and corner speed of a vertex, the backlash
// compensation of reversing axes, and the speed values an axis can reach
// within a number of pulses. The ARM job compiler keeps the state records
// declared here and turns the results into its planned points.
//
// Lengths and coordinates in mm, speeds in mm/s; speed and acceleration
// values are the controller's 32-bit units.
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/model/point.h"

// ---- Curves ---------------------------------------------------------------

// The deepest halving of one curve by flattenBezier: 2^16 pieces. A curve
// that is not flat by then (only possible for a tolerance of 0 or below, or
// coordinates that are not finite) is drawn with that many pieces.
constexpr int kMaxFlattenDepth = 16;

// Splits the cubic Bezier curve s, c1, c2, e in halves, breadth first, until
// the point at the middle of each piece lies within sqrt(tolerance) of the
// midpoint of that piece's chord and both its control points lie within
// sqrt(tolerance) of the chord; both halves of such a piece are then
// lines. Appends the end points of the lines, in order along the curve, to
// `ends` (the last one is e).
void flattenBezier(const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e, double tolerance,
                   std::vector<CKPoint>& ends);

// ---- Dashes ---------------------------------------------------------------

// Whether the running dash piece has the laser on and how much of it is
// done; carried from line to line of a dash layer, reset when a contour
// starts.
struct CKDashState {
    bool laserOn = true;
    double done = 0.0;
    void reset()
    {
        laserOn = true;
        done = 0.0;
    }
};

// One piece of a dashed line: where it ends and whether the laser is on.
struct CKDashPiece {
    CKPoint end;
    bool laserOn;
};

// Cuts the line start -> end into pieces at every change of the dash state:
// pieces alternate between dashLength (laser on) and gapLength (laser off)
// and the length done carries over in `state`. A side of length 0 (or
// below) is skipped; with both at 0 or below the line is one piece with the
// laser on. A line of length 0 gives no piece.
void splitDashes(CKDashState& state, double dashLength, double gapLength, const CKPoint& start, const CKPoint& end,
                 std::vector<CKDashPiece>& out);

// ---- Corners ----------------------------------------------------------------

// The turning angle in degrees (0 straight on, 180 straight back) between
// two unit directions; 0 when either is (0, 0).
double turnAngleDegrees(const CKVector& incoming, const CKVector& outgoing);

// ---- Backlash -------------------------------------------------------------

// The reversal state of one axis. `sign` is the direction of the last move
// that moved along the axis (-1, 0 before any, 1).
struct CKBacklashAxis {
    int sign = 0;
    bool running = false;
    double reversal = 0.0;   // coordinate where the last reversal happened
    double reached = 0.0;    // offset reached before the running ramp
    double offset = 0.0;     // offset of the running ramp
    double rampLength = 0.0; // length of the running ramp
};

// The ramp length at which a ramp of full length r reaches offset o of the
// distance c: o^2 r / c^2; 0 when r or c is within 1e-8 of 0.
double backlashRamp(double c, double r, double o);
// The offset after moving x from the reversal on a ramp of length a:
// sign(x) c sqrt(min(|x|, a) / r); 0 when a or r is within 1e-8 of 0.
double backlashOffset(double x, double a, double r, double c);

// Shifts the end points of a contour (which starts at `start`, the end of
// the move before the first point) along one axis (Y when `axisY`) so that
// the play of a reversing axis is taken up: distance c over ramp length r.
// Signs and positions are read from the unshifted points; the state carries
// over to the next contour. With c within 1e-8 of 0 nothing moves.
void compensateBacklashAxis(CKBacklashAxis& state, double c, double r, bool axisY, const CKPoint& start,
                            std::vector<CKPoint>& ends);

// ---- Speed values within a pulse count --------------------------------------

// The speed value reached from v after `pulses` pulses at acceleration value
// acc: the ramp goes v, v + acc, v + 2 acc, ... and each step lasts
// (value >> 16) pulses. limitStartByPulses lowers `limit` to that value and
// answers true when it is below the limit; limitEndByPulses is the same
// with the first step's pulses taken from v + acc.
bool limitStartByPulses(int pulses, uint32_t v, uint32_t& limit, uint32_t acc);
bool limitEndByPulses(int pulses, uint32_t v, uint32_t& limit, uint32_t acc);
// The reachable value itself (start form when `endForm` is false).
uint32_t reachableSpeedValue(int pulses, uint32_t v, uint32_t acc, bool endForm);

// ---- Path ends ------------------------------------------------------------

class CKObList;

// Moves the last `length` mm of the segments (lines and Bezier curves that
// start at `start`, owned by the list) to the front of `tail`: whole
// segments while they fit; a line that does not fit is cut at the fraction
// 1 - rest / its length, the part after the cut going to the tail; a curve
// that does not fit is first replaced by lines (flattenBezier with
// `tolerance`). Any other segment kind that does not fit is turned into
// curves first. A length longer than the path moves every segment.
void splitPathTail(const CKPoint& start, CKObList& segments, CKObList& tail, double length, double tolerance);

// The unit direction of travel at the end of the last segment (which starts
// after the others, the first at `start`): a line's own direction, a
// curve's end tangent; (0, 0) for arcs and ellipse arcs, an empty list or a
// segment of length 0.
CKVector lastSegmentDirection(const CKPoint& start, CKObList& segments);

// Whether the line a -> e can stand for the chain of merged points and the
// new point p: every one projects strictly inside the line (0 < t < 1) at a
// distance d with 100 d^2 < tolerance.
bool fitsCollinearChain(const CKPoint& a, const CKPoint& e, const std::vector<CKPoint>& chain, const CKPoint& p,
                        double tolerance);
