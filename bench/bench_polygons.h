// Polygons of the geometry benchmarks: plain point lists with coordinates
// rounded to 3 decimals, the precision the comparison library is fed at its
// scale of 1000.
#pragma once

#include <cmath>
#include <vector>

#include "bench/thread_time.h"

namespace {

struct Point {
    double x;
    double y;
};
using Polygon = std::vector<Point>;

inline double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

} // namespace
