#include "shapecore/model/arc_to.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/archive.h"
#include "platform/dc.h"
#include "platform/debug_output.h"
#include "platform/numbers.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_line.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

IMPLEMENT_SERIAL(CKArcTo, CKSegment, 1)

namespace {

constexpr double kPi = CKMathUtil::PI;
constexpr double kTwoPi = CKMathUtil::TWO_PI;
constexpr double kPointTolerance = 0.00005;
constexpr double kTinyCurvature = 0.0001;
constexpr double kTinyChord = 0.0001;

// Squared sagitta limits of the flattening, by use.
constexpr double kVisitLimit = 0.002;
constexpr double kPickLimit = 1.0;
constexpr double kDrawLimit = 2.0;

// The flattening gives up beyond this many pending subdivision points (a
// bisection that deep cannot happen with the piece floor below).
constexpr int kMaxLiveUnits = 64;
// A piece of at most this sweep is taken as it is, whatever its sagitta, and
// no arc is cut into more than kMaxPieces pieces. An arc whose end lies off
// its circle (after a non-uniform scale) keeps a sagitta of half that
// distance however finely it is cut; without this floor the cutting would
// never end. The piece limit also bounds the work on arcs of enormous radius
// (a quarter turn of radius 3e11 would take some 10^7 chords at the visiting
// limit): 65536 pieces keep every arc of radius below 40 km within the
// limits and leave the cutting of larger ones to the piece floor.
constexpr double kMinPieceSweep = 1e-9;
constexpr double kMaxPieces = 65536.0;
// Device coordinates up to which the native arc call is used.
constexpr double kMaxNativeCoordinate = 1e9;

CKPoint mapped(const CKPoint& p, CKTransformer* t)
{
    CKPoint out(p);
    if (t != nullptr)
        t->transform(out);
    return out;
}

CKPoint midPoint(const CKPoint& a, const CKPoint& b)
{
    return CKPoint((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
}

// The linear part of a transformer with its inner chain (the inner ones are
// applied first): x' = xx x + xy y, y' = yx x + yy y.
struct LinearPart {
    double xx = 1.0;
    double xy = 0.0;
    double yx = 0.0;
    double yy = 1.0;

    double determinant() const { return xx * yy - xy * yx; }
};

LinearPart linearPartOf(const CKTransformer* t)
{
    LinearPart m;
    // A chain is a handful of links; the bound only keeps a damaged (cyclic)
    // chain from holding this loop forever.
    int links = 0;
    for (const CKTransformer* k = t; k != nullptr && links < 1000; k = k->getInnerTransformer(), ++links) {
        const LinearPart prev = m;
        m.xx = prev.xx * k->xx + prev.xy * k->yx;
        m.xy = prev.xx * k->xy + prev.xy * k->yy;
        m.yx = prev.yx * k->xx + prev.yy * k->yx;
        m.yy = prev.yx * k->xy + prev.yy * k->yy;
    }
    return m;
}

// Whether a circle stays an upright circle under the linear part: no
// rotation or shear, and equal scales in x and y (a mirror allowed).
bool keepsCirclesUpright(const LinearPart& m)
{
    const double scale = std::max(std::fabs(m.xx), std::fabs(m.yy));
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    const double eps = 1e-9 * scale;
    return std::fabs(m.xy) <= eps && std::fabs(m.yx) <= eps && std::fabs(std::fabs(m.xx) - std::fabs(m.yy)) <= eps;
}

// The square of half-size a around m lies wholly outside r.
bool squareOutside(const CKPoint& m, double a, const CKRect& r)
{
    return m.x + a < r.left || m.x - a > r.right || m.y + a < r.top || m.y - a > r.bottom;
}

// ... or strictly inside r.
bool squareInside(const CKPoint& m, double a, const CKRect& r)
{
    return m.x - a > r.left && m.x + a < r.right && m.y - a > r.top && m.y + a < r.bottom;
}

// Half-size of a square around the piece's mid point that holds the piece.
double pieceReach(const CKPoint& p, const CKPoint& m, const CKPoint& q)
{
    return std::sqrt(std::max(m.distanceSqr(p), m.distanceSqr(q)));
}

}  // namespace

// ---------------------------------------------------------------- construction

CKArcTo::CKArcTo()
{
    m_iTypeWord = SEG_ARC;
}

CKArcTo::CKArcTo(double cx, double cy, double radius, double startAngle, double endAngle, bool counterClockwise)
    : m_ptStart(cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle)),
      m_ptEnd(cx + radius * std::cos(endAngle), cy + radius * std::sin(endAngle)), m_ptCenter(cx, cy),
      m_dRadius(radius), m_dStartAngle(startAngle), m_dEndAngle(endAngle),
      m_bCounterClockwise(counterClockwise ? 1 : 0), m_dCurvature(1.0)
{
    m_iTypeWord = SEG_ARC;
    verify();
}

CKArcTo::CKArcTo(const CKPoint& start, const CKPoint& end, double curvature)
    : m_ptStart(start), m_ptEnd(end), m_ptCenter(start), m_bCounterClockwise(1), m_dCurvature(curvature)
{
    m_iTypeWord = SEG_ARC;
    createByCurvature(start, end, curvature);
    verify();
}

CKArcTo::CKArcTo(const CKPoint& start, const CKPoint& end, const CKPoint& centre)
    : m_ptStart(start), m_ptEnd(end), m_ptCenter(centre), m_bCounterClockwise(1), m_dCurvature(1.0)
{
    m_iTypeWord = SEG_ARC;
    createBy3Point(start, end, centre);
    verify();
}

CKArcTo::CKArcTo(const CKArcTo& other)
    : CKSegment(), m_ptStart(other.m_ptStart), m_ptEnd(other.m_ptEnd), m_ptCenter(other.m_ptCenter),
      m_dRadius(other.m_dRadius), m_dStartAngle(other.m_dStartAngle), m_dEndAngle(other.m_dEndAngle),
      m_bCounterClockwise(other.m_bCounterClockwise), m_dCurvature(other.m_dCurvature)
{
    m_iTypeWord = SEG_ARC;
}

void CKArcTo::Serialize(CArchive& ar)
{
    CKSegment::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptStart.x << m_ptStart.y << m_ptEnd.x << m_ptEnd.y << m_ptCenter.x << m_ptCenter.y << m_dRadius
           << m_dStartAngle << m_dEndAngle << m_bCounterClockwise << m_dCurvature;
    } else {
        ar >> m_ptStart.x >> m_ptStart.y >> m_ptEnd.x >> m_ptEnd.y >> m_ptCenter.x >> m_ptCenter.y >> m_dRadius >>
            m_dStartAngle >> m_dEndAngle >> m_bCounterClockwise >> m_dCurvature;
    }
}

