/*
 * Keeps a smooth segment as a bare list of pass points and builds a temporary path of Bezier
 * pieces when geometry is asked for. interpolatePath makes that path and forEachPiece walks it,
 * handing each curve the start point that the curve itself does not hold. Several operations take
 * a two-point spline as a straight line and skip the interpolation. A transformer must act once
 * only: either the pass points are transformed before interpolation and null is passed on
 * afterwards, or, as in draw, the finished pieces are transformed. writeText and fromText carry
 * the pass points to and from the text form.
 */
#include "orvex/document/spline_to.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/dc.h"
#include "platform/numbers.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

IMPLEMENT_SERIAL(CKSplineTo, CKSegment, 1)

namespace {

constexpr const char* kSplineClass = "CKSplineTo";
constexpr const char* kListClass = "CPtrList";

// Calls fn(start, curve) for each piece of the path.
template <class Fn>
void forEachPiece(CKPath* path, Fn fn)
{
    // A null path is accepted, so callers can hand over the result of interpolatePath unchecked;
    // fewer than two pass points then mean no calls of fn.
    if (path == nullptr || path->getSegmentList() == nullptr)
        return;
    CKPoint start = path->getStartPt();
    for (POSITION pos = path->getSegmentList()->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(path->getSegmentList()->GetNext(pos));
        if (segment == nullptr)
            continue;
        if (segment->isCurveTo())
            fn(start, *static_cast<CKCurveTo*>(segment));
        // Advances for segments of other kinds too, since the next curve starts where its
        // predecessor ends, whether or not fn was called for it.
        start = segment->getEndPt();
    }
}

} // namespace

CKSplineTo::CKSplineTo()
{
    m_iTypeWord = SEG_SPLINE;
}

CKSplineTo::CKSplineTo(const CKPoint* points, int count) : CKSplineTo()
{
    if (points != nullptr && count > 0)
        m_pointList.assign(points, points + count);
}

CKSplineTo::CKSplineTo(const std::vector<CKPoint>& points) : CKSplineTo()
{
    m_pointList = points;
}

// The base is default constructed, so nothing of other's base part is taken over; that is why the
// type word is set again here. The points are copied by value and the two splines share nothing.
CKSplineTo::CKSplineTo(const CKSplineTo& other) : CKSegment(), m_pointList(other.m_pointList)
{
    m_iTypeWord = SEG_SPLINE;
}

void CKSplineTo::offset(double dx, double dy)
{
    for (CKPoint& p : m_pointList) {
        p.x += dx;
        p.y += dy;
    }
}

// Moving the first or last index also moves the segment's start or end, as both are read from the
// list.
void CKSplineTo::movePoint(double dx, double dy, int index)
{
    if (index < 0 || index >= getPointCount())
        return;
    m_pointList[static_cast<size_t>(index)].x += dx;
    m_pointList[static_cast<size_t>(index)].y += dy;
}

CKPoint CKSplineTo::getFirstPoint() const
{
    return m_pointList.empty() ? CKPoint() : m_pointList.front();
}

// On an empty list the point is added and is then both first and last; a following setLastPoint
// replaces it instead of adding a second one.
void CKSplineTo::setFirstPoint(const CKPoint& p)
{
    if (m_pointList.empty())
        m_pointList.push_back(p);
    else
        m_pointList.front() = p;
}

CKPoint CKSplineTo::getLastPoint() const
{
    return m_pointList.empty() ? CKPoint() : m_pointList.back();
}

void CKSplineTo::setLastPoint(const CKPoint& p)
{
    if (m_pointList.empty())
        m_pointList.push_back(p);
    else
        m_pointList.back() = p;
}

// Works on a copy, so the stored points stay untransformed; a null transformer gives them back as
// they are.
std::vector<CKPoint> CKSplineTo::transformedPoints(CKTransformer* t) const
{
    std::vector<CKPoint> points = m_pointList;
    if (t != nullptr)
        for (CKPoint& p : points)
            t->transform(p);
    return points;
}

