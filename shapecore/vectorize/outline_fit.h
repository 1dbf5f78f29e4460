// The vectoriser's front end and its drivers: clip the target rectangle to
// the image, make a one-bit working copy when the image needs one, trace the
// outlines and turn each into a path, along its pixel edges (polygon mode)
// or fitted with lines and cubic Beziers (curve mode).
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

struct GeoBitmap;
struct GeoFitParams;
struct GeoFitOutput;
struct GeoPathSink;
struct GeoProgress;

// The traced rectangle in the units of the produced paths.
struct GeoTargetRect {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0; // x0 <= x1, y0 <= y1
};

// What the curve driver keeps from one outline to the next: the work arrays
// (reused, they only grow), the progress and the traced rectangle.
struct GeoOutlineWork {
    std::vector<uint8_t> codes;
    std::vector<int32_t> counts;
    std::vector<uint8_t> runDirections;
    std::vector<int32_t> runLengths;
    std::vector<GeoXY> polygon;
    GeoProgress* progress = nullptr;
    double progressSpan = 0.0; // (end - start) / 100 of the progress range
    int64_t totalChain = 0;    // chain bytes of all outlines
    GeoTargetRect clip;        // the traced rectangle (drawing units); empty: no bound on the corners
};

// Tolerance below which the vectoriser works in polygon mode.
inline constexpr double GEO_POLYGON_TOLERANCE = 1e-8;

// Traces the part of the holder inside the target rectangle (drawing
// units, corners in any order) and appends one edge per path to `results`.
// 10 also when the rectangle misses the image (nothing added). A tolerance
// below 1e-8 traces polygons, else curves. The parameters' tolerance and
// flags are updated as the trace goes (x1.2 and 0x10 for a converted image,
// 0x08 for a one-bit one). With a sink, every path goes to it as soon as
// it is finished instead of to `results` (the same paths in the same order).
GeoStatus geoTraceBitmap(GeoBitmap* bmp, double x1, double y1, double x2, double y2, GeoFitParams* params,
                         GeoEdge** results, const GeoPathSink* sink = nullptr);
// Turns every outline of the last trace into a closed path of lines along
// its pixel edges, mapped to x = originX + scale x / resolution,
// y = originY + scale row / resolution (rows not mirrored).
GeoStatus geoFitOutlinePolygons(const GeoTargetRect& target, uint32_t resolution, GeoFitParams* params,
                                GeoEdge** results, double originX, double originY, double scale,
                                const GeoPathSink* sink = nullptr);
// Fits every outline of the last trace with lines and cubic Beziers (same
// mapping). An outline whose fit fails keeps its polygon path and the loop
// goes on; only a memory failure stops it (paths already appended stay).
GeoStatus geoFitOutlineCurves(const GeoTargetRect& target, uint32_t resolution, GeoFitParams* params,
                              GeoEdge** results, double originX, double originY, double scale,
                              const GeoPathSink* sink = nullptr);
// Fits outline `index` of the last trace into output.path (replacing what it
// held); 10 with no path for a tiny outline. Negative: the stage's failure.
GeoStatus geoFitOutline(int32_t index, const GeoFitParams& params, GeoOutlineWork& work, GeoFitOutput& output,
                        uint32_t resolution, double originX, double originY, double scale);
// The clip pass: an outline whose extreme comes within 4 pixels of a side
// of the target rectangle across the split direction (split direction 1:
// left and right, else top and bottom) is joined with a thin box laid on
// that side along the stretch where the outline runs within a pixel of its
// extreme; when they do not cross, a box reaching 1.5 pixels past the
// extreme is tried. Corners rounded there become square and the edge
// flush with the side; nothing goes beyond it. A join that would not grow
// the outline inside the sides is dropped and the outline stays as it was.
// GEO_NO_MEMORY.
GeoStatus geoClipOutline(uint32_t resolution, const GeoFitParams& params, const GeoTargetRect& target,
                         GeoFitOutput& output);
// Maps a pixel point to drawing units as above.
void geoPixelToDrawing(uint32_t resolution, double* yOut, double* xOut, double scale, double originX,
                       double originY, double x, double y);
// A chain not worth fitting: no elements, or at most four whose counts sum
// to 6 or less.
bool geoIsTinyChain(const int32_t* counts, int32_t n);