// ---------------------------------------------------------------- geometry

double CKArcTo::calcAngle(double dx, double dy, double r)
{
    double d = r;
    if (r < std::fabs(dx) || r < std::fabs(dy))
        d = std::sqrt(dx * dx + dy * dy);
    if (d == 0.0)
        return 0.0;
    // The quotient can pass 1 by a rounding step; arccos is only defined up to it.
    const double c = std::clamp(dx / d, -1.0, 1.0);
    const double a = std::acos(c);
    return dy < 0.0 ? kTwoPi - a : a;
}

bool CKArcTo::verify() const
{
    const auto onCircle = [&](const CKPoint& p, double angle) {
        return std::fabs(p.x - (m_ptCenter.x + m_dRadius * std::cos(angle))) <= kPointTolerance &&
               std::fabs(p.y - (m_ptCenter.y + m_dRadius * std::sin(angle))) <= kPointTolerance;
    };
    return onCircle(m_ptStart, m_dStartAngle) && onCircle(m_ptEnd, m_dEndAngle);
}

double CKArcTo::getSweepingAngle() const
{
    double s = getCounterClockwise() ? m_dEndAngle - m_dStartAngle : m_dStartAngle - m_dEndAngle;
    if (!std::isfinite(s))
        return std::numeric_limits<double>::quiet_NaN();
    // Stored angles lie within a turn or two; far-off values from damaged
    // input are reduced first so that the whole-turn steps always end.
    if (std::fabs(s) > 1024 * kTwoPi)
        s = std::fmod(s, kTwoPi);
    while (s < 0.0)
        s += kTwoPi;
    while (s > kTwoPi)
        s -= kTwoPi;
    return s;
}

