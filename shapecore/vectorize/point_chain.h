// The per-point description of a run of points that every fitting stage
// reads (GeoPointChain): for each point the segment leaving it (length, unit
// direction, direction code) and the corner at it (interior angle, turn
// side), with the run's mean segment length; and the sharp-corner pass that
// puts back corners which tracing from pixels rounded off over one or two
// short segments.
//
// Indices wrap around: the point after the last is the first, so the last
// length, direction and code describe the closing segment and the first
// angle and turn the corner at the first point (computed for open runs too;
// their users ignore them). Counts and indices are 32-bit.
#pragma once

#include <cstdint>

#include "platform/global_memory.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Field bits selecting the arrays of a chain.
inline constexpr int GEO_CHAIN_LENGTHS = 0x01;
inline constexpr int GEO_CHAIN_ANGLES = 0x02;
inline constexpr int GEO_CHAIN_CODES = 0x04;
inline constexpr int GEO_CHAIN_TURNS = 0x08;
inline constexpr int GEO_CHAIN_DIRECTIONS = 0x10;

// Turn sides.
inline constexpr int16_t GEO_TURN_LEFT = 1;
inline constexpr int16_t GEO_TURN_RIGHT = 2;
inline constexpr int16_t GEO_TURN_STRAIGHT = 3;

// Runs of this many points or more go through the closed-ring variants of
// the fitting stages (the sharp-corner pass then also tries points already
// marked for dropping).
inline constexpr int32_t GEO_LARGE_RUN = 2049;

// tan(5 degrees): directions closer than this to an axis get the axis code.
inline constexpr double GEO_AXIS_TANGENT = 0.08748866292161714; // tan(0.087266462)

// Each array is a movable block of one entry per point, locked only while a
// routine works on it (null when not allocated).
struct GeoPointChain {
    int32_t count = 0;
    HGLOBAL directions = nullptr; // GeoVector: unit vector to the next point, (0, 0) for 1e-8 or less
    HGLOBAL lengths = nullptr;    // double: length to the next point, 0 when its square is 1e-16 or less
    HGLOBAL angles = nullptr;     // double: interior angle, pi straight on, 0 for a full reversal
    HGLOBAL codes = nullptr;      // int16_t: direction code 0..7 of the segment leaving the point
    HGLOBAL turns = nullptr;      // int16_t: GEO_TURN_LEFT, GEO_TURN_RIGHT or GEO_TURN_STRAIGHT
    double meanLength = 0.0;      // closed: all lengths / count; open: all but the last / (count - 1)
};

// When n is larger than the current count all arrays are freed first;
// count = n, meanLength = 0.
void geoPointChainReset(GeoPointChain& chain, int32_t n);
// Allocates each selected array that is missing (zero-filled); false when
// any allocation fails.
bool geoPointChainAlloc(GeoPointChain& chain, int fields);
// Unlocks and frees every array, or only unlocks them.
void geoPointChainFree(GeoPointChain& chain);
void geoPointChainUnlock(GeoPointChain& chain);

// Fills the selected arrays for the chain's count of points. Lengths are
// computed anew when the lengths array did not exist before or
// GEO_CHAIN_LENGTHS is asked for; otherwise the stored lengths are reused.
// 1 on success, 0 when an array cannot be allocated (or no points).
int geoComputePointChain(int fields, GeoPointChain& chain, const GeoXY* points, int closed);

// Direction code of (dx, dy): 0 +x, 1 +x+y, 2 +y, 3 -x+y, 4 -x, 5 -x-y,
// 6 -y, 7 +x-y; within `tangent` of an axis the axis code.
int16_t geoDirectionCode(double dx, double dy, double tangent);

// Scales to unit length in place; 1e-8 or shorter becomes (0, 0).
void geoUnitize(GeoVector& v);

// Distance and angle limits of the sharp-corner pass.
void geoCornerThresholds(int level, double tolerance, double perimeter, int roughness, int flags, double& distance,
                         double& angle);

// The sharp-corner pass at the given level (0..4) with the roughness code
// (1, 2 or other) on the points of the chain (which must hold lengths,
// angles, codes and turns for them). count is the point count in and out;
// moved becomes 1 when any point was moved or dropped. Closed runs of
// GEO_LARGE_RUN points or more also try points already marked for dropping.
// GEO_OK; GEO_NO_MEMORY (points unchanged) when the work arrays cannot be
// had; GEO_BAD_ARG when the chain lacks an array or does not match count.
// A corner is also not restored when it lies farther from the stretch of
// points it replaces than the tolerance or, when more, the distance by which
// the pixel grid cuts off a tip of its angle (0.5 / sin(angle / 2)).
// With bounds, a corner that would land outside them is not restored: a run
// of an outline along the traced rectangle's side is where the picture cut
// the shape off, not a rounded corner, and nothing lies beyond it.
GeoStatus geoSharpenCorners(int level, const GeoPointChain& chain, int roughness, int closed, GeoXY* points,
                            int32_t& count, int& moved, double tolerance, int flags, const GeoBox* bounds = nullptr);
