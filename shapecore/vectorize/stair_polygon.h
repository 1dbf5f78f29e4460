// Turning the cleaned runs of a traced outline into a polygon. Instead of
// a vertex at every pixel corner, stairs (a step repeated p times), single
// steps, long shallow steps, small bumps and U-turns are recognised along
// the runs, and the vertices are placed inside the steps (at halves,
// thirds, two-thirds and sixths of risers and treads), so that a digital
// straight line becomes a few vertices on its centre line.
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// What is recognised at one run position.
struct GeoPolygonElement {
    int shape = 0;        // 0 plain run, 1/2 stair, 11/12 long step, 16..19 corner kinds, 20 single step, 21 bump
    int32_t repeats = 0;  // stair repeat count p
    bool flag = false;    // stair covers one run more on its exit
    int32_t consumed = 1; // runs covered
};

// Everything the recognisers read about one outline.
struct GeoPolygonRuns {
    const uint8_t* directions = nullptr;
    const int32_t* lengths = nullptr;
    int32_t n = 0;
    const uint8_t* bits = nullptr; // turn bits, n + 1 entries
    int sharpCorner = 0;
    int roughness = 1;             // roughnessClass 1..3
    double tolerance = 0.0;
    // Optional, n entries each, filled by geoRunsToPolygon: the turn bits
    // of runs i .. i+7 as one window, and the cascade's shape at i (-1 until
    // asked for), which the recognisers look up many times over.
    const uint8_t* windows = nullptr;
    int8_t* shapes = nullptr;
};

// Builds the polygon of one closed run ring. `start` is the outline's
// start point (the start of run 0). On success `points` holds count + 1
// points, the last a copy of the first. GEO_BAD_ARG for fewer than four
// runs or a missing array; GEO_NO_MEMORY when memory is refused.
GeoStatus geoRunsToPolygon(int sharpCorner, const uint8_t* directions, const int32_t* lengths, int32_t n,
                           GeoXY start, int roughness, std::vector<GeoXY>& points, int32_t* count,
                           double tolerance);
// The first position whose mode-0 pattern code is a U-turn (20 or 21).
void geoFindPolygonStart(int32_t n, const uint8_t* bits, int32_t* position);
// The mode-`mode` pattern code of the window standing at position c.
int geoNextPatternCode(const GeoPolygonRuns& runs, int mode, int64_t c);
// The element at position c, given the element before it.
GeoPolygonElement geoPolygonElement(const GeoPolygonRuns& runs, int64_t c, const GeoPolygonElement& before,
                                    int depth);
// Stair repeats and single steps at c (the cascade found stair `shape`).
GeoPolygonElement geoStairElement(const GeoPolygonRuns& runs, int64_t c, int shape,
                                  const GeoPolygonElement& before, int depth);
// 1 when the step at c is a one-pixel bump (4 runs).
bool geoIsSmallBump(const GeoPolygonRuns& runs, int64_t c, const GeoPolygonElement& before);
// U-turn kinds at c (the cascade found U-turn `shape` 14 or 15).
GeoPolygonElement geoCornerElement(const GeoPolygonRuns& runs, int64_t c, int shape,
                                   const GeoPolygonElement& before, int depth);
// Writes the vertices of the element at c. `after` is null when no element
// follows (the closing of the ring).
void geoEmitElement(const GeoPolygonRuns& runs, int64_t c, const GeoPolygonElement& element,
                    const GeoPolygonElement& before, const GeoPolygonElement* after, std::vector<GeoXY>& points);
// Entry and exit kinds of the stair at c ending at `end`.
void geoStairEndKinds(const GeoPolygonRuns& runs, int64_t c, int64_t end, const GeoPolygonElement& stair,
                      const GeoPolygonElement& before, const GeoPolygonElement* after, int* entry, int* exit);
// End position and riser and tread counts of the stair at c.
void geoStairPositions(int64_t c, const GeoPolygonElement& stair, const GeoPolygonElement* after, int64_t* end,
                       int32_t* a, int32_t* b);
void geoStairEntryVertex(const GeoPolygonRuns& runs, int64_t c, int entry, std::vector<GeoXY>& points);
void geoStairVertices(const GeoPolygonRuns& runs, int64_t c, int64_t end, int entry, int exit, int32_t a,
                      int32_t b, std::vector<GeoXY>& points);
