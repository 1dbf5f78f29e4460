// The ENTITIES section and the entity dispatch it shares with block
// definitions; LINE, CIRCLE, ELLIPSE, POLYLINE (with its VERTEX and SEQEND
// records), LWPOLYLINE and POINT as paths and marks, and the elliptical-arc
// builder that CIRCLE and ELLIPSE share.
#include "intake/dxf_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"

namespace {

constexpr double kPi = CKMathUtil::PI;
constexpr double kTwoPi = CKMathUtil::TWO_PI;
// The Bezier control distance of a quarter circle, relative to its radius.
constexpr double kQuarterControl = 0.5522847498308;

bool isFiniteValue(double v)
{
    return std::isfinite(v);
}

bool finitePoint(const CKPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// ---------------------------------------------------------------------------
// Crossings of a cubic Bezier curve with a line segment

struct Cubic {
    CKPoint p[4];
};

CKPoint lerp(const CKPoint& a, const CKPoint& b, double t)
{
    return CKPoint(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

// De Casteljau split at t: the part before and the part after.
void splitCubic(const Cubic& c, double t, Cubic& first, Cubic& second)
{
    const CKPoint m01 = lerp(c.p[0], c.p[1], t);
    const CKPoint m12 = lerp(c.p[1], c.p[2], t);
    const CKPoint m23 = lerp(c.p[2], c.p[3], t);
    const CKPoint m012 = lerp(m01, m12, t);
    const CKPoint m123 = lerp(m12, m23, t);
    const CKPoint mid = lerp(m012, m123, t);
    first = Cubic{{c.p[0], m01, m012, mid}};
    second = Cubic{{mid, m123, m23, c.p[3]}};
}

CKPoint cubicAt(const Cubic& c, double t)
{
    const double s = 1.0 - t;
    const double a = s * s * s;
    const double b = 3.0 * s * s * t;
    const double d = 3.0 * s * t * t;
    const double e = t * t * t;
    return CKPoint(a * c.p[0].x + b * c.p[1].x + d * c.p[2].x + e * c.p[3].x,
                   a * c.p[0].y + b * c.p[1].y + d * c.p[2].y + e * c.p[3].y);
}

// The parameters on the curve where it crosses the segment from o to q
// (within the distance tolerance); at most `room` are stored. The answer is
// the number of distinct crossings, 2 standing for "more than one" when the
// curve runs along the segment's line.
int crossCubicSegment(const Cubic& c, const CKPoint& o, const CKPoint& q, double tolerance, double* params,
                      int room)
{
    const double dx = q.x - o.x;
    const double dy = q.y - o.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0))
        return 0;
    const double nx = -dy / len;
    const double ny = dx / len;
    auto distance = [&](double t) {
        const CKPoint p = cubicAt(c, t);
        return nx * (p.x - o.x) + ny * (p.y - o.y);
    };
    auto along = [&](double t) {
        const CKPoint p = cubicAt(c, t);
        return ((p.x - o.x) * dx + (p.y - o.y) * dy) / (len * len);
    };
    constexpr int kSamples = 64;
    double f[kSamples + 1];
    bool allOnLine = true;
    for (int i = 0; i <= kSamples; ++i) {
        f[i] = distance(static_cast<double>(i) / kSamples);
        if (std::fabs(f[i]) > tolerance * 1e-3)
            allOnLine = false;
    }
    if (allOnLine)
        return 2;
    double roots[kSamples + 2];
    int count = 0;
    auto addRoot = [&](double t) {
        const double u = along(t);
        if (u < -1e-8 || u > 1.00000001)
            return;
        if (count > 0 && std::fabs(roots[count - 1] - t) < 1e-7)
            return;
        roots[count++] = t;
    };
    for (int i = 0; i <= kSamples; ++i) {
        const double t0 = static_cast<double>(i) / kSamples;
        if (f[i] == 0.0) {
            addRoot(t0);
            continue;
        }
        if (i == kSamples)
            break;
        if ((f[i] < 0.0) == (f[i + 1] < 0.0) || f[i + 1] == 0.0)
            continue;
        double lo = t0;
        double hi = static_cast<double>(i + 1) / kSamples;
        double flo = f[i];
        for (int k = 0; k < 60; ++k) {
            const double mid = 0.5 * (lo + hi);
            const double fm = distance(mid);
            if ((fm < 0.0) == (flo < 0.0)) {
                lo = mid;
                flo = fm;
            } else {
                hi = mid;
            }
        }
        addRoot(0.5 * (lo + hi));
    }
    for (int i = 0; i < count && i < room; ++i)
        params[i] = roots[i];
    return count;
}

// The crossing of the chord from a to b with the segment o-q: the parameter
// on the chord, when both parameters lie in [-1e-8, 1.00000001].
bool crossChord(const CKPoint& a, const CKPoint& b, const CKPoint& o, const CKPoint& q, double& chordParam)
{
    double t = 0.0;
    double u = 0.0;
    if (!CKMathUtil::isLineLineIntersect(a, b, o, q, nullptr, &t, &u))
        return false;
    constexpr double lo = -1e-8;
    constexpr double hi = 1.00000001;
    if (t < lo || t > hi || u < lo || u > hi)
        return false;
    chordParam = t;
    return true;
}

enum class RayHit { None, AtStart, AtEnd, Inside, Failed };

// How the segment o-q meets a piece of the ellipse: not at all, at the
// piece's start or end (by its chord), or inside it, at `param`; Failed when
// the chord is crossed but the curve is not crossed exactly once.
RayHit meetRay(const Cubic& piece, const CKPoint& o, const CKPoint& q, double& param)
{
    double chord = 0.0;
    if (!crossChord(piece.p[0], piece.p[3], o, q, chord))
        return RayHit::None;
    if (std::fabs(chord) <= 1e-8)
        return RayHit::AtStart;
    if (std::fabs(chord - 1.0) <= 1e-8)
        return RayHit::AtEnd;
    double params[4];
    if (crossCubicSegment(piece, o, q, 0.0001, params, 4) != 1)
        return RayHit::Failed;
    param = params[0];
    return RayHit::Inside;
}

void addCubic(CKPath* path, const Cubic& c)
{
    path->addSegment(new CKCurveTo(c.p[1], c.p[2], c.p[3]));
}

} // namespace

// ---------------------------------------------------------------------------
// The ENTITIES loop

void CKDxfParser::readEntities(CKCompound* target)
{
    m_in.readCode();
    if (!m_in.isCode("0")) {
        CString message(DXF_EXPECTING_0);
        message += CKDxfLineReader::messageText(m_in.codeLine());
        message += L"'";
        throw CKException(message);
    }
    if (!m_in.readValue())
        return;
    for (;;) {
        if (m_in.valueStartsWith("ENDSEC"))
            return;
        // Only the value of a code-0 group names an entity.
        readEntity(m_in.valueTrimmedRight(), target, nullptr);
        if (m_pSource != nullptr)
            m_pSource->releaseBefore(m_in.position());
        if (!m_in.readValue())
            return;
    }
}

void CKDxfParser::readEntity(std::string_view name, CKCompound* target, const CString* enclosingName)
{
    if (name == "LINE")
        readLine(target);
    else if (name == "LWPOLYLINE")
        readLwPolyline(target);
    else if (name == "ARC")
        readArc(target);
    else if (name == "CIRCLE")
        readCircle(target);
    else if (name == "POLYLINE")
        readPolyline(target);
    else if (name == "SPLINE")
        readSpline(target);
    else if (name == "INSERT") {
        if (enclosingName != nullptr)
            readNestedInsert(target, *enclosingName);
        else
            readInsert(target);
    } else if (name == "POINT")
        readPoint(target);
    else if (name == "ELLIPSE")
        readEllipse(target);
    else if (name == "TEXT" && m_bDropText == 0)
        readText(target);
    else
        skipRecord();  // every kind without a reader here is passed over
}

void CKDxfParser::fold(double& x, double& y, double z) const
{
    constexpr double tol = 0.0001;
    if (m_iViewPlane == PLANE_YZ) {
        if (std::fabs(x) <= tol) {
            x = std::fabs(y);
            y = std::fabs(z);
        }
    } else if (m_iViewPlane == PLANE_XZ) {
        if (std::fabs(y) <= tol)
            y = z;
    }
}

void CKDxfParser::addSegment(CKCompound* target, CKPath* path, CKSegment* segment, const CKPoint& start,
                             const LineType* lineType, double lineTypeScale, int colorIndex)
{
    if (lineType != nullptr)
        dashPieces(target, colorIndex, segment, *lineType, start, lineTypeScale);
    else
        path->addSegment(segment);
}

// ---------------------------------------------------------------------------
// LINE

void CKDxfParser::readLine(CKCompound* target)
{
    Attributes a;
    double x1 = 0.0, y1 = 0.0, z1 = 0.0;
    double x2 = 0.0, y2 = 0.0, z2 = 0.0;
    double extrusionX = 0.0;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 10: x1 = m_in.valueDouble(); break;
        case 20: y1 = m_in.valueDouble(); break;
        case 30: z1 = m_in.valueDouble(); break;
        case 11: x2 = m_in.valueDouble(); break;
        case 21: y2 = m_in.valueDouble(); break;
        case 31: z2 = m_in.valueDouble(); break;
        case 210: extrusionX = m_in.valueDouble(); break;
        default: a.take(m_in); break;
        }
    }
    if (m_iViewPlane == PLANE_XZ) {
        if (std::fabs(y1) <= 0.0001)
            y1 = z1;
        if (std::fabs(y2) <= 0.0001)
            y2 = z2;
    } else if (std::fabs(extrusionX + 1.0) <= 0.001) {
        x1 = -y1;
        y1 = z1;
        x2 = -y2;
        y2 = z2;
    }
    if (!isFiniteValue(x1) || !isFiniteValue(y1) || !isFiniteValue(x2) || !isFiniteValue(y2))
        return;
    const int color = colorIndex(resolveColorNumber(a));
    const CKPoint start(x1, y1);
    auto* path = new CKPath(start);
    path->setColorIndex(color);
    addSegment(target, path, new CKLineTo(x2, y2), start, resolveLineType(a), a.lineTypeScale, color);
    addUnlessDegenerate(target, path);
}

// ---------------------------------------------------------------------------
// CIRCLE

void CKDxfParser::readCircle(CKCompound* target)
{
    Attributes a;
    double cx = 0.0, cy = 0.0, radius = 0.0;
    int extrusionZ = 0;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 10: cx = m_in.valueDouble(); break;
        case 20: cy = m_in.valueDouble(); break;
        case 40: radius = m_in.valueDouble(); break;
        case 230: extrusionZ = m_in.valueInt(); break;
        default: a.take(m_in); break;
        }
    }
    if (extrusionZ != 0)
        cx *= extrusionZ;
    // A circle without a positive radius has no outline.
    if (!isFiniteValue(cx) || !isFiniteValue(cy) || !isFiniteValue(radius) || !(radius > 0.0))
        return;
    CKPath* path = nullptr;
    if (m_bKeepArcs != 0) {
        path = new CKPath(cx + radius, cy);
        path->addSegment(new CKArcTo(cx, cy, radius, 0.0, kPi, true));
        path->addSegment(new CKArcTo(cx, cy, radius, kPi, kTwoPi, true));
    } else {
        path = makeEllipseArc(CKPoint(cx, cy), 1.0, 0.0, 0.0, CKPoint(cx + radius, cy));
    }
    if (path == nullptr)
        return;
    path->setColorIndex(colorIndex(resolveColorNumber(a)));
    target->addChildElement(path);
}