double CKArcTo::sweepBetween(double from, double to) const
{
    if (getCounterClockwise())
        return from <= to ? to - from : to + kTwoPi - from;
    return from >= to ? from - to : from + kTwoPi - to;
}

void CKArcTo::createByCurvature(const CKPoint& start, const CKPoint& end, double curvature)
{
    m_ptStart = start;
    m_ptEnd = end;
    if (std::fabs(curvature) < kTinyCurvature)
        return;
    const double chord = start.distance(end);
    if (chord < kTinyChord)
        return;
    const CKPoint mid = midPoint(start, end);
    if (std::fabs(curvature - 1.0) < kTinyCurvature || std::fabs(curvature + 1.0) < kTinyCurvature) {
        m_ptCenter = mid;
        m_dRadius = chord / 2.0;
    } else {
        const double sagitta = chord * std::fabs(curvature) / 2.0;
        const double radius = (chord * chord / 4.0 + sagitta * sagitta) / (2.0 * sagitta);
        // The left side of the direction start to end, the other one for a
        // negative bulge.
        double nx = -(end.y - start.y) / chord;
        double ny = (end.x - start.x) / chord;
        if (curvature < 0.0) {
            nx = -nx;
            ny = -ny;
        }
        m_ptCenter = CKPoint(mid.x + nx * (radius - sagitta), mid.y + ny * (radius - sagitta));
        m_dRadius = radius;
    }
    m_bCounterClockwise = curvature > 0.0 ? 1 : 0;
    m_dStartAngle = calcAngle(start.x - m_ptCenter.x, start.y - m_ptCenter.y, m_dRadius);
    m_dEndAngle = calcAngle(end.x - m_ptCenter.x, end.y - m_ptCenter.y, m_dRadius);
    verify();
}

void CKArcTo::createBy3Point(const CKPoint& start, const CKPoint& end, const CKPoint& centre)
{
    m_ptStart = start;
    m_ptEnd = end;
    m_ptCenter = centre;
    m_dRadius = start.distance(centre);
    m_dStartAngle = calcAngle(start.x - centre.x, start.y - centre.y, m_dRadius);
    m_dEndAngle = calcAngle(end.x - centre.x, end.y - centre.y, m_dRadius);
    const double cross = (end.x - start.x) * (centre.y - end.y) - (end.y - start.y) * (centre.x - end.x);
    m_bCounterClockwise = cross < 0.0 ? 1 : 0;
    verify();
}

void CKArcTo::transform(CKTransformer* t)
{
    if (t == nullptr)
        return;
    t->transform(m_ptStart);
    t->transform(m_ptEnd);
    t->transform(m_ptCenter);
    m_dRadius = m_ptCenter.distance(m_ptStart);
    // A mirror (of the whole chain, in any axis) runs the arc the other way
    // round and bends it to the other side.
    if (linearPartOf(t).determinant() < 0.0) {
        m_bCounterClockwise = m_bCounterClockwise != 0 ? 0 : 1;
        m_dCurvature = -m_dCurvature;
    }
    m_dStartAngle = calcAngle(m_ptStart.x - m_ptCenter.x, m_ptStart.y - m_ptCenter.y, m_dRadius);
    m_dEndAngle = calcAngle(m_ptEnd.x - m_ptCenter.x, m_ptEnd.y - m_ptCenter.y, m_dRadius);
    verify();
}

// ---------------------------------------------------------------- flattening

