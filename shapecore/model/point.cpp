/*
 * Does the arithmetic of points, vectors and boxes in doubles and converts them to the integer
 * grid and to and from text. Directions are compared on unit vectors from unitOf, which turns a
 * vanishing length into the zero vector instead of dividing by it. Box tests count the edges as
 * inside, and the line test builds on the point test. The fromText methods share one reader that
 * writes straight into the fields of the object being read.
 */
#include "shapecore/model/point.h"

#include "shapecore/model/text_feeder.h"

#include <climits>
#include <cmath>

namespace {

constexpr double kPointTolerance = 0.00005;
constexpr double kDegenerateLength = 1e-13;
constexpr double kDirectionTolerance = 0.0001;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalfPi = 4.71238898038469;

// Plus 0.5 and truncated toward zero, as the integer grid expects. Values
// outside the int range are clamped and NaN gives 0, so damaged geometry
// never reaches an undefined conversion.
LONG toGrid(double v)
{
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast.
    // For ordinary values, 2.7 becomes 3.2 and gives 3, while -2.7 becomes -2.2 and gives -2.
    if (std::isnan(v))
        return 0;
    const double r = v + 0.5;
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<LONG>(r);
}

// Unit vector of (x, y); the zero vector for a length of at most 1e-13.
CKVector unitOf(double x, double y)
{
    const double len = std::sqrt(x * x + y * y);
    if (len <= kDegenerateLength)
        return CKVector(0.0, 0.0);
    return CKVector(x / len, y / len);
}

// Reader of a text form whose known properties are all decimal numbers:
// "(", name=value pairs in any order (unknown names skipped, a comma between
// pairs optional), ")". Each value goes to the slot of its name's index.
class DoublePropertyReader : public IKTextable {
public:
    // The order of slots must match the order of names. Values are stored as they are read, so
    // after an error the earlier ones are already changed. A property absent from the text keeps
    // its old value, and for a repeated one the last value counts.
    static int read(const char* className, const char* names, double* const* slots, IKTextFeeder* f, char* err)
    {
        char tok[TOKEN_SIZE] = {};
        int rc = itCheckLP(className, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        int kind = itGetToken(f, tok);
        // On each round kind holds a token that is read but not yet handled, so every path back to
        // the top must leave the next one there.
        for (;;) {
            if (kind == TK_RP)
                return PARSE_OK;
            const int index = itParseName(className, err, kind, tok, names);
            if (index < 0) {
                // A negative index goes to the skip call, which either ends the reading with an
                // error or lets the loop go on with the kind it leaves.
                rc = itSkipUnknownProp(index, className, f, tok, err, kind);
                if (rc != PARSE_OK)
                    return rc;
                continue;
            }
            double value = 0.0;
            rc = itParseEquValDouble(className, f, tok, err, value);
            if (rc != PARSE_OK)
                return rc;
            *slots[index] = value;
            kind = itGetTokenSkipComma(f, tok);
        }
    }
};

}  // namespace

// ---------------------------------------------------------------- CKPoint

bool CKPoint::operator==(const CKPoint& other) const
{
    // This equality is not transitive: x values 0, 0.00004 and 0.00008 match pairwise in sequence,
    // but the first and last do not. It is therefore unfit as a key for sorting or hashing.
    return std::fabs(x - other.x) <= kPointTolerance && std::fabs(y - other.y) < kPointTolerance;
}

CKPoint CKPoint::operator+(const CKVector& v) const
{
    return CKPoint(x + v.x, y + v.y);
}

CKPoint CKPoint::operator-(const CKVector& v) const
{
    return CKPoint(x - v.x, y - v.y);
}

CKPoint& CKPoint::operator+=(const CKVector& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

CKPoint& CKPoint::operator-=(const CKVector& v)
{
    x -= v.x;
    y -= v.y;
    return *this;
}

CKPoint::operator CPoint() const
{
    return CPoint(toGrid(x), toGrid(y));
}

double CKPoint::distance(const CKPoint& p) const
{
    return std::sqrt(distanceSqr(p));
}

double CKPoint::distanceSqr(const CKPoint& p) const
{
    const double dx = p.x - x;
    const double dy = p.y - y;
    return dx * dx + dy * dy;
}

// Moves d units from this point toward p, or away from it for a negative d. From (0, 0) toward (3,
// 4) with d = 10 the length is 5, which gives (6, 8). Points closer than the tolerance have no
// usable direction, so this point is returned.
CKPoint CKPoint::getPointByDistance(const CKPoint& p, double d) const
{
    const double len = distance(p);
    if (std::fabs(len) <= kPointTolerance)
        return *this;
    CKPoint out(*this);
    if (x != p.x)
        out.x = x + d / len * (p.x - x);
    if (y != p.y)
        out.y = y + d / len * (p.y - y);
    return out;
}

// With r = 0 this is the point itself, with r = 1 it is p, and values outside that range
// extrapolate. From (0, 0) to (8, 4), r = 0.25 gives (2, 1).
CKPoint CKPoint::getPointByProportion(const CKPoint& p, double r) const
{
    CKPoint out(*this);
    if (x != p.x)
        out.x = x + r * (p.x - x);
    if (y != p.y)
        out.y = y + r * (p.y - y);
    return out;
}

// Like getPointByDistance, but it writes out in every case and reports separately whether the
// distance reaches minLength. Callers must check the result before they rely on a point taken from
// a very short base.
bool CKPoint::calculateByDistance(const CKPoint& p, double d, CKPoint& out, double minLength) const
{
    const double len = distance(p);
    CKPoint r(*this);
    // Coinciding coordinates skip the division, so two identical points do not divide by a zero
    // length.
    if (x != p.x)
        r.x = x + d / len * (p.x - x);
    if (y != p.y)
        r.y = y + d / len * (p.y - y);
    // Assigned only after both coordinates are done, so out may be this point or p.
    out = r;
    return len >= minLength;
}

double CKPoint::getAngle(const CKPoint& p) const
{
    const double dx = p.x - x;
    const double dy = p.y - y;
    if (dx == 0.0) {
        if (dy > 0.0)
            return kHalfPi;
        if (dy < 0.0)
            return kThreeHalfPi;
        return 0.0;
    }
    // Taken separately because the quotient would be negative zero, which the test below does not
    // treat as negative, and the angle would come out as 0 instead of pi.
    if (dy == 0.0 && dx < 0.0)
        return kPi;
    // The angle is found for |dy| and then mirrored for a negative dy. For dx = -1, dy = -1 the
    // arctangent is -pi/4, adding pi gives 3pi/4, and the mirrored result is 5pi/4.
    double a = std::atan(std::fabs(dy) / dx);
    if (a < 0.0)
        a += kPi;
    return dy < 0.0 ? kTwoPi - a : a;
}

// Either argument may be this point itself, since each coordinate depends only on its own kind.
void CKPoint::setAsMidPt(const CKPoint& a, const CKPoint& b)
{
    x = (a.x + b.x) / 2.0;
    y = (a.y + b.y) / 2.0;
}

// Six decimals are written, so finer detail is lost when the text is read back.
void CKPoint::writeText(IKTextFeeder* f)
{
    f->writeFormat("CKPoint(x=%f,y=%f)", x, y);
}

int CKPoint::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    // In the order of the names "x,y", not in the order in which the class stores them.
    double* const slots[] = {&x, &y};
    return DoublePropertyReader::read("CKPoint", "x,y", slots, f, errorBuffer);
}

// ---------------------------------------------------------------- CKVector

CKVector CKVector::getVector(const CKPoint& from, const CKPoint& to)
{
    return CKVector(from, to);
}

CKVector CKVector::getVector(double x1, double y1, double x2, double y2)
{
    return CKVector(x1, y1, x2, y2);
}

CKVector CKVector::getSumVector(const CKVector& a, const CKVector& b)
{
    return CKVector(a.x + b.x, a.y + b.y);
}

CKPoint CKVector::getSumPoint(const CKPoint& p, const CKVector& v)
{
    return p + v;
}

CKVector CKVector::getNormalizedVector(const CKPoint& from, const CKPoint& to)
{
    return unitOf(to.x - from.x, to.y - from.y);
}

CKVector CKVector::getNormalizedVector(double x1, double y1, double x2, double y2)
{
    return unitOf(x2 - x1, y2 - y1);
}

CKVector CKVector::getNormalizedVector() const
{
    return unitOf(x, y);
}

void CKVector::normalize()
{
    *this = unitOf(x, y);
}

bool CKVector::isDegenerated() const
{
    return getMagnitude() <= kDegenerateLength;
}

double CKVector::getMagnitude() const
{
    return std::sqrt(x * x + y * y);
}

double CKVector::getMagnitudeSquare() const
{
    return x * x + y * y;
}

// Positive when v lies on the side reached by turning from +x toward +y: (1, 0) with (0, 1) gives
// 1. Parallel vectors give 0.
double CKVector::getCrossProduct(const CKVector& v) const
{
    return x * v.y - y * v.x;
}

double CKVector::getDotProduct(const CKVector& v) const
{
    return x * v.x + y * v.y;
}

void CKVector::rotate(double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both results need the old x and y, hence the temporaries. A quarter turn takes (1, 0) to (0,
    // 1), which is clockwise on screen because y points down.
    const double nx = x * c - y * s;
    const double ny = x * s + y * c;
    x = nx;
    y = ny;
}

void CKVector::scale(double f)
{
    x *= f;
    y *= f;
}

// The cosine must lie within 0.0001 of 1, which allows about 0.8 degrees. A degenerated vector has
// a dot product of 0 here and so counts as neither the same nor the opposite direction.
bool CKVector::isSameDirection(const CKVector& v) const
{
    const double dot = getNormalizedVector().getDotProduct(v.getNormalizedVector());
    return std::fabs(1.0 - dot) < kDirectionTolerance;
}

bool CKVector::isOppositeDirection(const CKVector& v) const
{
    const double dot = getNormalizedVector().getDotProduct(v.getNormalizedVector());
    return std::fabs(-1.0 - dot) < kDirectionTolerance;
}

bool CKVector::isSameOrOppositeDirection(const CKVector& v) const
{
    return isSameDirection(v) || isOppositeDirection(v);
}

double CKVector::getSweepAngle(const CKVector& v) const
{
    const double la = getMagnitude();
    const double lb = v.getMagnitude();
    // Vectors this short report 0, the same as parallel ones, so a caller that must tell them
    // apart has to check the lengths itself.
    if (la <= 1e-8 || lb <= 1e-8)
        return 0.0;
    const double dot = (x / la) * (v.x / lb) + (y / la) * (v.y / lb);
    // Rounding can push the cosine of parallel vectors slightly past 1 or -1, where acos would
    // return NaN.
    if (dot >= 1.0)
        return 0.0;
    if (dot <= -1.0)
        return kPi;
    return std::acos(dot);
}

void CKVector::writeText(IKTextFeeder* f)
{
    f->writeFormat("CKVector(x=%f,y=%f)", x, y);
}

int CKVector::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    double* const slots[] = {&x, &y};
    return DoublePropertyReader::read("CKVector", "x,y", slots, f, errorBuffer);
}

// ---------------------------------------------------------------- CKRect

CKRect::CKRect(const CKPoint& a, const CKPoint& b)
    : left(a.x < b.x ? a.x : b.x), top(a.y < b.y ? a.y : b.y), right(a.x < b.x ? b.x : a.x),
      bottom(a.y < b.y ? b.y : a.y)
{
}

CKRect::CKRect(const RECT& r)
    : left(static_cast<double>(r.left)), top(static_cast<double>(r.top)), right(static_cast<double>(r.right)),
      bottom(static_cast<double>(r.bottom))
{
}

bool CKRect::operator==(const CKRect& other) const
{
    return std::fabs(left - other.left) <= kPointTolerance && std::fabs(right - other.right) <= kPointTolerance &&
           std::fabs(top - other.top) < kPointTolerance && std::fabs(bottom - other.bottom) < kPointTolerance;
}

CKRect::operator CRect() const
{
    return CRect(toGrid(left), toGrid(top), toGrid(right), toGrid(bottom));
}

double CKRect::getArea() const
{
    // Without this test the empty rectangle, with both sides negative, would have a large positive
    // area.
    if (right >= left && bottom >= top)
        return (bottom - top) * (right - left);
    return 0.0;
}

double CKRect::getSqrDistance(const CKPoint& p) const
{
    if (Contains(p))
        return 0.0;
    // The nearest corner, also when the point lies level with an edge.
    const double dx = std::fmin(std::fabs(p.x - right), std::fabs(p.x - left));
    // For a box from (0, 0) to (10, 10) and the point (5, 12), dx is 5 and dy is 2, so the result
    // is 29.
    const double dy = std::fmin(std::fabs(p.y - bottom), std::fabs(p.y - top));
    return dx * dx + dy * dy;
}

double CKRect::getXDistance(const CKRect& r) const
{
    if (right < r.left)
        return r.left - right;
    if (left > r.right)
        return left - r.right;
    return 0.0;
}

double CKRect::getYDistance(const CKRect& r) const
{
    if (bottom < r.top)
        return r.top - bottom;
    if (top > r.bottom)
        return top - r.bottom;
    return 0.0;
}

// The smaller of the two axis gaps, not a straight-line distance: boxes that overlap on one axis
// give 0 however far apart they are on the other.
double CKRect::getMinDistance(const CKRect& r) const
{
    const double gx = getXDistance(r);
    const double gy = getYDistance(r);
    return gx < gy ? gx : gy;
}

bool CKRect::Contains(const CKPoint& p) const
{
    return Contains(p.x, p.y);
}

bool CKRect::Contains(double px, double py) const
{
    return left <= px && px <= right && top <= py && py <= bottom;
}

bool CKRect::Contains(const CKRect& r) const
{
    return left <= r.left && right >= r.right && top <= r.top && bottom >= r.bottom;
}

// Boxes that merely share an edge or a corner count as intersecting.
bool CKRect::Intersects(const CKRect& r) const
{
    return !(right < r.left || left > r.right || bottom < r.top || top > r.bottom);
}

// Tells whether the segment crosses the outline of the box, so a segment lying wholly inside gives
// false.
bool CKRect::IntersectLine(const CKPoint& a, const CKPoint& b) const
{
    const bool inA = Contains(a);
    const bool inB = Contains(b);
    if (inA != inB)
        return true;
    if (inA && inB)
        return false;
    if ((a.x < left && b.x < left) || (a.x > right && b.x > right) || (a.y < top && b.y < top) ||
        (a.y > bottom && b.y > bottom))
        return false;
    // Both ends are outside and not beyond the same side, so a segment parallel to an axis must
    // pass right through. This also keeps k finite and nonzero for the divisions below.
    if (a.x == b.x || a.y == b.y)
        return true;
    // It is enough to test the endless line through a and b: if it met the box only beyond an end,
    // both ends would lie past one side and be rejected above. For the box (0, 0) to (10, 10), a =
    // (-4, 2) and b = (2, -4) give k = -1 and miss all four sides.
    const double k = (b.y - a.y) / (b.x - a.x);
    const double yl = a.y + k * (left - a.x);
    if (yl >= top && yl <= bottom)
        return true;
    const double yr = a.y + k * (right - a.x);
    if (yr >= top && yr <= bottom)
        return true;
    const double xt = a.x + (top - a.y) / k;
    if (xt >= left && xt <= right)
        return true;
    const double xb = a.x + (bottom - a.y) / k;
    return xb >= left && xb <= right;
}

// On each axis both boxes must measure at least the gap divided by ratio: with a gap of 4 and
// ratio 0.5, both need a width of 8. The ratio is a divisor and must be above zero.
bool CKRect::isNeighbor(const CKRect& r, double ratio) const
{
    const double gx = getXDistance(r);
    const double gy = getYDistance(r);
    if (width() < gx / ratio || r.width() < gx / ratio)
        return false;
    if (height() < gy / ratio || r.height() < gy / ratio)
        return false;
    return true;
}

void CKRect::unionRect(const CKRect& r)
{
    if (r.left < left)
        left = r.left;
    if (r.top < top)
        top = r.top;
    if (r.right > right)
        right = r.right;
    if (r.bottom > bottom)
        bottom = r.bottom;
}

void CKRect::unionPoint(const CKPoint& p)
{
    unionPoint(p.x, p.y);
}

void CKRect::unionPoint(double px, double py)
{
    // The sides are tested independently, without else, because the first point added to an empty
    // rectangle has to set left and right together.
    if (px < left)
        left = px;
    if (px > right)
        right = px;
    if (py < top)
        top = py;
    if (py > bottom)
        bottom = py;
}

// Each side moves, so the width grows by twice dx. Negative values shrink the box and can turn it
// inside out.
void CKRect::inflateRect(double dx, double dy)
{
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
}

// Both extents must be small, so a long flat box is not degenerated. An inverted one is, for any
// tolerance from zero up.
bool CKRect::isDegenerated(double tolerance) const
{
    return height() <= tolerance && width() <= tolerance;
}

void CKRect::writeText(IKTextFeeder* f)
{
    f->write("CKRect");
    f->writeFormat("(l=%f,t=%f,r=%f,b=%f)", left, top, right, bottom);
}

int CKRect::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    double* const slots[] = {&left, &top, &right, &bottom};
    return DoublePropertyReader::read("CKRect", "l,t,r,b", slots, f, errorBuffer);
}
