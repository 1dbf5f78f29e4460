// Polygons of the geometry benchmarks: plain point lists with coordinates
// rounded to 3 decimals, the precision the comparison library is fed at its
// scale of 1000.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/thread_time.h"

namespace {

struct Point {
    double x;
    double y;
};
using Polygon = std::vector<Point>;

inline double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// Star shape of n edges around (cx, cy): sorted random angles, each with a
// radius of scale times a random number between low and high (drawn after
// all the angles).
inline Polygon starPolygon(int32_t n, double cx, double cy, double scale, double low, double high, std::mt19937& rng)
{
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> radius(low, high);
    std::vector<double> angles(static_cast<size_t>(n));
    for (double& a : angles)
        a = angle(rng);
    std::sort(angles.begin(), angles.end());
    Polygon p;
    for (const double a : angles) {
        const double r = scale * radius(rng);
        p.push_back({round3(cx + r * std::cos(a)), round3(cy + r * std::sin(a))});
    }
    return p;
}

} // namespace