template <class Handler>
bool CKArcTo::flatten(CKTransformer* t, Handler&& handle) const
{
    struct Unit {
        double angle;
        CKPoint point;  // transformed
    };
    const auto circlePoint = [&](double angle) {
        return mapped(CKPoint(m_ptCenter.x + m_dRadius * std::cos(angle), m_ptCenter.y + m_dRadius * std::sin(angle)),
                      t);
    };
    const double total =
        sweepBetween(CKMathUtil::normalizeAngle(m_dStartAngle), CKMathUtil::normalizeAngle(m_dEndAngle));
    if (std::isnan(total))
        return false;
    // A hair above the exact share, so that halving by rounded angles does
    // not split the last level once more.
    const double finePiece = std::max(kMinPieceSweep, total / kMaxPieces * (1.0 + 1e-6));

    // Pending units, the next one on top: a split puts the new unit in front
    // of the one it splits off, so pieces are handled depth first and the
    // live units stay at the depth of the bisection. Every split halves a
    // sweep that is above finePiece (or at least a half turn), so the depth
    // stays below 40 and a small fixed stack serves.
    Unit pending[kMaxLiveUnits];
    int count = 0;
    pending[count++] = Unit{m_dEndAngle, mapped(m_ptEnd, t)};
    Unit p{m_dStartAngle, mapped(m_ptStart, t)};
    const auto push = [&](const Unit& u) {
        if (count >= kMaxLiveUnits)
            return false;
        pending[count++] = u;
        return true;
    };
    while (count > 0) {
        Unit q = pending[--count];
        p.angle = CKMathUtil::normalizeAngle(p.angle);
        q.angle = CKMathUtil::normalizeAngle(q.angle);
        const double d = sweepBetween(p.angle, q.angle);
        const bool wraps = getCounterClockwise() ? q.angle < p.angle : q.angle > p.angle;
        double m = (p.angle + q.angle) / 2.0;
        if (wraps)
            m = CKMathUtil::normalizeAngle(m + kPi);
        const CKPoint mp = circlePoint(m);
        if (d >= kPi) {
            if (!push(q) || !push(Unit{m, mp}))
                return false;
            continue;
        }
        const double sagittaSqr = mp.distanceSqr(midPoint(p.point, q.point));
        if (!std::isfinite(sagittaSqr))
            return false;
        switch (handle(Piece{p.point, mp, q.point, sagittaSqr, d <= finePiece})) {
        case PieceAction::Accept:
            p = q;
            break;
        case PieceAction::Split:
            if (!push(q) || !push(Unit{m, mp}))
                return false;
            break;
        case PieceAction::Stop:
            return true;
        }
    }
    return true;
}

// ---------------------------------------------------------------- segment operations

void CKArcTo::updateBBox(const CKPoint&, CKRect& box, CKTransformer* t)
{
    // The transformed arc is the image of the circle's arc joined to the
    // transformed end points: its box takes both end points, the circle's
    // points at both end angles, and the extremes of x and y where they fall
    // inside the sweep. Along the circle x' = x0' + r (a cos u + b sin u)
    // peaks at u = atan2(b, a) and bottoms out half a turn later; y' alike.
    box.unionPoint(mapped(m_ptStart, t));
    box.unionPoint(mapped(m_ptEnd, t));
    const double sa = CKMathUtil::normalizeAngle(m_dStartAngle);
    const double ea = CKMathUtil::normalizeAngle(m_dEndAngle);
    const double sweep = sweepBetween(sa, ea);
    if (std::isnan(sweep))
        return;
    const auto circlePoint = [&](double angle) {
        return mapped(CKPoint(m_ptCenter.x + m_dRadius * std::cos(angle), m_ptCenter.y + m_dRadius * std::sin(angle)),
                      t);
    };
    box.unionPoint(circlePoint(sa));
    box.unionPoint(circlePoint(ea));
    const LinearPart m = linearPartOf(t);
    const double ux = std::atan2(m.xy, m.xx);
    const double uy = std::atan2(m.yy, m.yx);
    const double candidates[4] = {ux, ux + kPi, uy, uy + kPi};
    for (double u : candidates) {
        u = CKMathUtil::normalizeAngle(u);
        if (sweepBetween(sa, u) <= sweep)
            box.unionPoint(circlePoint(u));
    }
}

