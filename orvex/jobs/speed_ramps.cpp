#include "orvex/jobs/speed_ramps.h"

#include <algorithm>
#include <cmath>

uint32_t rampPulses(uint32_t a, uint32_t b, uint32_t n)
{
    const uint32_t sum = a + b;
    return ((sum >> 8) * (n + 1u)) >> 9;
}

uint32_t accelPulses(uint32_t vs, uint32_t vp, uint32_t acc)
{
    if (vs >= vp || acc == 0)
        return 0;
    const uint32_t k = (vp - vs) / acc;
    const uint32_t top = vs + k * acc;
    const uint32_t f = rampPulses(vs, top, k);
    return top != vp ? f + 1u : f + 1u - (vp >> 16);
}

uint32_t decelPulses(uint32_t vp, uint32_t ve, uint32_t dec)
{
    if (ve >= vp || dec == 0)
        return 0;
    const uint32_t k = (vp - ve) / dec;
    const uint32_t low = vp - k * dec;
    const uint32_t f = rampPulses(vp, low, k);
    return low != ve ? f + (ve >> 16) : f;
}

uint32_t peakForPulses(uint32_t vs, uint32_t acc, uint32_t P)
{
    uint32_t d = vs;
    uint32_t c = vs >> 16;
    while (c < P) {
        // Without any rise the count could never grow.
        if (acc == 0 && (d >> 16) == 0)
            return vs;
        d += acc;
        c += d >> 16;
    }
    return d < vs + acc ? vs : d - acc;
}

uint32_t limitPeakSpeed(uint32_t& peak, uint32_t vs, uint32_t ve, uint32_t P, uint32_t acc)
{
    const uint32_t a = accelPulses(vs, peak, acc);
    const uint32_t d = decelPulses(peak, ve, acc);
    const uint32_t both = a + d;
    if (both <= P)
        return d;
    const uint32_t dShare = d * P / both;
    const uint32_t aShare = a * P / both;
    uint32_t g = peakForPulses(vs, acc, aShare);
    uint32_t r = decelPulses(g, ve, acc);
    while (r > dShare) {
        g -= 256u;
        r = decelPulses(g, ve, acc);
    }
    peak = std::min(peak, g);
    return r;
}

namespace {

// The sum of v >> 16 over v = vs, vs + acc, ... below vt, the last term left
// out. A speed that would pass 2^32 ends the walk as reaching vt does.
uint32_t accelWalk(uint32_t vs, uint32_t vt, uint32_t acc)
{
    uint32_t s = 0;
    uint32_t last = 0;
    uint32_t v = vs;
    while (v < vt) {
        s += v >> 16;
        last = v >> 16;
        if (acc == 0 || v + acc < v)
            break;
        v += acc;
    }
    return s - last;
}

} // namespace

uint32_t fitAccelRamp(uint32_t vs, uint32_t vt, uint32_t P, uint32_t& acc)
{
    if (vs >= vt)
        return 0;
    uint32_t s = accelWalk(vs, vt, acc);
    if (s <= P)
        return s;
    uint32_t a = acc;
    do {
        a += 65536u;
        s = accelWalk(vs, vt, a);
    } while (s > P);
    acc = a;
    return s;
}

namespace {

// The sum of v >> 16 over v = from, from - dec, ... above ve, stopping at a
// v no larger than dec (a step from it would pass 0); `last` is the v the
// walk stopped at.
uint32_t decelWalk(uint32_t sum, uint32_t from, uint32_t ve, uint32_t dec, uint32_t& last)
{
    uint32_t v = from;
    while (v > ve) {
        sum += v >> 16;
        if (v <= dec || dec == 0)
            break;
        v -= dec;
    }
    last = v;
    return sum;
}

} // namespace

uint32_t fitDecelRamp(uint32_t ve, uint32_t vs, uint32_t P, uint32_t& dec)
{
    if (((dec + ve) >> 16) >= P)
        return P;
    if (vs <= ve)
        return 0;
    uint32_t last = 0;
    uint32_t sum = decelWalk(0, vs, ve, dec, last);
    if (sum <= P)
        return sum;
    if (last + dec >= ve)
        return P;
    uint32_t d = dec;
    do {
        // Beyond vs a single step covers the whole ramp: it cannot shrink further.
        if (static_cast<uint64_t>(d) + 65536u >= vs)
            return P;
        d += 65536u;
        sum = decelWalk(vs >> 16, vs - d, ve, d, last);
    } while (sum > P);
    dec = d;
    return sum;
}

uint32_t peakForTriangle(uint32_t vs, uint32_t ve, uint32_t P, uint32_t acc, uint32_t dec, uint32_t vmax)
{
    uint32_t c = (vs >> 16) + (ve >> 16);
    uint32_t up = vs;
    uint32_t down = ve;
    enum { NONE, UP, DOWN } last = NONE;
    while (c < P) {
        const uint32_t before = c;
        if (up <= down) {
            up += acc;
            c += up >> 16;
            last = UP;
            if (acc == 0 && c == before)
                break;
        } else {
            down += dec;
            c += down >> 16;
            last = DOWN;
            if (dec == 0 && c == before)
                break;
        }
    }
    if (c > P) {
        if (last == UP)
            up = up <= acc ? vs : up - acc;
        else if (last == DOWN)
            down = down <= dec ? ve : down - dec;
    }
    const uint32_t m = std::min({vmax, down, up});
    if (m == down)
        return down;
    return std::max({m, ve, vs});
}

double roundHalfAwayFromZero(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }
