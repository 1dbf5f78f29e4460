// The height map of a surface that the focus-following engraving follows.
#pragma once

#include "shapecore/model/point.h"

#include <vector>

// A grid of surface heights (mm) over an axis-parallel rectangle: `rows`
// along Y, `columns` along X (both at least 2), one vector of column heights
// per row (an empty vector is a missing row).
struct CKZHeightMap {
    int rows = 0;
    int columns = 0;
    std::vector<std::vector<double>> heights;
    CKPoint minimum;
    CKPoint maximum;

    // The bilinear height at the point, clamped to the grid's edges; a
    // missing row leaves `height` as it is. Always true.
    bool heightAt(const CKPoint& p, double& height) const;
};

