// The B-spline of a DXF SPLINE entity given by control points: degree,
// control points, weights and the knot vector, kept as distinct values with
// their multiplicities. It evaluates the curve by rational de Boor and
// samples it into chords that stay within a tolerance of the curve.
#pragma once

#include <vector>

#include "shapecore/model/point.h"

class CKDxfSpline {
public:
    // Knots within this distance of the value that began their run count as
    // that value.
    static constexpr double KNOT_TOLERANCE = 0.0001;
    // The largest distance between a chord and the curve it stands for.
    static constexpr double CHORD_TOLERANCE = 0.002;
    // The most chord points one spline gives; past it chords are accepted
    // as they come, so that no curve (one a light year long, say) can
    // exhaust memory or time.
    static constexpr size_t MAX_POINTS = size_t(1) << 16;
    // The highest degree taken; evaluation costs its square per point.
    static constexpr int MAX_DEGREE = 25;

    // Sets the spline up from what the file gave; the knots are compressed
    // into runs. False, and the spline is left empty, when the data cannot
    // make a curve: degree below 1 or above MAX_DEGREE, no more control
    // points than the degree, fewer knots than control points + degree + 1,
    // a weight count other than 0 or the control point count, a weight that
    // is not positive, knots that decrease, or values that are not finite.
    bool set(int degree, const std::vector<CKPoint>& controlPoints, const std::vector<double>& knots,
             const std::vector<double>& weights);
    void clear();

    int degree() const { return m_iDegree; }
    int controlCount() const { return static_cast<int>(m_points.size()); }
    const std::vector<double>& knotValues() const { return m_knotValues; }
    const std::vector<int>& knotCounts() const { return m_knotCounts; }

    // The index of the last knot not above t in the full knot vector; -1
    // without knots, for t below the first or above the last value (or not
    // a number). At the last value: the index before the last run.
    int findKnotSpan(double t) const;
    // The knot at an index of the full knot vector (the last one past its
    // end, the first one before its start).
    double knotAt(int index) const;
    // The curve's domain: knot p to knot n.
    double domainStart() const { return knotAt(m_iDegree); }
    double domainEnd() const { return knotAt(controlCount()); }
    // The point of the curve at t: false when t lies outside the domain.
    bool evaluate(double t, CKPoint& point) const;
    // Chord end points from the curve's start to its end: the start itself
    // is not included, the end is the last point. Each chord's points at a
    // quarter, a half and three quarters lie within CHORD_TOLERANCE of the
    // curve's points at the same fractions of the chord's parameter
    // interval. Empty when the domain is empty. Past maxPoints (at most
    // MAX_POINTS) chords are accepted as they come.
    void sample(std::vector<CKPoint>& out, CKPoint& start, size_t maxPoints = MAX_POINTS) const;

private:
    int m_iDegree = 0;
    std::vector<CKPoint> m_points;
    std::vector<double> m_weights;
    std::vector<double> m_knotValues; // distinct values, increasing
    std::vector<int> m_knotCounts;    // multiplicity of each
    std::vector<double> m_knots;      // the full vector, each value repeated
    std::vector<int> m_runEnds;       // index after each run in the full vector
    // Work arrays of the evaluation.
    mutable std::vector<double> m_x, m_y, m_w;
};
