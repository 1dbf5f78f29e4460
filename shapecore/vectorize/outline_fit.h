// The vectoriser's front end and its polygon driver: clip the target
// rectangle to the image, make a one-bit working copy when the image needs
// one, trace the outlines and turn each into a path along its pixel edges.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

struct GeoBitmap;
struct GeoFitParams;

// Tolerance below which the vectoriser works in polygon mode.
inline constexpr double GEO_POLYGON_TOLERANCE = 1e-8;

// Traces the part of the holder inside the target rectangle (drawing
// units, corners in any order) and appends one edge per path to `results`.
// 10 also when the rectangle misses the image (nothing added). Polygon mode
// only: a tolerance of 1e-8 or more gives GEO_BAD_ARG (curve fitting of
// traced outlines is not available here yet).
GeoStatus geoTraceBitmap(GeoBitmap* bmp, double x1, double y1, double x2, double y2, GeoFitParams* params,
                         GeoEdge** results);
// Turns every outline of the last trace into a closed path of lines along
// its pixel edges, mapped to x = originX + scale x / resolution,
// y = originY + scale row / resolution (rows not mirrored).
GeoStatus geoFitOutlinePolygons(uint32_t resolution, GeoFitParams* params, GeoEdge** results, double originX,
                                double originY, double scale);
// Maps a pixel point to drawing units as above.
void geoPixelToDrawing(uint32_t resolution, double* yOut, double* xOut, double scale, double originX,
                       double originY, double x, double y);
// A chain not worth fitting: no elements, or at most four whose counts sum
// to 6 or less.
bool geoIsTinyChain(const int32_t* counts, int32_t n);
