#include "shapecore/vectorize/point_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/fit_records.h"

namespace {

constexpr double kDeg100 = 1.745329252;
constexpr double kDeg135 = 2.35619449;
constexpr double kDeg145 = 2.530727372;
constexpr double kDeg150 = 2.617993878;

HGLOBAL* field(GeoPointChain& chain, int bit)
{
    switch (bit) {
    case GEO_CHAIN_LENGTHS: return &chain.lengths;
    case GEO_CHAIN_ANGLES: return &chain.angles;
    case GEO_CHAIN_CODES: return &chain.codes;
    case GEO_CHAIN_TURNS: return &chain.turns;
    case GEO_CHAIN_DIRECTIONS: return &chain.directions;
    default: return nullptr;
    }
}

size_t entrySize(int bit)
{
    switch (bit) {
    case GEO_CHAIN_CODES:
    case GEO_CHAIN_TURNS: return sizeof(int16_t);
    case GEO_CHAIN_DIRECTIONS: return sizeof(GeoVector);
    default: return sizeof(double);
    }
}

constexpr int kAllFields[] = {GEO_CHAIN_LENGTHS, GEO_CHAIN_ANGLES, GEO_CHAIN_CODES, GEO_CHAIN_TURNS,
                              GEO_CHAIN_DIRECTIONS};

// acos of the cosines met at corners, remembered per thread: the corners of
// traced outlines turn through few distinct angles, so most lookups find
// the value computed before (the same bits as a fresh acos). Direct-mapped
// on the cosine's bit pattern; key 0 (the cosine +0, which never gets here)
// marks an empty slot.
class AcosMemo {
public:
    double operator()(double c)
    {
        uint64_t bits;
        std::memcpy(&bits, &c, sizeof bits);
        const size_t slot = static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
        if (m_key[slot] == bits)
            return m_value[slot];
        const double v = std::acos(c);
        m_key[slot] = bits;
        m_value[slot] = v;
        return v;
    }

private:
    static constexpr int kBits = 11;
    uint64_t m_key[size_t{1} << kBits] = {};
    double m_value[size_t{1} << kBits] = {};
};

// Not inlined, so that a caller looks the thread's memo up once.
[[gnu::noinline]] AcosMemo& acosMemo()
{
    thread_local std::unique_ptr<AcosMemo> memo(new AcosMemo);
    return *memo;
}

// Interior angle and turn side at a point from the incoming and the outgoing
// unit directions.
inline void corner(GeoVector in, GeoVector out, double& angle, int16_t& turn, AcosMemo& acos)
{
    // Square corners (a cosine of exactly zero) are frequent on traced
    // outlines; their angle is acos(+-0), the double nearest pi / 2.
    constexpr double rightAngle = 1.5707963267948966;
    const double c = -(in.x * out.x + in.y * out.y);
    angle = c >= 1.0 ? 0.0 : (c <= -1.0 ? GEO_PI : (c == 0.0 ? rightAngle : acos(c)));
    const double cr = in.x * out.y - in.y * out.x;
    turn = cr > 1e-8 ? GEO_TURN_LEFT : (cr < -1e-8 ? GEO_TURN_RIGHT : GEO_TURN_STRAIGHT);
}

// The point where the line through a, b meets the line through c, d, when
// it lies outside both segments; false when the lines are parallel or the
// point falls inside either segment.
bool extendedCorner(const GeoXY& a, const GeoXY& b, const GeoXY& c, const GeoXY& d, GeoXY& x)
{
    GeoPathPoint p;
    double t = 0.0, s = 0.0;
    if (geoLineLineParams(GeoPathPoint{a.y, a.x}, GeoPathPoint{b.y, b.x}, GeoPathPoint{c.y, c.x},
                          GeoPathPoint{d.y, d.x}, p, t, s) != 0)
        return false;
    if ((t >= 0.0 && t <= 1.0) || (s >= 0.0 && s <= 1.0))
        return false;
    x = GeoXY{p.x, p.y};
    return true;
}

// Distance from p to the segment a-b.
double segmentDistance(const GeoXY& p, const GeoXY& a, const GeoXY& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Whether the new corner x with its neighbours a and b is close enough to
// the nearer one and sharp enough, and inside the bounds when there are any.
// `via` is the point between a and b that x replaces, when there is one.
// x must also stay near the stretch a (via) b it replaces: two long
// segments meeting at a small angle can cross far beyond a short rounded
// stretch between them, a spike out of the shape rather than the corner the
// pixels cut off. The pixel grid cuts a tip of angle g about where the
// wedge is one unit wide, which leaves the apex about 0.5 / sin(g / 2)
// beyond the cut (1.9 units at 30 degrees); x may lie that far from the
// stretch, or as far as the pass's tolerance when that is larger.
bool acceptCorner(const GeoXY& x, const GeoXY& a, const GeoXY* via, const GeoXY& b, double distance, double angle,
                  double tolerance, const GeoBox* bounds)
{
    if (bounds != nullptr &&
        (x.x < bounds->minX || x.x > bounds->maxX || x.y < bounds->minY || x.y > bounds->maxY))
        return false;
    const double da = std::hypot(a.x - x.x, a.y - x.y);
    const double db = std::hypot(b.x - x.x, b.y - x.y);
    if (std::min(da, db) > distance)
        return false;
    const double g = std::fabs(geoAngleBetween(GeoVector{a.x - x.x, a.y - x.y}, GeoVector{b.x - x.x, b.y - x.y}));
    if (!(g < angle))
        return false;
    const double away = via != nullptr ? std::min(segmentDistance(x, a, *via), segmentDistance(x, *via, b))
                                       : segmentDistance(x, a, b);
    const double sine = std::sin(g / 2);
    const double reach = std::max(tolerance, sine > 0.0 ? 0.5 / sine : 0.0);
    return away <= reach;
}

} // namespace

void geoPointChainReset(GeoPointChain& chain, int32_t n)
{
    if (n > chain.count)
        geoPointChainFree(chain);
    chain.count = n;
    chain.meanLength = 0.0;
}

bool geoPointChainAlloc(GeoPointChain& chain, int fields)
{
    for (int bit : kAllFields) {
        if ((fields & bit) == 0)
            continue;
        HGLOBAL* h = field(chain, bit);
        if (*h == nullptr)
            *h = geoMovableAllocArray(std::max<int32_t>(chain.count, 1), entrySize(bit));
        if (*h == nullptr)
            return false;
    }
    return true;
}

void geoPointChainUnlock(GeoPointChain& chain)
{
    for (int bit : kAllFields)
        if (HGLOBAL h = *field(chain, bit))
            while (GlobalUnlock(h)) {
            }
}

void geoPointChainFree(GeoPointChain& chain)
{
    geoPointChainUnlock(chain);
    for (int bit : kAllFields)
        geoMovableFree(*field(chain, bit));
}

int16_t geoDirectionCode(double dx, double dy, double tangent)
{
    if (std::fabs(dx) <= 1e-8)
        return dy > 0.0 ? 2 : 6;
    if (std::fabs(dy) <= 1e-8)
        return dx > 0.0 ? 0 : 4;
    if (std::fabs(dx / dy) < tangent)
        return dy > 0.0 ? 2 : 6;
    if (std::fabs(dy / dx) < tangent)
        return dx > 0.0 ? 0 : 4;
    if (dx > 0.0)
        return dy > 0.0 ? 1 : 7;
    return dy > 0.0 ? 3 : 5;
}

void geoUnitize(GeoVector& v)
{
    const double sq = v.x * v.x + v.y * v.y;
    const double length = sq <= 1e-16 ? 0.0 : std::sqrt(sq);
    if (length <= 1e-8) {
        v = GeoVector{};
        return;
    }
    v.x /= length;
    v.y /= length;
}

int geoComputePointChain(int fields, GeoPointChain& chain, const GeoXY* points, int closed)
{
    const int32_t n = chain.count;
    if (points == nullptr || n < 1)
        return 0;
    const bool freshLengths = chain.lengths == nullptr || (fields & GEO_CHAIN_LENGTHS) != 0;
    if (!geoPointChainAlloc(chain, fields | GEO_CHAIN_LENGTHS))
        return 0;
    GeoLocked<double> lengths(chain.lengths);
    GeoLocked<double> angles((fields & GEO_CHAIN_ANGLES) ? chain.angles : nullptr);
    GeoLocked<int16_t> codes((fields & GEO_CHAIN_CODES) ? chain.codes : nullptr);
    GeoLocked<int16_t> turns((fields & GEO_CHAIN_TURNS) ? chain.turns : nullptr);
    GeoLocked<GeoVector> directions(chain.directions);
    const bool needDirections =
        (fields & (GEO_CHAIN_ANGLES | GEO_CHAIN_CODES | GEO_CHAIN_TURNS)) != 0 || chain.directions != nullptr;

    AcosMemo& acos = acosMemo();
    double sum = 0.0;
    GeoVector first, previous;
    for (int32_t i = 0; i < n; ++i) {
        const GeoXY& p = points[i];
        const GeoXY& q = points[i + 1 < n ? i + 1 : 0];
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double sq = dx * dx + dy * dy;
        const double length = sq <= 1e-16 ? 0.0 : std::sqrt(sq);
        if (freshLengths)
            lengths[i] = length;
        if (!needDirections)
            continue;
        GeoVector d;
        if (length > 1e-8)
            d = GeoVector{dx / length, dy / length};
        if (directions)
            directions[i] = d;
        if (codes)
            codes[i] = geoDirectionCode(d.x, d.y, GEO_AXIS_TANGENT);
        if (i == 0) {
            first = d;
        } else if (angles || turns) {
            double angle;
            int16_t turn;
            corner(previous, d, angle, turn, acos);
            if (angles)
                angles[i] = angle;
            if (turns)
                turns[i] = turn;
        }
        previous = d;
    }
    if (needDirections && (angles || turns)) {
        double angle;
        int16_t turn;
        corner(previous, first, angle, turn, acos);
        if (angles)
            angles[0] = angle;
        if (turns)
            turns[0] = turn;
    }
    for (int32_t i = 0; i < n; ++i)
        sum += lengths[i];
    if (closed)
        chain.meanLength = sum / n;
    else
        chain.meanLength = n > 1 ? (sum - lengths[n - 1]) / (n - 1) : 0.0;
    return 1;
}

void geoCornerThresholds(int level, double tolerance, double perimeter, int roughness, int flags, double& distance,
                         double& angle)
{
    switch (level) {
    case 4:
        distance = std::min(3.7 * tolerance, 0.07 * perimeter);
        angle = 2.705260341;
        break;
    case 3:
        distance = std::min(3.0 * tolerance, 0.06 * perimeter);
        angle = 2.617993878;
        break;
    case 2:
        distance = std::min(2.2 * tolerance, 0.03 * perimeter);
        angle = 2.443460953;
        break;
    default:
        distance = std::min(1.5 * tolerance, 0.025 * perimeter);
        angle = 2.268928028;
        break;
    }
    if (roughness == 1)
        distance -= 0.8 * tolerance;
    else if (roughness == 2)
        distance -= 0.4 * tolerance;
    if (flags & 0x20)
        distance *= 1.2;
}

GeoStatus geoSharpenCorners(int level, const GeoPointChain& chain, int roughness, int closed, GeoXY* points,
                            int32_t& count, int& moved, double tolerance, int flags, const GeoBox* bounds)
{
    moved = 0;
    const int32_t n = count;
    if (points == nullptr || n < 1 || chain.count != n || chain.lengths == nullptr || chain.angles == nullptr ||
        chain.codes == nullptr || chain.turns == nullptr)
        return GEO_BAD_ARG;
    const bool large = closed != 0 && n >= GEO_LARGE_RUN;

    double d = 0.0, a = 0.0;
    geoCornerThresholds(level, tolerance, n * chain.meanLength, roughness, flags, d, a);

    HGLOBAL copyBlock = geoMovableAllocArray(n, sizeof(GeoXY));
    HGLOBAL markBlock = geoMovableAllocArray(n, sizeof(uint8_t));
    if (copyBlock == nullptr || markBlock == nullptr) {
        geoMovableFree(copyBlock);
        geoMovableFree(markBlock);
        return GEO_NO_MEMORY;
    }
    bool changed = false;
    {
        GeoLocked<GeoXY> P(copyBlock);
        GeoLocked<uint8_t> drop(markBlock);
        GeoLocked<double> lengths(chain.lengths), angles(chain.angles);
        GeoLocked<int16_t> codes(chain.codes), turns(chain.turns);
        std::copy(points, points + n, P.get());

        const double ratio = level == 4 ? 3.5 : level == 3 ? 4.0 : level == 2 ? 4.5 : level == 1 ? 5.0 : 5.5;

        // The corner rules at h; true when a point was moved. The rules read
        // from h - 3 to h + 3; `w` brings an index into the ring (the plain
        // index where all of them lie inside it).
        auto rulesWith = [&](int32_t h, auto w) {
            auto L = [&](int64_t k) { return lengths[w(k)]; };
            auto A = [&](int64_t k) { return angles[w(k)]; };
            auto C = [&](int64_t k) { return codes[w(k)]; };
            auto Pt = [&](int64_t k) -> const GeoXY& { return P[w(k)]; };
            GeoXY x;
            // 1. Two short segments cutting a corner.
            if ((L(h) < 1.1 || L(h - 1) < 1.1) && A(h) < kDeg100 && A(h - 1) < kDeg150 && A(h + 1) < kDeg150 &&
                L(h - 2) > 4.0 * L(h) && L(h + 1) > 4.0 * L(h - 1) &&
                L(h + 1) + L(h - 2) > 5.0 * (L(h) + L(h - 1))) {
                if (extendedCorner(Pt(h - 2), Pt(h - 1), Pt(h + 1), Pt(h + 2), x) &&
                    acceptCorner(x, Pt(h - 1), &Pt(h), Pt(h + 1), d, a, tolerance, bounds)) {
                    points[h] = x;
                    drop[w(h - 1)] = 1;
                    drop[w(h + 1)] = 1;
                    return true;
                }
            }
            // 2. One short segment.
            if (L(h) < 0.22 * d * chain.meanLength) {
                const bool leftWeak = L(h - 1) <= ratio * L(h) ||
                                      (A(h + 1) > kDeg135 && A(h + 2) > kDeg145 && A(h + 3) > kDeg145 &&
                                       1.2 * L(h - 1) > L(h) + L(h + 1) + L(h + 2));
                const bool rightWeak = L(h + 1) <= ratio * L(h) ||
                                       (A(h) > kDeg135 && A(h - 1) > kDeg145 && A(h - 2) > kDeg145 &&
                                        1.2 * L(h + 1) > L(h) + L(h - 1) + L(h - 2));
                const bool leftLong = L(h - 1) > 2.5 * L(h) || (L(h - 1) > 1.5 * L(h) && C(h - 2) == C(h - 1));
                const bool rightLong = L(h + 1) > 2.5 * L(h) || (L(h + 1) > 1.2 * L(h) && C(h + 1) == C(h + 2));
                if (!(leftWeak && rightWeak) && leftLong && rightLong) {
                    if (extendedCorner(Pt(h - 1), Pt(h), Pt(h + 1), Pt(h + 2), x) &&
                        acceptCorner(x, Pt(h), nullptr, Pt(h + 1), d, a, tolerance, bounds)) {
                        points[h] = x;
                        drop[w(h + 1)] = 1;
                        return true;
                    }
                }
            }
            // 3. A corner rounded over two segments, no left turn beside a
            // right one.
            if (level >= 2 && level <= 4 && (closed || h >= 3)) {
                const int16_t t1 = turns[w(h - 1)], t2 = turns[w(h)], t3 = turns[w(h + 1)];
                const bool oneSide = (t1 | t2 | t3) == 0 || (t1 & t2 & t3) != 0;
                const double s = L(h) + L(h - 1);
                if (oneSide && (L(h - 2) > 2.0 * s || (L(h - 2) > 1.2 * s && C(h - 3) == C(h - 2))) &&
                    (L(h + 1) > 2.0 * s || (L(h + 1) > 1.2 * s && C(h + 1) == C(h + 2)))) {
                    if (extendedCorner(Pt(h - 2), Pt(h - 1), Pt(h + 1), Pt(h + 2), x) &&
                        acceptCorner(x, Pt(h - 1), &Pt(h), Pt(h + 1), d, a, tolerance, bounds)) {
                        points[h] = x;
                        drop[w(h - 1)] = 1;
                        drop[w(h + 1)] = 1;
                        return true;
                    }
                }
            }
            return false;
        };

        auto rules = [&](int32_t h) {
            if (h >= 3 && h + 3 < n)
                return rulesWith(h, [](int64_t k) { return static_cast<int32_t>(k); });
            return rulesWith(h, [n](int64_t k) { return geoWrapRing(k, n); });
        };

        const int32_t from = closed ? 0 : 2;
        const int32_t to = closed ? n - 1 : n - 3;
        for (int32_t h = from; h <= to;) {
            if ((drop[h] == 0 || large) && rules(h)) {
                changed = true;
                h += 2;
            } else {
                h += 1;
            }
        }
        if (changed) {
            int32_t kept = 0;
            for (int32_t i = 0; i < n; ++i)
                if (drop[i] == 0)
                    points[kept++] = points[i];
            count = kept;
            moved = 1;
        }
    }
    geoMovableFree(copyBlock);
    geoMovableFree(markBlock);
    return GEO_OK;
}