CKArcTo* CKArcTo::duplicate()
{
    return new CKArcTo(*this);
}

CKArcTo* CKArcTo::getReverseSegment(const CKPoint&)
{
    CKArcTo* reverse = new CKArcTo(*this);
    std::swap(reverse->m_ptStart, reverse->m_ptEnd);
    std::swap(reverse->m_dStartAngle, reverse->m_dEndAngle);
    reverse->m_bCounterClockwise = m_bCounterClockwise != 0 ? 0 : 1;
    return reverse;
}

double CKArcTo::calculateLength(const CKPoint&, CKTransformer* t)
{
    if (t != nullptr)
        return -1.0;
    return getSweepingAngle() * m_dRadius;
}

void CKArcTo::visit(CKElementVisitor* v, CKTransformer* t, const CKPoint&)
{
    if (v == nullptr)
        return;
    const bool done = flatten(t, [&](const Piece& piece) {
        if (!piece.fine && piece.sagittaSqr > kVisitLimit)
            return PieceAction::Split;
        v->lineTo(piece.m);
        v->lineTo(piece.q);
        return PieceAction::Accept;
    });
    if (!done)
        DebugTrace("Error when drawing arc.\n");
}

void CKArcTo::report(CKReporter* r)
{
    if (r == nullptr)
        return;
    r->report(platform::format("      CKArcTo: (%.2f, %.2f) --> (%.2f, %.2f), curvature=%.3f\n", m_ptStart.x,
                               m_ptStart.y, m_ptEnd.x, m_ptEnd.y, m_dCurvature)
                  .c_str());
}

bool CKArcTo::isDenegerated(const CKPoint&, double tolerance)
{
    return m_ptStart.distanceSqr(m_ptEnd) <= tolerance && getSweepingAngle() < 0.1;
}

int CKArcTo::InteractRect(const CKRect& r, const CKPoint&, CKTransformer* t, bool crossOnly)
{
    bool hit = false;
    const auto lineHit = [&](const Piece& piece) {
        return r.IntersectLine(piece.p, piece.m) || r.IntersectLine(piece.m, piece.q);
    };
    bool done;
    if (!crossOnly) {
        done = flatten(t, [&](const Piece& piece) {
            if (r.Contains(piece.p) || r.Contains(piece.m) || r.Contains(piece.q)) {
                hit = true;
                return PieceAction::Stop;
            }
            if (squareOutside(piece.m, pieceReach(piece.p, piece.m, piece.q), r))
                return PieceAction::Accept;
            if (!piece.fine && piece.sagittaSqr > kPickLimit)
                return PieceAction::Split;
            hit = lineHit(piece);
            return hit ? PieceAction::Stop : PieceAction::Accept;
        });
    } else {
        done = flatten(t, [&](const Piece& piece) {
            if (r.Contains(piece.p) != r.Contains(piece.q)) {
                hit = true;
                return PieceAction::Stop;
            }
            const double reach = pieceReach(piece.p, piece.m, piece.q);
            if (squareOutside(piece.m, reach, r) || squareInside(piece.m, reach, r))
                return PieceAction::Accept;
            if (!piece.fine && piece.sagittaSqr > kPickLimit)
                return PieceAction::Split;
            hit = lineHit(piece);
            return hit ? PieceAction::Stop : PieceAction::Accept;
        });
    }
    if (!done) {
        DebugTrace("Error when drawing arc.\n");
        return 0;
    }
    return hit ? 1 : 0;
}

CKPoint CKArcTo::getEndPt()
{
    return m_ptEnd;
}

CKPoint* CKArcTo::findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance)
{
    return CKLineTo::nearestEndPoint(m_ptEnd, p, t, best, bestDistance);
}

// ---------------------------------------------------------------- text form