CKPath* CKSplineTo::interpolatePath(const std::vector<CKPoint>& points, CKTransformer* t)
{
    const size_t n = points.size();
    if (n < 2)
        return nullptr;
    std::vector<CKPoint> copy = points;
    if (t != nullptr)
        for (CKPoint& p : copy)
            t->transform(p);
    // The tangents are taken from the transformed copy, so they turn and scale with the points.
    // For (0,0), (10,0), (10,10) the start tangent is (10,0) and the end tangent (0,10). With two
    // points both are the same vector.
    CKVector startTangent(copy[0], copy[1]);
    CKVector endTangent(copy[n - 2], copy[n - 1]);
    return CKPath::splineInterpolate(copy.data(), static_cast<int>(n), startTangent, endTangent);
}

// Asks each piece for its own nearest point and keeps the best. The outputs are written only when
// a piece answers, so their incoming values never take part in the comparison. On equal distances
// the earlier piece wins, because the test is a strict less-than.
bool CKSplineTo::minDistPt2Spline(const CKPoint& p, double& distance, int& piece, double& t, CKPoint& nearest) const
{
    if (m_pointList.size() < 2)
        return false;
    if (m_pointList.size() == 2) {
        // Both control points lie on the chord's ends, so this curve runs along the straight line;
        // t is its Bezier parameter, not a share of the length.
        const CKCurveTo line(m_pointList[0], m_pointList[1], m_pointList[1]);
        piece = 0;
        return line.minDistPt2Cv(m_pointList[0], p, &distance, &t, &nearest);
    }
    std::unique_ptr<CKPath> path(interpolatePath(nullptr));
    bool found = false;
    int index = 0;
    forEachPiece(path.get(), [&](const CKPoint& start, const CKCurveTo& curve) {
        double d = 0.0, u = 0.0;
        CKPoint q;
        if (curve.minDistPt2Cv(start, p, &d, &u, &q) && (!found || d < distance)) {
            distance = d;
            t = u;
            nearest = q;
            piece = index;
            found = true;
        }
        // Counts pieces that gave no answer as well, so the index agrees with the numbering used
        // by subdivide.
        ++index;
    });
    return found;
}

// The walk cannot be stopped early, so the remaining pieces are merely counted. For a negative or
// too large index first and second stay untouched and the answer is false.
bool CKSplineTo::subdivide(int piece, double t, CKCurveTo& first, CKCurveTo& second) const
{
    std::unique_ptr<CKPath> path(interpolatePath(nullptr));
    bool done = false;
    int index = 0;
    forEachPiece(path.get(), [&](const CKPoint& start, const CKCurveTo& curve) {
        if (index++ == piece && !done) {
            curve.subDivide(start, t, first, second);
            done = true;
        }
    });
    return done;
}

// Unlike the other walks this one interpolates the untransformed points and transforms while
// drawing: the start point by hand, the curve's own points by passing t to its draw.
void CKSplineTo::draw(CDC* dc, CKTransformer* t) const
{
    if (dc == nullptr || m_pointList.size() < 2)
        return;
    if (m_pointList.size() == 2) {
        const std::vector<CKPoint> p = transformedPoints(t);
        dc->MoveTo(static_cast<CPoint>(p[0]));
        dc->LineTo(static_cast<CPoint>(p[1]));
        return;
    }
    std::unique_ptr<CKPath> path(interpolatePath(nullptr));
    CKPoint start = m_pointList[0];
    if (t != nullptr)
        t->transform(start);
    dc->MoveTo(static_cast<CPoint>(start));
    forEachPiece(path.get(), [&](const CKPoint& from, const CKCurveTo& curve) {
        CKPoint s = from;
        if (t != nullptr)
            t->transform(s);
        curve.draw(dc, s, t);
    });
}

void CKSplineTo::transform(CKTransformer* t)
{
    if (t == nullptr)
        return;
    for (CKPoint& p : m_pointList)
        t->transform(p);
}

