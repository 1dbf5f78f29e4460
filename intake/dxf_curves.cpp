// ARC and SPLINE entities: a circular arc as one arc segment or its Bezier
// curves, a control-point B-spline as chords within 0.002 of the curve, and
// a fit-point spline as the smooth curve through its points.
#include "intake/dxf_reader.h"

#include <algorithm>
#include <cmath>

#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"

// ---------------------------------------------------------------------------
// ARC

void CKDxfParser::readArc(CKCompound* target)
{
    Attributes a;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    double radius = 0.0;
    double startDegrees = 0.0, endDegrees = 0.0;
    double extrusionZ = 1.0;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 10: cx = m_in.valueDouble(); break;
        case 20: cy = m_in.valueDouble(); break;
        case 30: cz = m_in.valueDouble(); break;
        case 40: radius = m_in.valueDouble(); break;
        case 50: startDegrees = m_in.valueDouble(); break;
        case 51: endDegrees = m_in.valueDouble(); break;
        case 230: extrusionZ = m_in.valueDouble(); break;
        default: a.take(m_in); break;
        }
    }
    fold(cx, cy, cz);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || !std::isfinite(startDegrees) ||
        !std::isfinite(endDegrees))
        return tally(CKDxfReadCounts::ARC, CKDxfReadCounts::BAD_DATA);
    // Equal angles make an arc of no length (angles a whole turn apart, a
    // full circle).
    if (!(radius > 0.0) || std::fabs(startDegrees - endDegrees) <= 1e-9)
        return tally(CKDxfReadCounts::ARC, CKDxfReadCounts::DEGENERATE);
    constexpr double toRadians = CKMathUtil::PI / 180.0;
    double start = startDegrees * toRadians;
    double end = endDegrees * toRadians;
    if (std::fabs(extrusionZ + 1.0) < 0.00005) {
        // Seen from below: mirrored in x, and the arc runs from the mirror
        // of its end to the mirror of its start.
        cx = -cx;
        const double mirroredStart = CKMathUtil::PI - end;
        end = CKMathUtil::PI - start;
        start = mirroredStart;
    }
    auto* arc = new CKArcTo(cx, cy, radius, start, end, true);
    auto* path = new CKPath(arc->getStartPt());
    path->addSegment(arc);
    if (m_bKeepArcs == 0)
        path->toCurve();
    path->setColorIndex(colorIndex(resolveColorNumber(a)));
    addCounted(CKDxfReadCounts::ARC, target, path);
}

// ---------------------------------------------------------------------------
// SPLINE

