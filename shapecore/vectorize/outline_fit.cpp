#include "shapecore/vectorize/outline_fit.h"

#include <algorithm>
#include <new>
#include <vector>

#include "shapecore/vectorize/bitmap.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/tracer.h"
#include "shapecore/vectorize/working_copy.h"

void geoPixelToDrawing(uint32_t resolution, double* yOut, double* xOut, double scale, double originX,
                       double originY, double x, double y)
{
    const double res = static_cast<double>(resolution);
    *xOut = originX + x / res * scale;
    *yOut = originY + scale * y / res;
}

bool geoIsTinyChain(const int32_t* counts, int32_t n)
{
    if (n <= 0)
        return true;
    if (n > 4)
        return false;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += counts[i];
    return sum <= 6;
}

GeoStatus geoFitOutlinePolygons(uint32_t resolution, GeoFitParams* params, GeoEdge** results, double originX,
                                double originY, double scale)
{
    (void)params;
    if (results == nullptr || resolution == 0)
        return GEO_BAD_ARG;
    std::vector<uint8_t> codes;
    std::vector<int32_t> counts;
    const int32_t outlines = geoTraceOutlineCount();
    for (int32_t k = 0; k < outlines; ++k) {
        const GeoOutline& o = geoTraceOutlines()[k];
        try {
            codes.resize(static_cast<size_t>(o.chainLength) + 5);
            counts.resize(static_cast<size_t>(o.chainLength) + 5);
        } catch (const std::bad_alloc&) {
            return GEO_NO_MEMORY;
        }
        const int32_t n = geoChainDecode(o.chainLength, codes.data(), o.chainOffset, counts.data());
        GeoFitOutput out;
        out.results = results;
        GeoStatus st = geoCreatePath(n, &out.path, n + 1);
        if (geoFailed(st))
            return st;
        if (out.path == nullptr)
            continue;
        int64_t x = o.startX, row = o.startRow;
        auto put = [&](int32_t i, GeoCode code) {
            GeoPathPoint& p = out.path->points[i];
            geoPixelToDrawing(resolution, &p.y, &p.x, scale, originX, originY, static_cast<double>(x),
                              static_cast<double>(row));
            out.path->codes[i] = code;
        };
        put(0, GEO_CODE_START);
        for (int32_t i = 0; i < n; ++i) {
            switch (codes[static_cast<size_t>(i)]) {
            case GEO_CHAIN_RIGHT: x += counts[static_cast<size_t>(i)]; break;
            case GEO_CHAIN_UP: row -= counts[static_cast<size_t>(i)]; break;
            case GEO_CHAIN_LEFT: x -= counts[static_cast<size_t>(i)]; break;
            default: row += counts[static_cast<size_t>(i)]; break;
            }
            put(i + 1, GEO_CODE_LINE_END);
        }
        st = geoEmitOutline(out, *results, 0.0);
        if (geoFailed(st)) {
            geoFreePath(&out.path);
            return st;
        }
    }
    return GEO_OK;
}

GeoStatus geoTraceBitmap(GeoBitmap* bmp, double x1, double y1, double x2, double y2, GeoFitParams* params,
                         GeoEdge** results)
{
    if (bmp == nullptr || params == nullptr || results == nullptr)
        return GEO_BAD_ARG;
    int32_t px0 = 0, px1 = 0, py0 = 0, py1 = 0;
    if (!geoRectToPixels(bmp, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), &px0, &px1,
                         &py0, &py1))
        return GEO_OK;
    if (px1 <= px0 || py1 <= py0)
        return GEO_OK;
    GeoBitmap* traced = bmp;
    GeoBitmap* copy = nullptr;
    int32_t tx0 = px0, tx1 = px1, ty0 = py0, ty1 = py1;
    if (bmp->pixelKind == 1) {
        params->flags = static_cast<int16_t>(params->flags | GEO_FIT_DIRECT_BITMAP);
    } else {
        GeoStatus st = geoMakeWorkingCopy(px0, px1, py0, py1, bmp, &copy);
        if (geoFailed(st))
            return st;
        params->tolerance *= 1.2;
        params->flags = static_cast<int16_t>(params->flags | GEO_FIT_CONVERTED);
        traced = copy;
        tx0 = 0;
        ty0 = 0;
        tx1 = 2 * (px1 - px0);
        ty1 = 2 * (py1 - py0);
    }
    GeoStatus st;
    if (params->tolerance >= GEO_POLYGON_TOLERANCE) {
        st = GEO_BAD_ARG;
    } else {
        st = geoTraceChainCodes(ty1, traced, params, tx0, tx1, ty0);
        if (!geoFailed(st))
            st = geoFitOutlinePolygons(traced->resolution, params, results, traced->originX, traced->originY,
                                       traced->scale);
        geoTraceFreeChains();
    }
    geoBitmapFree(copy);
    return st;
}
