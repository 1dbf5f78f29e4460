// Status codes of the geometry kernel. Every kernel routine that can fail
// returns a signed 16-bit status: GEO_OK (10) is success, a negative value is
// an error, and a few routines return a positive value other than 10 as a
// distinct outcome that is not an error. Callers test the sign
// (geoFailed), never "not 10".
#pragma once

#include <cstdint>

using GeoStatus = int16_t;

// Success.
inline constexpr GeoStatus GEO_OK = 10;

// Errors shared by the whole kernel.
inline constexpr GeoStatus GEO_NOT_FOUND = -1;        // not found (a position that is no segment start, ...)
inline constexpr GeoStatus GEO_DEGENERATE = -3;       // zero-length vector or segment where a direction is needed
inline constexpr GeoStatus GEO_BAD_ARG = -4;          // missing or empty argument, index or position out of range
inline constexpr GeoStatus GEO_NO_MEMORY = -5;        // the kernel allocator or the heap returned nothing
inline constexpr GeoStatus GEO_EMPTY_RING = -6;       // empty ring, or null record where a ring or path is required
inline constexpr GeoStatus GEO_UNKNOWN_KIND = -9;     // unknown segment kind requested
inline constexpr GeoStatus GEO_BAD_CODE = -14;        // invalid segment code or forbidden pair of neighbouring codes
inline constexpr GeoStatus GEO_FILE_ERROR = -50;      // file error (swap file of a bitmap holder)
inline constexpr GeoStatus GEO_CROSSING_FAILED = -100; // failure of the crossing computation

// Errors local to one family of routines.
inline constexpr GeoStatus GEO_BAD_DEPTH = -2;        // bitmap bit depth other than 1, 4, 8, 24
inline constexpr GeoStatus GEO_ROOT_RANGE = -7;       // cubic root finder: coefficients out of proportion
inline constexpr GeoStatus GEO_PIECE_STACK_FULL = -13; // curve-to-arc conversion needs more than 25 pending pieces
inline constexpr GeoStatus GEO_NO_NEIGHBOUR = -15;    // crossing piece without neighbours
inline constexpr GeoStatus GEO_NO_KERNEL_MEMORY = -23; // bitmap code: no memory from geoAlloc or for the DIB
inline constexpr GeoStatus GEO_BAD_LINE = -29;        // bitmap line index out of range or no pixels
inline constexpr GeoStatus GEO_STACK_FULL = -56;      // Bezier subdivision stack full

// Outcomes that are not errors.
inline constexpr GeoStatus GEO_FIT_REJECTED = 15;     // a fit was rejected
inline constexpr GeoStatus GEO_NOTHING_TO_DO = 30;    // nothing to do (no meeting, no crossing)
inline constexpr GeoStatus GEO_TOUCHING = 31;         // touching at one point only
inline constexpr GeoStatus GEO_NOT_CLOSED = 50;       // contour not closed
inline constexpr GeoStatus GEO_COLLINEAR = 101;       // three points on one line: no circle through them

// The test every caller makes: a negative status is a failure.
inline constexpr bool geoFailed(GeoStatus status) { return status < 0; }