void CKDxfParser::readSpline(CKCompound* target)
{
    Attributes a;
    long controlCount = 0;
    long fitCount = 0;
    long knotCount = 0;
    int degree = 0;
    std::vector<CKPoint>& points = m_splinePoints;
    std::vector<CKPoint>& fitPoints = m_splineFitPoints;
    std::vector<double>& knots = m_splineKnots;
    std::vector<double>& weights = m_splineWeights;
    points.clear();
    fitPoints.clear();
    knots.clear();
    weights.clear();
    CKPoint pending;
    bool hasX = false, hasY = false;
    CKPoint pendingFit;
    bool hasFitX = false, hasFitY = false;
    // The end tangents of a fit-point spline, (0, 0) unless given.
    CKVector startTangent;
    CKVector endTangent;
    bool header = true;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        const int code = m_in.codeNumber();
        if (header) {
            switch (code) {
            case 73: controlCount = m_in.valueInt(); continue;
            case 74:
                fitCount = m_in.valueInt();
                header = false;
                continue;
            case 71: degree = m_in.valueInt(); continue;
            case 72: knotCount = m_in.valueInt(); continue;
            case 8:
            case 62: a.take(m_in); continue;
            case 10:
            case 11:
            case 40:
                // A spline without group 74 ends its header at its data.
                header = false;
                break;
            default: break;
            }
        }
        // The data; values beyond the declared counts are ignored.
        switch (code) {
        case 10:
            pending.x = m_in.valueDouble();
            hasX = true;
            break;
        case 20:
            pending.y = m_in.valueDouble();
            hasY = true;
            break;
        case 11:
            pendingFit.x = m_in.valueDouble();
            hasFitX = true;
            break;
        case 21:
            pendingFit.y = m_in.valueDouble();
            hasFitY = true;
            break;
        case 12: startTangent.x = m_in.valueDouble(); break;
        case 22: startTangent.y = m_in.valueDouble(); break;
        case 13: endTangent.x = m_in.valueDouble(); break;
        case 23: endTangent.y = m_in.valueDouble(); break;
        case 40:
            if (static_cast<long>(knots.size()) < knotCount)
                knots.push_back(m_in.valueDouble());
            break;
        case 41:
            if (static_cast<long>(weights.size()) < controlCount)
                weights.push_back(m_in.valueDouble());
            break;
        case 8:
        case 62: a.take(m_in); break;
        default: break;
        }
        if (hasX && hasY) {
            if (static_cast<long>(points.size()) < controlCount)
                points.push_back(pending);
            hasX = hasY = false;
        }
        if (hasFitX && hasFitY) {
            if (static_cast<long>(fitPoints.size()) < fitCount)
                fitPoints.push_back(pendingFit);
            hasFitX = hasFitY = false;
        }
    }

    if (controlCount <= 0) {
        if (fitCount > 0)
            return readFitPointSpline(target, a, startTangent, endTangent, fitCount);
        return tally(CKDxfReadCounts::SPLINE, CKDxfReadCounts::BAD_DATA);
    }
    if (static_cast<long>(points.size()) != controlCount || !m_spline.set(degree, points, knots, weights))
        return tally(CKDxfReadCounts::SPLINE, CKDxfReadCounts::BAD_DATA);
    // The splines of one drawing share a budget of evaluation work; past it
    // a spline gets one chord per knot span.
    const long cost = static_cast<long>(degree + 1) * (degree + 1);
    const long room = m_lSplineWork > 0 ? m_lSplineWork / cost : 0;
    CKPoint start;
    m_spline.sample(m_splineSamples, start, static_cast<size_t>(std::max(room, 0L)));
    m_lSplineWork -= static_cast<long>(m_splineSamples.size()) * cost;
    if (m_splineSamples.empty())
        return tally(CKDxfReadCounts::SPLINE, CKDxfReadCounts::DEGENERATE);
    auto* path = new CKPath(start);
    for (const CKPoint& p : m_splineSamples)
        path->addSegment(new CKLineTo(p));
    path->setColorIndex(colorIndex(resolveColorNumber(a)));
    addCounted(CKDxfReadCounts::SPLINE, target, path);
}

void CKDxfParser::readFitPointSpline(CKCompound* target, const Attributes& a, CKVector& startTangent,
                                     CKVector& endTangent, long fitCount)
{
    std::vector<CKPoint>& points = m_splineFitPoints;
    if (static_cast<long>(points.size()) != fitCount || !std::isfinite(startTangent.x) ||
        !std::isfinite(startTangent.y) || !std::isfinite(endTangent.x) || !std::isfinite(endTangent.y))
        return tally(CKDxfReadCounts::SPLINE, CKDxfReadCounts::BAD_DATA);
    for (const CKPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return tally(CKDxfReadCounts::SPLINE, CKDxfReadCounts::BAD_DATA);
    }
    // The smooth curve through the points, with the end tangents given.
    // Points that are not all apart were told by the checks above; a null
    // result here is a failure of the kernel, which the parse reports.
    CKPath* path = CKPath::splineInterpolate(points.data(), static_cast<int>(points.size()), startTangent, endTangent);
    if (path == nullptr)
        return tally(CKDxfReadCounts::SPLINE, CKDxfReadCounts::KERNEL_FAILED);
    path->setColorIndex(colorIndex(resolveColorNumber(a)));
    addCounted(CKDxfReadCounts::SPLINE, target, path);
}