// ---------------------------------------------------------------------------
// ELLIPSE

void CKDxfParser::readEllipse(CKCompound* target)
{
    Attributes a;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    double mx = 0.0, my = 0.0;
    double ratio = 1.0;
    double startParam = 0.0;
    double endParam = kTwoPi;
    double extrusionZ = 1.0;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 10: cx = m_in.valueDouble(); break;
        case 20: cy = m_in.valueDouble(); break;
        case 30: cz = m_in.valueDouble(); break;
        case 11: mx = m_in.valueDouble(); break;
        case 21: my = m_in.valueDouble(); break;
        case 40: ratio = m_in.valueDouble(); break;
        case 41: startParam = m_in.valueDouble(); break;
        case 42: endParam = m_in.valueDouble(); break;
        case 230: extrusionZ = m_in.valueDouble(); break;
        default: a.take(m_in); break;
        }
    }
    fold(cx, cy, cz);
    if (!isFiniteValue(cx) || !isFiniteValue(cy) || !isFiniteValue(mx) || !isFiniteValue(my) || !isFiniteValue(ratio) || !isFiniteValue(startParam) ||
        !isFiniteValue(endParam))
        return;
    if (!(ratio > 0.0)) {
        // No ellipse has an axis ratio of 0 or below: the entity is refused
        // and the parse tells how many were.
        ++m_lRefusedEllipses;
        return;
    }
    if (ratio > 1.0) {
        // The minor axis is the longer one: the same ellipse with the axes
        // swapped. The major axis becomes the old one turned by +90 degrees
        // and scaled by the ratio, the ratio is inverted, and a parameter t
        // of the old axes is t - pi/2 of the new ones.
        const double turnedX = -my * ratio;
        const double turnedY = mx * ratio;
        mx = turnedX;
        my = turnedY;
        ratio = 1.0 / ratio;
        startParam -= kPi / 2.0;
        endParam -= kPi / 2.0;
    }
    const CKPoint centre(cx, cy);
    const CKPoint majorEnd(cx + mx, cy + my);
    CKPath* path = nullptr;
    if (std::fabs(endParam - startParam - kTwoPi) <= 0.01) {
        path = makeEllipseArc(centre, ratio, startParam, endParam, majorEnd);
    } else {
        const double major = std::sqrt(mx * mx + my * my);
        const double minor = major * ratio;
        const double axis = directionAngle(mx, my);
        // The ray angle of a parameter: the angle of its point in the
        // ellipse's own axes, turned by the major axis' direction.
        auto rayAngle = [&](double t, double sense) {
            return CKMathUtil::normalizeAngle(axis + sense * std::atan2(minor * std::sin(t), major * std::cos(t)));
        };
        if (extrusionZ < 0.0) {
            // Seen from the drawing's side an ellipse whose normal points
            // away runs clockwise: the same arc counter-clockwise runs from
            // the end to the start, mirrored about the major axis.
            path = makeEllipseArc(centre, ratio, rayAngle(endParam, -1.0), rayAngle(startParam, -1.0), majorEnd);
        } else {
            path = makeEllipseArc(centre, ratio, rayAngle(startParam, 1.0), rayAngle(endParam, 1.0), majorEnd);
        }
    }
    if (path == nullptr)
        return;
    path->setColorIndex(colorIndex(resolveColorNumber(a)));
    addUnlessDegenerate(target, path);
}

