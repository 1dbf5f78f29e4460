// Reading and cleaning the run sequence of a traced outline. An outline
// is a closed ring of axis-parallel runs (a direction 0, 2, 4, 6 and a
// length in pixels). Turn bits of consecutive runs are shifted into a
// window whose pattern code names the local shape; a cascade of length
// tests turns the pattern into a shape (notch, bump, jitter, step, U-turn)
// with the number of runs it covers. The cleanup decides how rough an
// outline is and merges small notches, bumps and jitter away.
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Mode of the shape cascade.
inline constexpr int GEO_SHAPE_CLEANUP = 3;
inline constexpr int GEO_SHAPE_POLYGON = 2;

// Moves a point `distance` along run direction `direction`.
void geoMoveAlongDirection(double distance, GeoXY* point, uint8_t direction);
// Moves a point along runs 0 .. k-1 (indexes wrap modulo n).
void geoAdvanceAlongRuns(int32_t n, int32_t k, GeoXY* point, const int32_t* lengths, const uint8_t* directions);
// Turn bits of the n runs (n + 1 entries, the last repeating the first).
void geoTurnBits(const uint8_t* directions, int32_t n, std::vector<uint8_t>& bits);
// Shifts k turn bits into the window from `position` (wrapping modulo n).
void geoPushTurnBits(int32_t k, int32_t n, int32_t* position, const uint8_t* bits, uint32_t* window);
// The pattern code (1 .. 21) of the window's low 8 bits in mode 6, 3, 2, 1
// or 0; a mode falls back to the lower ones when none of its rows match.
int geoTurnPatternCode(int mode, uint32_t window);

struct GeoRunShapeIn {
    int sharpCorner = 0;  // S
    double tolerance = 0.0;
    int code = 0;         // pattern code at c
    int nextCode = 0;     // mode-1 code one position further
    const int32_t* lengths = nullptr;
    int32_t n = 0;
    int32_t c = 0;
    int mode = GEO_SHAPE_CLEANUP;
    int roughness = 1;    // roughnessClass 1..3
    uint32_t kind = 2;    // 1 hole, 2 outer outline
};
// The shape recognised at c and the runs it covers.
void geoRunShape(const GeoRunShapeIn& in, int* shape, int32_t* consumed);

// The cleanup of one outline's runs. `start` is moved to where the output
// runs begin. Status 10 when no pass ran, else that of the last pass (2
// something merged, 15 nothing merged); -5 when memory is refused.
GeoStatus geoCleanRuns(const int32_t* lengths, int sharpCorner, int16_t fitFlags, const uint8_t* directions,
                       int32_t n, uint32_t kind, std::vector<uint8_t>& outDirections,
                       std::vector<int32_t>& outLengths, int* roughness, GeoXY* start, double tolerance);
// One pass from position `s`; 15 nothing merged, 2 something merged.
GeoStatus geoCleanRunsPass(int32_t n, int sharpCorner, int roughness, uint32_t kind, int32_t s,
                           const uint8_t* directions, const int32_t* lengths, std::vector<uint8_t>& outDirections,
                           std::vector<int32_t>& outLengths, double tolerance);
