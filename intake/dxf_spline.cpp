#include "intake/dxf_spline.h"

#include <algorithm>
#include <cmath>

namespace {

bool finiteControlPoint(const CKPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

CKPoint pointBetween(const CKPoint& a, const CKPoint& b, double f)
{
    return CKPoint(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
}

// A chord is accepted at the tolerance itself, within rounding.
bool withinChordTolerance(const CKPoint& chordPoint, const CKPoint& curvePoint)
{
    return chordPoint.distance(curvePoint) <= CKDxfSpline::CHORD_TOLERANCE + 1e-8;
}

} // namespace

void CKDxfSpline::clear()
{
    m_iDegree = 0;
    m_points.clear();
    m_weights.clear();
    m_knotValues.clear();
    m_knotCounts.clear();
    m_knots.clear();
    m_runEnds.clear();
}

bool CKDxfSpline::set(int degree, const std::vector<CKPoint>& controlPoints, const std::vector<double>& knots,
                      const std::vector<double>& weights)
{
    clear();
    const size_t n = controlPoints.size();
    if (degree < 1 || degree > MAX_DEGREE || n <= static_cast<size_t>(degree) || knots.size() < n + static_cast<size_t>(degree) + 1)
        return false;
    if (!weights.empty() && weights.size() != n)
        return false;
    for (const CKPoint& p : controlPoints) {
        if (!finiteControlPoint(p))
            return false;
    }
    for (double w : weights) {
        if (!std::isfinite(w) || !(w > 0.0))
            return false;
    }
    // Runs of knots within the tolerance of the value that began the run.
    std::vector<double> values;
    std::vector<int> counts;
    for (double k : knots) {
        if (!std::isfinite(k))
            return false;
        if (!values.empty() && std::fabs(k - values.back()) <= KNOT_TOLERANCE) {
            ++counts.back();
            continue;
        }
        if (!values.empty() && k < values.back())
            return false;  // a knot vector never decreases
        values.push_back(k);
        counts.push_back(1);
    }
    m_iDegree = degree;
    m_points = controlPoints;
    m_weights = weights.empty() ? std::vector<double>(n, 1.0) : weights;
    m_knotValues = std::move(values);
    m_knotCounts = std::move(counts);
    m_knots.reserve(knots.size());
    m_runEnds.reserve(m_knotValues.size());
    for (size_t i = 0; i < m_knotValues.size(); ++i) {
        m_knots.insert(m_knots.end(), static_cast<size_t>(m_knotCounts[i]), m_knotValues[i]);
        m_runEnds.push_back(static_cast<int>(m_knots.size()));
    }
    return true;
}

int CKDxfSpline::findKnotSpan(double t) const
{
    if (m_knotValues.empty() || !(t >= m_knotValues.front()) || t > m_knotValues.back())
        return -1;
    const size_t last = m_knotValues.size() - 1;
    // The distinct values not above t, the last value left out: the span
    // ends with the last knot of the last of them.
    const auto end = m_knotValues.begin() + static_cast<std::ptrdiff_t>(last);
    const size_t runs = static_cast<size_t>(std::upper_bound(m_knotValues.begin(), end, t) - m_knotValues.begin());
    return runs == 0 ? -1 : m_runEnds[runs - 1] - 1;
}

double CKDxfSpline::knotAt(int index) const
{
    if (m_knots.empty())
        return 0.0;
    if (index < 0)
        return m_knots.front();
    if (static_cast<size_t>(index) >= m_knots.size())
        return m_knots.back();
    return m_knots[static_cast<size_t>(index)];
}

bool CKDxfSpline::evaluate(double t, CKPoint& point) const
{
    const int p = m_iDegree;
    const int n = controlCount();
    if (p < 1 || n <= p)
        return false;
    const double lo = domainStart();
    const double hi = domainEnd();
    if (!(t >= lo && t <= hi))
        return false;
    // The span [knot k, knot k+1) that holds t, within the domain; at the
    // domain's end the last span that is not empty.
    int k = findKnotSpan(t);
    if (k > n - 1)
        k = n - 1;
    while (k > p && !(knotAt(k) < t))
        --k;
    if (k < p)
        k = p;
    const int s = k - p;
    m_x.resize(static_cast<size_t>(p) + 1);
    m_y.resize(static_cast<size_t>(p) + 1);
    m_w.resize(static_cast<size_t>(p) + 1);
    for (int i = 0; i <= p; ++i) {
        const size_t j = static_cast<size_t>(s + i);
        const double w = m_weights[j];
        m_x[static_cast<size_t>(i)] = m_points[j].x * w;
        m_y[static_cast<size_t>(i)] = m_points[j].y * w;
        m_w[static_cast<size_t>(i)] = w;
    }
    for (int r = 1; r <= p; ++r) {
        for (int i = 0; i <= p - r; ++i) {
            const double left = knotAt(s + r + i);
            const double den = knotAt(s + i + p + 1) - left;
            const double alpha = std::fabs(den) <= 1e-5 ? 0.0 : (t - left) / den;
            const size_t a = static_cast<size_t>(i);
            m_x[a] = (1.0 - alpha) * m_x[a] + alpha * m_x[a + 1];
            m_y[a] = (1.0 - alpha) * m_y[a] + alpha * m_y[a + 1];
            m_w[a] = (1.0 - alpha) * m_w[a] + alpha * m_w[a + 1];
        }
    }
    point = CKPoint(m_x[0] / m_w[0], m_y[0] / m_w[0]);
    return true;
}

void CKDxfSpline::sample(std::vector<CKPoint>& out, CKPoint& start, size_t maxPoints) const
{
    maxPoints = std::min(maxPoints, MAX_POINTS);
    out.clear();
    const double t0 = domainStart();
    const double t1 = domainEnd();
    if (!(t1 > t0) || !evaluate(t0, start))
        return;
    // A parameter interval that ends at t with the curve's point there and
    // its point at the interval's middle.
    struct Target {
        double t;
        CKPoint end;
        CKPoint middle;
    };
    auto at = [this](double t) {
        CKPoint p;
        evaluate(t, p);
        return p;
    };
    // One first target per distinct knot inside the domain, then the end,
    // so that no span is judged by points of another; the front of the
    // stack is its back.
    std::vector<Target> stack;
    {
        std::vector<double> ends;
        for (double v : m_knotValues) {
            if (v > t0 && v < t1)
                ends.push_back(v);
        }
        ends.push_back(t1);
        double from = t0;
        std::vector<Target> forward;
        forward.reserve(ends.size());
        for (double e : ends) {
            forward.push_back(Target{e, at(e), at(0.5 * (from + e))});
            from = e;
        }
        stack.assign(forward.rbegin(), forward.rend());
    }
    // Intervals this much smaller than the domain are taken as they are.
    const double smallest = (t1 - t0) * 1e-12;
    double a = t0;
    CKPoint from = start;
    while (!stack.empty()) {
        Target& target = stack.back();
        const double b = target.t;
        const double mid = 0.5 * (a + b);
        const double h = b - a;
        const CKPoint q1 = at(a + 0.25 * h);
        const CKPoint q3 = at(a + 0.75 * h);
        const bool close = withinChordTolerance(pointBetween(from, target.end, 0.25), q1) &&
                           withinChordTolerance(pointBetween(from, target.end, 0.5), target.middle) &&
                           withinChordTolerance(pointBetween(from, target.end, 0.75), q3);
        if (close || !(h > smallest) || !(mid > a && mid < b) || out.size() >= maxPoints) {
            out.push_back(target.end);
            from = target.end;
            a = b;
            stack.pop_back();
            continue;
        }
        // Split: the second half keeps the target with its middle at three
        // quarters; the first half ends at the middle, its own middle at a
        // quarter.
        const CKPoint middle = target.middle;
        target.middle = q3;
        stack.push_back(Target{mid, middle, q1});
    }
}