double CKDxfParser::directionAngle(double dx, double dy)
{
    if (dx == 0.0) {
        if (dy > 0.0)
            return kPi / 2.0;
        if (dy < 0.0)
            return 3.0 * kPi / 2.0;
        return 0.0;
    }
    if (dy == 0.0)
        return dx > 0.0 ? 0.0 : kPi;
    double angle = std::atan(std::fabs(dy) / dx);
    if (angle < 0.0)
        angle += kPi;
    if (dy < 0.0)
        angle = kTwoPi - angle;
    return angle;
}

void CKDxfParser::makeEllipseQuarters(const CKPoint& centre, double ratio, const CKPoint& majorEnd,
                                      CKPoint quarters[4][4])
{
    const double ax = majorEnd.x - centre.x;
    const double ay = majorEnd.y - centre.y;
    // B: A turned by +90 degrees, times the ratio.
    const double bx = -ay * ratio;
    const double by = ax * ratio;
    const double k = kQuarterControl;
    auto at = [&](double fa, double fb) { return CKPoint(centre.x + fa * ax + fb * bx, centre.y + fa * ay + fb * by); };
    // +A to +B, +B to -A, -A to -B, -B to +A.
    const double ends[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (int q = 0; q < 4; ++q) {
        const double* s = ends[q];
        const double* e = ends[q + 1];
        // Along the tangents: at the start towards the end's axis, at the end
        // back towards the start's axis.
        quarters[q][0] = at(s[0], s[1]);
        quarters[q][1] = at(s[0] + k * e[0], s[1] + k * e[1]);
        quarters[q][2] = at(e[0] + k * s[0], e[1] + k * s[1]);
        quarters[q][3] = at(e[0], e[1]);
    }
}

CKPath* CKDxfParser::makeEllipseArc(const CKPoint& centre, double ratio, double startAngle, double endAngle,
                                    const CKPoint& majorEnd)
{
    CKPoint raw[4][4];
    makeEllipseQuarters(centre, ratio, majorEnd, raw);
    Cubic quarter[4];
    for (int q = 0; q < 4; ++q)
        quarter[q] = Cubic{{raw[q][0], raw[q][1], raw[q][2], raw[q][3]}};

    // An ellipse without size is a point, no outline.
    const double major = centre.distance(majorEnd);
    if (!(major > 0.0) || !std::isfinite(major))
        return nullptr;
    if (std::fabs(startAngle - endAngle) <= 1e-8 || std::fabs(endAngle - startAngle - kTwoPi) <= 0.01) {
        auto* path = new CKPath(quarter[0].p[0]);
        for (const Cubic& c : quarter)
            addCubic(path, c);
        return path;
    }

    const double reach = 2.0 * major;
    const CKPoint startRay(centre.x + reach * std::cos(startAngle), centre.y + reach * std::sin(startAngle));
    const CKPoint endRay(centre.x + reach * std::cos(endAngle), centre.y + reach * std::sin(endAngle));

    // The start: the first quarter that the start ray meets.
    int q = 0;
    Cubic first;
    bool found = false;
    for (int step = 0; step < 4 && !found; ++step) {
        q = step;
        double t = 0.0;
        switch (meetRay(quarter[q], centre, startRay, t)) {
        case RayHit::None:
        case RayHit::AtEnd:
            break;
        case RayHit::AtStart:
            first = quarter[q];
            found = true;
            break;
        case RayHit::Inside: {
            Cubic before;
            splitCubic(quarter[q], t, before, first);
            found = true;
            break;
        }
        case RayHit::Failed:
            return nullptr;
        }
    }
    if (!found)
        return nullptr;

    std::unique_ptr<CKPath> path(new CKPath(first.p[0]));
    // The piece that starts the arc may already hold its end.
    {
        double t = 0.0;
        switch (meetRay(first, centre, endRay, t)) {
        case RayHit::None:
        case RayHit::AtStart:
            addCubic(path.get(), first);
            break;
        case RayHit::AtEnd:
            addCubic(path.get(), first);
            return path.release();
        case RayHit::Inside: {
            Cubic part;
            Cubic rest;
            splitCubic(first, t, part, rest);
            addCubic(path.get(), part);
            return path.release();
        }
        case RayHit::Failed:
            return nullptr;
        }
    }
    // The following turn: whole quarters up to the one the end ray meets.
    for (int step = 1; step <= 4; ++step) {
        const Cubic& c = quarter[(q + step) % 4];
        double t = 0.0;
        switch (meetRay(c, centre, endRay, t)) {
        case RayHit::None:
            addCubic(path.get(), c);
            break;
        case RayHit::AtStart:
            return path.release();
        case RayHit::AtEnd:
            addCubic(path.get(), c);
            return path.release();
        case RayHit::Inside: {
            Cubic part;
            Cubic rest;
            splitCubic(c, t, part, rest);
            addCubic(path.get(), part);
            return path.release();
        }
        case RayHit::Failed:
            return nullptr;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// POLYLINE

void CKDxfParser::readPolyline(CKCompound* target)
{
    Attributes header;
    int flags = 0;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        if (m_in.codeNumber() == 70)
            flags = m_in.valueInt();
        else
            header.take(m_in);
    }
    const int color = colorIndex(resolveColorNumber(header));
    const LineType* headerLineType = resolveLineType(header);

    std::unique_ptr<CKPath> path;
    CKPoint first;
    CKPoint previous;
    double pendingBulge = 0.0;
    const LineType* lineType = headerLineType;
    double lineTypeScale = header.lineTypeScale;
    bool sawVertex = false;

    auto addTo = [&](const CKPoint& from, const CKPoint& to, double bulge) {
        CKSegment* segment = std::fabs(bulge) <= 0.0001 ? static_cast<CKSegment*>(new CKLineTo(to))
                                                        : static_cast<CKSegment*>(new CKArcTo(from, to, bulge));
        addSegment(target, path.get(), segment, from, lineType, lineTypeScale, color);
    };

    for (;;) {
        if (m_in.codeNumber() != 0)
            break;  // the file ended
        const size_t before = m_in.position();
        if (!m_in.readValue())
            break;
        const std::string_view name = m_in.valueTrimmedRight();
        if (name == "SEQEND") {
            skipRecord();
            break;
        }
        if (name != "VERTEX") {
            // A polyline whose SEQEND is missing ends at the next record,
            // which the entity loop then reads.
            m_in.seek(before);
            break;
        }
        // The vertex.
        Attributes v;
        double x = 0.0, y = 0.0, z = 0.0, bulge = 0.0;
        int vertexFlags = 0;
        while (m_in.readCode() && m_in.codeNumber() != 0) {
            m_in.readValue();
            switch (m_in.codeNumber()) {
            case 10: x = m_in.valueDouble(); break;
            case 20: y = m_in.valueDouble(); break;
            case 30: z = m_in.valueDouble(); break;
            case 42: bulge = m_in.valueDouble(); break;
            case 70: vertexFlags = m_in.valueInt(); break;
            default: v.take(m_in); break;
            }
        }
        // Spline frame control points and the face records of polyface
        // meshes are no points of the outline.
        if ((vertexFlags & 16) != 0 || ((vertexFlags & 128) != 0 && (vertexFlags & 64) == 0))
            continue;
        fold(x, y, z);
        if (!isFiniteValue(x) || !isFiniteValue(y) || !isFiniteValue(bulge))
            continue;
        if (v.hasLayer || v.hasLineType) {
            Attributes merged = header;
            if (v.hasLayer) {
                merged.layer = v.layer;
                merged.hasLayer = true;
            }
            if (v.hasLineType) {
                merged.lineType = v.lineType;
                merged.hasLineType = true;
            }
            lineType = resolveLineType(merged);
        }
        if (v.hasLineTypeScale)
            lineTypeScale = v.lineTypeScale;
        const CKPoint point(x, y);
        if (!sawVertex) {
            sawVertex = true;
            first = point;
            path = std::make_unique<CKPath>(point);
        } else {
            addTo(previous, point, pendingBulge);
        }
        previous = point;
        pendingBulge = bulge;
    }
    if (!sawVertex)
        return;
    // A closed polyline gets its closing segment unless its path already
    // ends where it starts (a path without segments counts as closed).
    if ((flags & 1) != 0 && !(lineType == nullptr && path->isClosed()))
        addTo(previous, first, pendingBulge);
    path->setColorIndex(color);
    if (path->isDegenerated(0.00005))
        return;
    if (m_bKeepArcs == 0 && path->hasArc())
        path->toCurve();
    target->addChildElement(path.release());
}

// ---------------------------------------------------------------------------
// LWPOLYLINE

void CKDxfParser::readLwPolyline(CKCompound* target)
{
    Attributes a;
    int flags = 0;
    // The vertices of the polyline; the buffer is kept from one polyline to
    // the next.
    std::vector<PolylineVertex>& vertices = m_vertices;
    vertices.clear();
    double x = 0.0, y = 0.0, z = 0.0;
    bool hasX = false;
    bool hasY = false;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 10:
            x = m_in.valueDouble();
            hasX = true;
            break;
        case 20:
            y = m_in.valueDouble();
            hasY = true;
            break;
        case 30:
            z = m_in.valueDouble();
            break;
        case 42:
            if (!vertices.empty())
                vertices.back().bulge = m_in.valueDouble();
            break;
        case 70:
            flags = m_in.valueInt();
            break;
        default:
            a.take(m_in);
            break;
        }
        if (hasX && hasY) {
            double fx = x;
            double fy = y;
            fold(fx, fy, z);
            vertices.push_back(PolylineVertex{CKPoint(fx, fy), 0.0});
            hasX = hasY = false;
        }
    }
    if (vertices.empty())
        return;
    for (const PolylineVertex& v : vertices) {
        if (!finitePoint(v.point) || !isFiniteValue(v.bulge))
            return;
    }
    const int color = colorIndex(resolveColorNumber(a));
    const LineType* lineType = resolveLineType(a);
    std::unique_ptr<CKPath> path = std::make_unique<CKPath>(vertices.front().point);
    auto addTo = [&](const CKPoint& from, const CKPoint& to, double bulge) {
        CKSegment* segment = std::fabs(bulge) <= 0.0001 ? static_cast<CKSegment*>(new CKLineTo(to))
                                                        : static_cast<CKSegment*>(new CKArcTo(from, to, bulge));
        addSegment(target, path.get(), segment, from, lineType, a.lineTypeScale, color);
    };
    for (size_t i = 1; i < vertices.size(); ++i)
        addTo(vertices[i - 1].point, vertices[i].point, vertices[i - 1].bulge);
    if ((flags & 1) != 0 && !(lineType == nullptr && path->isClosed()))
        addTo(vertices.back().point, vertices.front().point, vertices.back().bulge);
    path->setColorIndex(color);
    addUnlessDegenerate(target, path.release());
}

// ---------------------------------------------------------------------------
// POINT

void CKDxfParser::readPoint(CKCompound* target)
{
    Attributes a;
    double x = 0.0, y = 0.0, z = 0.0;
    double thickness = 0.0;
    bool hasThickness = false;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 10: x = m_in.valueDouble(); break;
        case 20: y = m_in.valueDouble(); break;
        case 30: z = m_in.valueDouble(); break;
        case 39:
            thickness = m_in.valueDouble();
            hasThickness = true;
            break;
        default: a.take(m_in); break;
        }
    }
    fold(x, y, z);
    if (!isFiniteValue(x) || !isFiniteValue(y) || !isFiniteValue(thickness))
        return;
    const int mode = m_header.m_iPointMode;
    const double size = m_header.m_dPointSize;
    if (mode < 2 || size == 0.0) {
        if (!hasThickness)
            return;
        if (std::fabs(thickness) <= 1e-8)
            thickness = 0.5;
        auto* mark = new CKMark(x, y, thickness);
        mark->setColorIndex(colorIndex(resolveColorNumber(a)));
        target->addChildElement(mark);
        ++m_iMarkCount;
        return;
    }
    if (mode != 2 || !isFiniteValue(size))
        return;
    const double h = size < 0.0 ? size * 0.01 : size;
    const int color = colorIndex(resolveColorNumber(a));
    auto* across = new CKPath(x - h, y);
    across->addSegment(new CKLineTo(x + h, y));
    across->setColorIndex(color);
    target->addChildElement(across);
    auto* down = new CKPath(x, y - h);
    down->addSegment(new CKLineTo(x, y + h));
    down->setColorIndex(color);
    target->addChildElement(down);
}