void CKArcTo::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    CKTextLine line;
    line.text("CKArcTo(ccw=").decimal(m_bCounterClockwise != 0 ? 1 : 0);
    line.text(",sx=").fixed(m_ptStart.x).text(",sy=").fixed(m_ptStart.y);
    line.text(",ex=").fixed(m_ptEnd.x).text(",ey=").fixed(m_ptEnd.y);
    line.text(",cx=").fixed(m_ptCenter.x).text(",cy=").fixed(m_ptCenter.y).text(",r=").fixed(m_dRadius);
    line.text(",sa=").fixed(m_dStartAngle).text(",ea=").fixed(m_dEndAngle).text(",cv=").fixed(m_dCurvature);
    line.text(")").writeTo(f);
}

int CKArcTo::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    const CKNumberPropertyReader::Slot slots[] = {
        {nullptr, &m_bCounterClockwise}, {&m_ptStart.x, nullptr},  {&m_ptStart.y, nullptr},
        {&m_ptEnd.x, nullptr},           {&m_ptEnd.y, nullptr},    {&m_ptCenter.x, nullptr},
        {&m_ptCenter.y, nullptr},        {&m_dRadius, nullptr},    {&m_dStartAngle, nullptr},
        {&m_dEndAngle, nullptr},         {&m_dCurvature, nullptr},
    };
    return CKNumberPropertyReader::read("CKArcTo", "ccw,sx,sy,ex,ey,cx,cy,r,sa,ea,cv", slots, 11, f, errorBuffer);
}

// ---------------------------------------------------------------- drawing

void CKArcTo::draw(CDC* dc, CKTransformer* t) const
{
    if (dc == nullptr)
        return;
    const CPoint start(mapped(m_ptStart, t));
    const CPoint end(mapped(m_ptEnd, t));
    const LinearPart m = linearPartOf(t);
    // The native call draws an arc of the ellipse in an upright box, and
    // draws a whole ellipse when both ends fall on one device point; it
    // serves only where it draws this very arc.
    CKRect square(m_ptCenter.x - m_dRadius, m_ptCenter.y - m_dRadius, m_ptCenter.x + m_dRadius,
                  m_ptCenter.y + m_dRadius);
    if (t != nullptr)
        t->transform(square);
    // The box must fit the device's integer coordinates (a deep zoom can put
    // a large circle's box beyond them).
    const bool boxFits = std::fabs(square.left) < kMaxNativeCoordinate &&
                         std::fabs(square.right) < kMaxNativeCoordinate &&
                         std::fabs(square.top) < kMaxNativeCoordinate && std::fabs(square.bottom) < kMaxNativeCoordinate;
    if (keepsCirclesUpright(m) && verify() && start != end && boxFits) {
        const CRect box(square);
        // In device numbers the arc runs with increasing angle when it does so
        // in its own coordinates and t does not mirror, or the other way
        // round; the device's counter-clockwise is the decreasing sense.
        const bool increasing = getCounterClockwise() != (m.determinant() < 0.0);
        dc->SetArcDirection(increasing ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE);
        dc->ArcTo(box.left, box.top, box.right, box.bottom, start.x, start.y, end.x, end.y);
        return;
    }
    dc->LineTo(start);
    CRect clipBox;
    const int region = dc->GetClipBox(&clipBox);
    const CKRect clip(clipBox);
    draw98(dc, t, region == SIMPLEREGION || region == COMPLEXREGION ? &clip : nullptr);
}

void CKArcTo::draw98(CDC* dc, CKTransformer* t, const CKRect* clip) const
{
    if (dc == nullptr)
        return;
    const bool done = flatten(t, [&](const Piece& piece) {
        if (clip != nullptr && squareOutside(piece.m, pieceReach(piece.p, piece.m, piece.q), *clip)) {
            dc->LineTo(CPoint(piece.q));
            return PieceAction::Accept;
        }
        if (!piece.fine && piece.sagittaSqr > kDrawLimit)
            return PieceAction::Split;
        dc->LineTo(CPoint(piece.m));
        dc->LineTo(CPoint(piece.q));
        return PieceAction::Accept;
    });
    if (!done)
        DebugTrace("Error when drawing arc.\n");
}