// With two or more points the box is that of the curve, which can bulge beyond its pass points. A
// single point is added by itself and an empty list leaves the box alone.
void CKSplineTo::updateBBox(const CKPoint& start, CKRect& box, CKTransformer* t)
{
    (void)start;
    if (m_pointList.size() < 2) {
        for (const CKPoint& p : transformedPoints(t))
            box.unionPoint(p);
        return;
    }
    std::unique_ptr<CKPath> path(interpolatePath(t));
    // The points were already transformed by interpolatePath; passing t here would apply it twice.
    if (path != nullptr)
        path->updateBBox(box, nullptr);
}

CKSplineTo* CKSplineTo::duplicate()
{
    return new CKSplineTo(m_pointList);
}

CKSplineTo* CKSplineTo::getReverseSegment(const CKPoint& start)
{
    (void)start;
    std::vector<CKPoint> reversed(m_pointList.rbegin(), m_pointList.rend());
    return new CKSplineTo(reversed);
}

double CKSplineTo::calculateLength(const CKPoint& start, CKTransformer* t)
{
    (void)start;
    if (m_pointList.size() < 2)
        return 0.0;
    if (m_pointList.size() == 2) {
        const std::vector<CKPoint> p = transformedPoints(t);
        return p[0].distance(p[1]);
    }
    std::unique_ptr<CKPath> path(interpolatePath(t));
    return path != nullptr ? path->calculateLength(nullptr) : 0.0;
}

// Sends no start point: the visitor has to stand at the transformed first pass point already. The
// pieces are cut in halves on an explicit stack instead of by recursion.
void CKSplineTo::visit(CKElementVisitor* v, CKTransformer* t, const CKPoint& start)
{
    (void)start;
    if (v == nullptr || m_pointList.size() < 2)
        return;
    if (m_pointList.size() == 2) {
        const std::vector<CKPoint> p = transformedPoints(t);
        v->lineTo(p[1]);
        return;
    }
    std::unique_ptr<CKPath> path(interpolatePath(t));
    forEachPiece(path.get(), [&](const CKPoint& from, const CKCurveTo& piece) {
        // Halves are taken depth first; a flat half becomes two lines.
        CKPoint current = from;
        // current is the start of the curve on top of the stack throughout the loop; it moves on
        // only when a curve has been sent out as lines.
        std::vector<CKCurveTo> stack{piece};
        while (!stack.empty()) {
            CKCurveTo curve = stack.back();
            stack.pop_back();
            CKCurveTo first, second;
            curve.subDivide(current, 0.5, first, second);
            CKPoint chordMid;
            chordMid.setAsMidPt(current, curve.getEndPt());
            const CKPoint mid = first.getEndPt();
            // The distance is squared, so 0.002 means that the two midpoints are about 0.045
            // apart. The stack grows by one with each split, so the size test ends the halving
            // where the flatness is never reached.
            if (chordMid.distanceSqr(mid) <= FLATNESS || stack.size() > 64) {
                v->lineTo(mid);
                v->lineTo(curve.getEndPt());
                current = curve.getEndPt();
            } else {
                // The second half goes in first so that the first half comes out next; the other
                // way round the lines would leave path order and current would be the wrong start.
                stack.push_back(second);
                stack.push_back(first);
            }
        }
    });
}

bool CKSplineTo::toCurve(CKObList& out, CKPoint* start, CKTransformer* t)
{
    (void)start;
    std::unique_ptr<CKPath> path(interpolatePath(t));
    if (path == nullptr || path->getSegmentList() == nullptr)
        return false;
    CKObList* pieces = path->getSegmentList();
    // The pieces are taken out before the temporary path is destroyed, so they outlive it and pass
    // to out without being copied.
    while (!pieces->IsEmpty())
        out.AddTail(pieces->RemoveHead());
    return true;
}

void CKSplineTo::report(CKReporter* r)
{
    if (r == nullptr)
        return;
    std::unique_ptr<CKPath> path(interpolatePath(nullptr));
    // report is not a const method, hence the cast; it acts on a temporary piece, not on the
    // stored points.
    forEachPiece(path.get(), [&](const CKPoint&, const CKCurveTo& curve) { const_cast<CKCurveTo&>(curve).report(r); });
}

bool CKSplineTo::isDenegerated(const CKPoint& start, double tolerance)
{
    (void)start;
    for (size_t i = 1; i < m_pointList.size(); ++i)
        if (!(m_pointList[i - 1].distance(m_pointList[i]) < tolerance))
            return false;
    return true;
}

int CKSplineTo::InteractRect(const CKRect& r, const CKPoint& start, CKTransformer* t, bool exact)
{
    (void)start;
    if (m_pointList.size() < 2)
        return 0;
    if (m_pointList.size() == 2) {
        CKPoint first = m_pointList.front();
        if (t != nullptr)
            t->transform(first);
        // The line gets its start already transformed but its end untransformed, together with t.
        CKLineTo line(m_pointList.back());
        return line.InteractRect(r, first, t, exact) ? 1 : 0;
    }
    std::unique_ptr<CKPath> path(interpolatePath(t));
    int hit = 0;
    forEachPiece(path.get(), [&](const CKPoint& from, const CKCurveTo& curve) {
        // Once a piece has hit, the walk goes on but the costlier test is skipped.
        if (hit == 0 && const_cast<CKCurveTo&>(curve).InteractRect(r, from, nullptr, exact))
            hit = 1;
    });
    return hit;
}

CKPoint CKSplineTo::getEndPt()
{
    return getLastPoint();
}

// Offers only the last pass point as a candidate; an empty list hands best back unchanged.
CKPoint* CKSplineTo::findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance)
{
    if (m_pointList.empty())
        return best;
    return CKLineTo::nearestEndPoint(m_pointList.back(), p, t, best, bestDistance);
}

// An empty list gives "CKSplineTo(m_pointList=CPtrList())", which fromText accepts.
void CKSplineTo::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->write("CKSplineTo(m_pointList=CPtrList(");
    for (size_t i = 0; i < m_pointList.size(); ++i) {
        f->write(i == 0 ? "e=" : ",e=");
        m_pointList[i].writeText(f);
    }
    f->write("))");
}

// Reads from the opening parenthesis to the closing one and appends to m_pointList, so the caller
// clears the list first. kind holds the token to be looked at next whenever the loop starts again.
int CKSplineTo::readPointList(IKTextFeeder* f, char* tok, char* err)
{
    int rc = itCheckLP(kListClass, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            return PARSE_OK;
        const int index = itParseName(kListClass, err, kind, tok, "e");
        if (index < 0) {
            rc = itSkipUnknownProp(index, kListClass, f, tok, err, kind);
            if (rc != PARSE_OK)
                return rc;
            // No token is fetched here: itSkipUnknownProp is relied on to leave the next one in
            // kind.
            continue;
        }
        rc = itCheckEqual(kListClass, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, "CKPoint") != 0) {
            itReportError(err, kListClass, "Wrong value", tok);
            return PARSE_SYNTAX_ERROR;
        }
        CKPoint point;
        rc = point.fromText(f, err, nullptr);
        // The point is stored before its result is checked, so after a failure the list holds what
        // was read up to then, the failed point included.
        m_pointList.push_back(point);
        if (rc != PARSE_OK)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
}

int CKSplineTo::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    (void)factory;
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kSplineClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    bool haveList = false;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            break;
        const int index = itParseName(kSplineClass, errorBuffer, kind, tok, "m_pointList");
        if (index < 0) {
            rc = itSkipUnknownProp(index, kSplineClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        // A second m_pointList is an error. A text without one is accepted and leaves the present
        // points as they were, since the list is cleared only when the property is met.
        if (haveList) {
            itReportError(errorBuffer, kSplineClass, "Wrong property name", tok);
            return PARSE_UNKNOWN_PROPERTY;
        }
        rc = itCheckEqual(kSplineClass, f, tok, errorBuffer);
        if (rc != PARSE_OK)
            return rc;
        if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, kListClass) != 0) {
            itReportError(errorBuffer, kSplineClass, "Wrong value", tok);
            return PARSE_SYNTAX_ERROR;
        }
        m_pointList.clear();
        rc = readPointList(f, tok, errorBuffer);
        if (rc != PARSE_OK)
            return rc;
        haveList = true;
        kind = itGetTokenSkipComma(f, tok);
    }
    return PARSE_OK;
}
